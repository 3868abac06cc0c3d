/*
 * Feeds one fuzz input at a time to the picture library through real files and aborts when a
 * result breaks a rule. Both entry points write the bytes into a scratch directory shared by the
 * whole process, and take their varying parameters from a hash of the input, so the same input
 * repeats the same calls. FuzzImageRoad leaves the checking to RunImageRoad, while FuzzJpegMarkers
 * makes and checks its calls itself.
 */
#include "FuzzImage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "FaultMutations.h"
#include "ImageRoad.h"
#include "Rastrel.h"

namespace {

// One directory per fuzzing process (libFuzzer's -jobs run several), under
// $TMPDIR, removed at exit.
class ScratchFiles {
public:
    ScratchFiles() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-fuzz-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable,
        // zero-terminated copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            std::perror("pelorin fuzz: mkdtemp");
            std::abort();
        }
        m_dir = buf.data();
    }
    ~ScratchFiles() {
        // rmdir removes only an empty directory, so a new output name must be added to this list.
        // After std::abort no destructor runs, and the failing input stays on disk.
        for (const char *name : {"in.jpg", "in.png", "in.gif", "in.tif", "in.bmp", "in.tga", "road.jpg",
                                 "road.png", "road.gif", "road.tif", "road.bmp", "road.tga", "capture.bmp", "capture.jpg",
                                 "meta.jpg"})
            unlink((m_dir + "/" + name).c_str());
        rmdir(m_dir.c_str());
    }
    const std::string &dir() const { return m_dir; }

private:
    std::string m_dir;
};

ScratchFiles &Scratch() {
    static ScratchFiles scratch;
    return scratch;
}

void WriteInput(const std::string &path, const faults::Bytes &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    // fwrite is skipped for an empty input, which still leaves an empty file. The result of fclose
    // counts because buffered bytes may reach the disk only then.
    if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
        std::fclose(f) != 0) {
        std::perror("pelorin fuzz: writing the input");
        std::abort();
    }
}

[[noreturn]] void Broken(const char *what) {
    std::fprintf(stderr, "pelorin fuzz: %s\n", what);
    std::abort();
}

uint32_t Hash(const uint8_t *data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

int FuzzImageRoad(const uint8_t *data, size_t size, const char *ext) {
    ScratchFiles &scratch = Scratch();
    const std::string path = scratch.dir() + "/in." + ext;
    faults::Bytes bytes(data, data + size);
    // A changed byte should reach the decoder, not just fail the checksum.
    if (std::string(ext) == "png") faults::PngFixAllCrcs(bytes);
    WriteInput(path, bytes);
    // The hash is taken from the raw input, not from the bytes with repaired checksums.
    const faults::RoadResult r = faults::RunImageRoad(path, ext, scratch.dir(), Hash(data, size));
    if (!r.problem.empty()) {
        std::fprintf(stderr, "pelorin fuzz: %s\n", r.problem.c_str());
        std::abort();
    }
    return 0;
}

int FuzzJpegMarkers(const uint8_t *data, size_t size) {
    ScratchFiles &scratch = Scratch();
    const std::string path = scratch.dir() + "/in.jpg", out = scratch.dir() + "/meta.jpg";
    WriteInput(path, faults::Bytes(data, data + size));
    const uint32_t h = Hash(data, size);
    int32_t orientation = 0;
    // The call must succeed even when the bytes are no JPEG, since the file itself was just
    // written and can be read.
    if (!Rastrel_GetImageOrientation(path.c_str(), &orientation) || orientation < 1 || orientation > 8)
        Broken("a readable file gave no orientation in 1..8");
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    if (!image)
        Broken("no empty object");
    // Adding 1 keeps both sides above zero: width is 1..97 and height 1..61. For h = 197121 they
    // are 18 and 39, and the last argument of the copy below is 4.
    const int32_t width = int32_t(1 + h % 97), height = int32_t(1 + (h >> 8) % 61);
    Rastrel_CopyImageMetadata(image, path.c_str(), int32_t(1 + (h >> 16) % 7));
    // A load that fails is a normal outcome for fuzzed bytes and skips the checks inside.
    if (Rastrel_ImageObjectLoadForSize(image, path.c_str(), width, height)) {
        // The load dropped what the object held; copy again onto the picture.
        Rastrel_CopyImageMetadata(image, path.c_str(), 7);
        // The turn comes first because it can swap the sides; the stretch then has to give exactly
        // width x height.
        if (!Rastrel_OrientImageObject(image, orientation) ||
            !Rastrel_StretchImageObjectSmooth(image, width, height))
            Broken("a loaded picture did not turn or stretch");
        int32_t size[2] = {0, 0};
        if (!Rastrel_GetSizeOfImageObject(image, size) || size[0] != width || size[1] != height)
            Broken("the smooth stretch gave another size");
        if (!Rastrel_SaveImageObjectEx(image, out.c_str(), 80, int32_t(h & 1), 0, nullptr))
            Broken("a stretched picture with its metadata did not save");
        // Loading the result again shows that the copied markers did not spoil the saved file.
        ImageHandle back = Rastrel_CreateImageObjectByFile(out.c_str());
        if (!back)
            Broken("a saved picture with metadata does not load");
        Rastrel_DestroyImageObject(back);
    }
    Rastrel_DestroyImageObject(image);
    return 0;
}
