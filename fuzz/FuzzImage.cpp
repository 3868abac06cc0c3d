#include "FuzzImage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "FaultMutations.h"
#include "ImageRoad.h"

namespace {

// One directory per fuzzing process (libFuzzer's -jobs run several), under
// $TMPDIR, removed at exit.
class ScratchFiles {
public:
    ScratchFiles() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-fuzz-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            std::perror("pelorin fuzz: mkdtemp");
            std::abort();
        }
        m_dir = buf.data();
    }
    ~ScratchFiles() {
        for (const char *name : {"in.jpg", "in.png", "in.gif", "in.tif", "in.bmp", "in.tga", "road.jpg",
                                 "road.png", "road.gif", "road.tif", "road.bmp", "road.tga", "capture.bmp", "capture.jpg"})
            unlink((m_dir + "/" + name).c_str());
        rmdir(m_dir.c_str());
    }
    const std::string &dir() const { return m_dir; }

private:
    std::string m_dir;
};

uint32_t Hash(const uint8_t *data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

int FuzzImageRoad(const uint8_t *data, size_t size, const char *ext) {
    static ScratchFiles scratch;
    const std::string path = scratch.dir() + "/in." + ext;
    faults::Bytes bytes(data, data + size);
    // A changed byte should reach the decoder, not just fail the checksum.
    if (std::string(ext) == "png") faults::PngFixAllCrcs(bytes);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
        std::fclose(f) != 0) {
        std::perror("pelorin fuzz: writing the input");
        std::abort();
    }
    const faults::RoadResult r = faults::RunImageRoad(path, ext, scratch.dir(), Hash(data, size));
    if (!r.problem.empty()) {
        std::fprintf(stderr, "pelorin fuzz: %s\n", r.problem.c_str());
        std::abort();
    }
    return 0;
}
