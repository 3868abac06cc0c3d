// A picture's size read through the bound library, the way the core reads it.
#ifndef PELORIN_CORE_TEST_PICTURES_H
#define PELORIN_CORE_TEST_PICTURES_H

#include <stdint.h>

#include <string>

#include "PictureEntry.h"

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

#endif
