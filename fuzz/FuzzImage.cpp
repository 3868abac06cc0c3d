#include "FuzzImage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConversionPath.h"
#include "FaultMutations.h"
#include "TestSupport.h"

namespace {

uint32_t Hash(const uint8_t *data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

int FuzzConversionPath(const uint8_t *data, size_t size, const char *ext) {
    // One folder per fuzzing process (libFuzzer's -jobs run several), under
    // $TMPDIR, removed at exit.
    static support::TempDir scratch;
    const std::string path = scratch.File(std::string("in.") + ext);
    faults::Bytes bytes(data, data + size);
    // A changed byte should reach the decoder, not just fail the checksum.
    if (std::string(ext) == "png") faults::PngFixAllCrcs(bytes);
    if (!support::WriteBytes(path, bytes)) {
        std::perror("pelorin fuzz: writing the input");
        std::abort();
    }
    const faults::ConversionResult r = faults::RunConversionPath(path, ext, scratch.Path(), Hash(data, size));
    if (!r.problem.empty()) {
        std::fprintf(stderr, "pelorin fuzz: %s\n", r.problem.c_str());
        std::abort();
    }
    return 0;
}
