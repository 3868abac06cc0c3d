// bench-batch-probe: how long measuring a set of pictures with
// Rastrel_GetImageSize takes beside decoding each of them in full
// (Rastrel_ImageObjectLoad), best of three rounds, and whether the measurement still says 0 for
// every file that does not decode.
//
//   bench-batch-probe SCRATCH_DIR PICTURE...
//
// SCRATCH_DIR receives damaged copies of the first pictures (cut short,
// scan data overwritten, header only); both calls must agree on each.
// Prints "key value" lines for the benchmark script.
#include "Rastrel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool FullDecode(const std::string &path)
{
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    if (!image)
        return false;
    const bool bLoaded = Rastrel_ImageObjectLoad(image, path.c_str()) != 0;
    Rastrel_DestroyImageObject(image);
    return bLoaded;
}

bool Probe(const std::string &path)
{
    int32_t size[2] = {0, 0};
    return Rastrel_GetImageSize(path.c_str(), size) != 0 && size[0] > 0 && size[1] > 0;
}

std::vector<char> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string &path, const std::vector<char> &bytes, size_t count)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

// Damaged copies of one picture, each a different way a file goes bad.
std::vector<std::string> MakeDamaged(const std::string &dir, const std::string &source, int index)
{
    std::vector<std::string> made;
    std::vector<char> bytes = ReadFile(source);
    if (bytes.size() < 4096)
        return made;
    const std::string stem = dir + "/damaged" + std::to_string(index);
    const struct {
        const char *suffix;
        size_t keep;
    } cuts[] = {{"-half.jpg", bytes.size() / 2}, {"-head.jpg", 1024}, {"-tail.jpg", bytes.size() - 64}};
    for (const auto &cut : cuts) {
        if (WriteFile(stem + cut.suffix, bytes, cut.keep))
            made.push_back(stem + cut.suffix);
    }
    // Overwrite a stretch of scan data with a marker-like run.
    std::vector<char> spoiled = bytes;
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 256; ++i)
        spoiled[i] = static_cast<char>(i % 2 ? 0xFF : 0xD0 + (i / 2) % 8);
    if (WriteFile(stem + "-spoiled.jpg", spoiled, spoiled.size()))
        made.push_back(stem + "-spoiled.jpg");
    return made;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SCRATCH_DIR PICTURE...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> pictures(argv + 2, argv + argc);

    // Warm the page cache so that both passes read from memory.
    for (const std::string &path : pictures)
        ReadFile(path);

    // Three rounds of both passes, taking turns; each keeps its best, so a
    // busy moment of the machine does not decide the ratio.
    int nProbeFailed = 0;
    int nDecodeFailed = 0;
    double probeSeconds = 1e300;
    double decodeSeconds = 1e300;
    for (int round = 0; round < 3; ++round) {
        nProbeFailed = 0;
        auto start = std::chrono::steady_clock::now();
        for (const std::string &path : pictures)
            nProbeFailed += Probe(path) ? 0 : 1;
        probeSeconds = std::min(probeSeconds, Seconds(start));

        nDecodeFailed = 0;
        start = std::chrono::steady_clock::now();
        for (const std::string &path : pictures)
            nDecodeFailed += FullDecode(path) ? 0 : 1;
        decodeSeconds = std::min(decodeSeconds, Seconds(start));
    }

    std::vector<std::string> damaged;
    for (size_t i = 0; i < pictures.size() && i < 8; ++i) {
        for (const std::string &path : MakeDamaged(argv[1], pictures[i], static_cast<int>(i)))
            damaged.push_back(path);
    }
    int nDamagedRefused = 0;
    int nDisagree = 0;
    for (const std::string &path : damaged) {
        const bool bDecodes = FullDecode(path);
        const bool bMeasured = Probe(path);
        nDamagedRefused += bDecodes ? 0 : 1;
        if (bDecodes != bMeasured) {
            ++nDisagree;
            std::fprintf(stderr, "disagree: %s decodes=%d measured=%d\n", path.c_str(), bDecodes, bMeasured);
        }
    }

    std::printf("pictures %zu\n", pictures.size());
    std::printf("probe_seconds %.4f\n", probeSeconds);
    std::printf("decode_seconds %.4f\n", decodeSeconds);
    std::printf("probe_failed %d\n", nProbeFailed);
    std::printf("decode_failed %d\n", nDecodeFailed);
    std::printf("damaged %zu\n", damaged.size());
    std::printf("damaged_refused %d\n", nDamagedRefused);
    std::printf("disagree %d\n", nDisagree);
    return nDisagree == 0 ? 0 : 1;
}
