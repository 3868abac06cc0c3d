// The harness shared by the image fuzz targets: each input becomes a file of
// the target's format and goes down the whole conversion path.
#ifndef PELORIN_FUZZIMAGE_H
#define PELORIN_FUZZIMAGE_H

#include <cstddef>
#include <cstdint>

// Writes data to a private file named "in.<ext>" and runs it through load,
// crop, stretch, draw and save (tests/faults/ImageRoad.h); aborts, so that
// libFuzzer keeps the input, when a call breaks its promise.
int FuzzImageRoad(const uint8_t *data, size_t size, const char *ext);

// The same input as a JPEG through the EXIF orientation, the metadata copy,
// the load for a size, the turn upright, the smooth stretch and a save that
// writes the copied markers; aborts when one of them breaks its promise.
int FuzzJpegMarkers(const uint8_t *data, size_t size);

#endif
