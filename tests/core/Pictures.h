// Pictures through the bound library: a file's size read the way the core
// reads it, and pixels drawn on or captured from a surface of the test's own.
#ifndef PELORIN_CORE_TEST_PICTURES_H
#define PELORIN_CORE_TEST_PICTURES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "PictureEntry.h"
#include "wintypes.h"

// The picture's size as the library reads it; {0, 0} when it cannot be read.
struct PictureSize {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    bool operator==(const PictureSize &o) const { return nWidth == o.nWidth && nHeight == o.nHeight; }
};
PictureSize SizeOf(const std::string &path);

// A list entry for the file at path, measured as the picture list measures
// it (ReadPictureInfo).
PictureEntry EntryFor(const std::string &path);

// A 32-bit surface over pixels: nWidth x nHeight pixels of four bytes (blue,
// green, red, unused), rows top first, as the library draws and captures.
DeviceContext SurfaceOver(std::vector<uint8_t> &pixels, int32_t nWidth, int32_t nHeight);

// Writes such pixels to path as a JPEG at nQuality through the library's
// capture; true when the file was written.
bool CaptureToJpeg(std::vector<uint8_t> &pixels, int32_t nWidth, int32_t nHeight, const std::string &path,
                   int32_t nQuality);

#endif
