#include "FuzzImage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConversionPath.h"
#include "FaultMutations.h"
#include "Rastrel.h"
#include "TestSupport.h"

namespace {

uint32_t Hash(const uint8_t *data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// One folder per fuzzing process (libFuzzer's -jobs run several), under
// $TMPDIR, removed at exit.
support::TempDir &Scratch() {
    static support::TempDir scratch;
    return scratch;
}

void WriteInput(const std::string &path, const faults::Bytes &bytes) {
    if (!support::WriteBytes(path, bytes)) {
        std::perror("pelorin fuzz: writing the input");
        std::abort();
    }
}

// Past this many pixels a picture goes through each path once: a decode of
// hundreds of megapixels takes seconds under the sanitizers, and the
// checks that decode it again would run past the fuzzer's time for one
// input on a slow machine.
constexpr uint64_t kMaxRecheckedPixels = 16u << 20;

[[noreturn]] void Broken(const char *what) {
    std::fprintf(stderr, "pelorin fuzz: %s\n", what);
    std::abort();
}

}  // namespace

int FuzzConversionPath(const uint8_t *data, size_t size, const char *ext) {
    support::TempDir &scratch = Scratch();
    const std::string path = scratch.File(std::string("in.") + ext);
    faults::Bytes bytes(data, data + size);
    // A changed byte should reach the decoder, not just fail the checksum.
    if (std::string(ext) == "png") faults::PngFixAllCrcs(bytes);
    WriteInput(path, bytes);
    const faults::ConversionResult r =
        faults::RunConversionPath(path, ext, scratch.Path(), Hash(data, size), kMaxRecheckedPixels);
    if (!r.problem.empty()) {
        std::fprintf(stderr, "pelorin fuzz: %s\n", r.problem.c_str());
        std::abort();
    }
    return 0;
}

int FuzzJpegMarkers(const uint8_t *data, size_t size) {
    support::TempDir &scratch = Scratch();
    const std::string path = scratch.File("in.jpg"), out = scratch.File("meta.jpg");
    WriteInput(path, faults::Bytes(data, data + size));
    const uint32_t h = Hash(data, size);
    int32_t header[2] = {0, 0};
    if (Rastrel_GetImageHeaderSize(path.c_str(), header) == 1 &&
        uint64_t(header[0]) * uint64_t(header[1]) > kMaxRecheckedPixels)
        return 0;
    int32_t orientation = 0;
    if (!Rastrel_GetImageOrientation(path.c_str(), &orientation) || orientation < 1 || orientation > 8)
        Broken("a readable file gave no orientation in 1..8");
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    if (!image)
        Broken("no empty object");
    const int32_t width = int32_t(1 + h % 97), height = int32_t(1 + (h >> 8) % 61);
    Rastrel_CopyImageMetadata(image, path.c_str(), int32_t(1 + (h >> 16) % 7));
    if (Rastrel_ImageObjectLoadForSize(image, path.c_str(), width, height)) {
        // The load dropped what the object held; copy again onto the picture.
        Rastrel_CopyImageMetadata(image, path.c_str(), 7);
        if (!Rastrel_OrientImageObject(image, orientation) ||
            !Rastrel_StretchImageObjectSmooth(image, width, height))
            Broken("a loaded picture did not turn or stretch");
        int32_t picture[2] = {0, 0};
        if (!Rastrel_GetSizeOfImageObject(image, picture) || picture[0] != width || picture[1] != height)
            Broken("the smooth stretch gave another size");
        if (!Rastrel_SaveImageObjectEx(image, out.c_str(), 80, int32_t(h & 1), 0, nullptr))
            Broken("a stretched picture with its metadata did not save");
        ImageHandle back = Rastrel_CreateImageObjectByFile(out.c_str());
        if (!back)
            Broken("a saved picture with metadata does not load");
        Rastrel_DestroyImageObject(back);
    }
    // The smooth load in planes decodes exactly what the reduced load does,
    // at the size asked.
    const bool reduced = Rastrel_ImageObjectLoadForSize(image, path.c_str(), width, height) == 1;
    ImageHandle planes = Rastrel_CreateEmptyImageObject();
    int32_t source[2] = {0, 0}, got[2] = {0, 0};
    const bool smooth = planes && Rastrel_ImageObjectLoadSmooth(planes, path.c_str(), width, height, source) == 1;
    if (smooth != reduced)
        Broken(smooth ? "the smooth load read a file the load refused" : "the smooth load refused a file that loads");
    if (smooth && (!Rastrel_GetSizeOfImageObject(planes, got) || got[0] != width || got[1] != height))
        Broken("the smooth load gave another size");
    Rastrel_DestroyImageObject(planes);
    Rastrel_DestroyImageObject(image);
    return 0;
}
