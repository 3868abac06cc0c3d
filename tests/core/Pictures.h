// Test pictures made with the image library at test time.
#ifndef PELORIN_CORE_TEST_PICTURES_H
#define PELORIN_CORE_TEST_PICTURES_H

#include <stdint.h>

#include <string>

// Writes a width x height colour JPEG to path through the bound library
// (which must be loaded); true when the file was written.
bool MakeJpeg(const std::string &path, int32_t nWidth, int32_t nHeight);

// The picture's size as the library reads it; {0, 0} when it cannot be read.
struct PictureSize {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    bool operator==(const PictureSize &o) const { return nWidth == o.nWidth && nHeight == o.nHeight; }
};
PictureSize SizeOf(const std::string &path);

#endif
