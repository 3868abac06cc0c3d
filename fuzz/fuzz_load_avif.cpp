// libFuzzer target: an AVIF file of any content through load, crop,
// stretch, draw and save.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return FuzzConversionPath(data, size, "avif");
}
