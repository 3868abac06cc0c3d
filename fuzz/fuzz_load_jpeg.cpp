// libFuzzer target: a JPEG file of any content through load, crop, stretch,
// draw and save, then through the orientation, metadata and smooth paths.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzImageRoad(data, size, "jpg");
    return FuzzJpegMarkers(data, size);
}
