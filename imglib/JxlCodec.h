// What the JPEG XL handler lends the lossless transcoding (Lossless.cpp):
// a JPEG stored as a JPEG XL file from which the JPEG comes back byte for
// byte.
#ifndef RASTREL_JXLCODEC_H
#define RASTREL_JXLCODEC_H

#include <cstddef>
#include <cstdint>

#include "EncodedBytes.h"

namespace kit {

// The JPEG file of size bytes at pJpeg as a JPEG XL file with its
// reconstruction data (its coefficients recompressed, its markers kept);
// false, the reason noted, when libjxl cannot take it.
bool EncodeJxlFromJpeg(const uint8_t *pJpeg, size_t size, EncodedBytes *pOut);

}  // namespace kit

#endif
