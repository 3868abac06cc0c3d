// Row conversions for writers whose format cannot hold an image's own
// pixel layout (a palette or 16-bit picture written as JPEG, say).
#ifndef RASTREL_PIXELROWS_H
#define RASTREL_PIXELROWS_H

#include <cstdint>

#include "KitImage.h"

namespace kit {

// Palette index of pixel x in a 1, 4 or 8-bit row (most significant bits
// first, as in a DIB).
inline unsigned IndexAt(const uint8_t *pRow, int32_t x, int bpp) {
    switch (bpp) {
    case 1: return (pRow[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (pRow[x >> 1] & 0x0Fu) : (pRow[x >> 1] >> 4);
    default: return pRow[x];
    }
}

// Row y of any image as blue, green, red triples (width * 3 bytes).
void RowToBgr(const KitImage &image, int32_t y, uint8_t *pBgr);

// True when every palette entry is grey (blue = green = red); *pIdentity
// tells whether entry i is exactly grey level i for all 256 entries.
bool PaletteIsGrey(const KitImage &image, bool *pIdentity);

// Row y of a grey-palette image as grey levels (width bytes).
void RowToGrey(const KitImage &image, int32_t y, uint8_t *pGrey);

// True when the fourth byte of every pixel of a 32-bit image is 0: a
// picture made without alpha, whose fourth byte nobody set.
bool AlphaAllZero(const KitImage &image);

}  // namespace kit

#endif
