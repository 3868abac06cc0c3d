// The smooth conversion's JPEG decode: straight to the new size through
// the Lanczos-3 filter, each colour plane from its stored resolution
// (JpegSmoothDecode.cpp).
#ifndef RASTREL_JPEGSMOOTHDECODE_H
#define RASTREL_JPEGSMOOTHDECODE_H

#include <cstdint>

namespace kit {

class KitImage;

enum class SmoothJpeg {
    Done,        // *pImage holds the picture filtered to the size asked
    NotHandled,  // a picture of another kind: load it, then filter
    Failed,      // the file did not decode this way
};

// Decodes the JPEG at path filtered to width x height: 24-bit BGR, or 8-bit
// grey for a grey picture. *pSourceWidth and *pSourceHeight receive the
// picture's own size when Done.
SmoothJpeg LoadJpegSmooth(const char *path, int32_t width, int32_t height, KitImage *pImage,
                          int32_t *pSourceWidth, int32_t *pSourceHeight);

}  // namespace kit

#endif
