// gdi_rows.h - the GDI layer's pixel work: reading a DIB description and
// turning DIB rows into 32-bit surface pixels. Private to the layer.
#ifndef PELORIN_GDI_ROWS_H
#define PELORIN_GDI_ROWS_H

#include <cstddef>
#include <cstdint>

#include "wintypes.h"

namespace gdi {

// A context that transfers may write and read: 32 bits deep, with pixels and
// rows at least as long as its width.
inline bool HasSurface(const DeviceContext *dc) {
    return dc && dc->pBits && dc->nWidth > 0 && dc->nHeight > 0 && dc->nBitsPerPixel == 32 &&
           int64_t(dc->nStride) >= 4 * int64_t(dc->nWidth);
}

// Address of pixel (x, y) of a context with a surface, x and y inside it.
inline uint8_t *SurfacePixel(const DeviceContext *dc, int64_t x, int64_t y) {
    return dc->pBits + size_t(y) * size_t(dc->nStride) + 4 * size_t(x);
}

// A DIB checked and prepared for conversion: the colour table as ready
// surface pixels, or per-channel shifts and tables for masked formats.
struct DibFormat {
    enum class Kind { Indexed1, Indexed4, Indexed8, Masked16, Rgb24, Rgb32, Masked32 };
    Kind kind = Kind::Rgb24;
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 0;
    uint64_t stride = 0;         // bytes per row, padded to 4
    uint32_t palette[256] = {};  // surface pixels for the indexed kinds
    uint32_t masks[3] = {};      // red, green, blue
    int shifts[3] = {};          // (pixel & mask) >> shift is below 256
    uint8_t levels[3][256] = {}; // that value widened to 8 bits
};

// Checks pInfo (see gdi.h for what is accepted) and fills format; false
// for anything else.
bool DescribeDib(const BITMAPINFO *pInfo, DibFormat &format);

// n surface pixels from columns col0 .. col0 + n - 1 of row.
void ConvertRun(const DibFormat &format, const uint8_t *row, int32_t col0, int32_t n, uint8_t *out);

// n surface pixels, pixel i from column cols[i] of row.
void ConvertMapped(const DibFormat &format, const uint8_t *row, const int32_t *cols, int32_t n,
                   uint8_t *out);

// 24-bit blue, green, red from n surface pixels (the fourth byte dropped).
void SurfaceTo24(const uint8_t *in, int32_t n, uint8_t *out);

}  // namespace gdi

#endif
