// KitImage::Orient: the turn or mirror that shows a picture upright, for
// each EXIF orientation.
//
// Orientation o says where the stored rows and columns belong: 2 and 4
// mirror them, 3 turns half a turn, 6 and 8 are the quarter turns
// (clockwise and anticlockwise), 5 and 7 the two diagonal mirrors. Every
// case is one mapping from a target pixel to its source pixel, written as
// the source position of each target row's first pixel and the step from
// one target pixel to the next. The new picture is built beside the old
// one and swapped in.
#include <cstring>
#include <utility>

#include "KitImage.h"

namespace kit {

namespace {

template <size_t B>
void CopyStepped(uint8_t *pDst, const uint8_t *pSrc, ptrdiff_t step, int32_t count) {
    for (int32_t x = 0; x < count; ++x, pDst += B, pSrc += step)
        std::memcpy(pDst, pSrc, B);
}

}  // namespace

bool KitImage::Orient(int32_t orientation) {
    if (IsEmpty() || orientation < 1 || orientation > 8)
        return false;
    if (orientation == 1)
        return true;
    if (BitsPerPixel() < 8)
        return false;

    const bool transposed = orientation >= 5;
    const int32_t w = Width(), h = Height();
    DibDescription desc = MakeDibDescription();
    if (!desc)
        return false;
    if (transposed) {
        desc->bmiHeader.biWidth = h;
        desc->bmiHeader.biHeight = w;
        std::swap(desc->bmiHeader.biXPelsPerMeter, desc->bmiHeader.biYPelsPerMeter);
    }
    KitImage turned;
    if (!turned.CreateFromDib(desc.get()))
        return false;
    if (BitsPerPixel() == 8)
        std::memcpy(turned.Palette(), Palette(), 256 * sizeof(RGBQUAD));

    const ptrdiff_t bytes = BitsPerPixel() / 8;
    // From one source row to the one below it.
    const ptrdiff_t down = h > 1 ? Row(1) - Row(0) : 0;
    const int32_t outW = turned.Width(), outH = turned.Height();
    for (int32_t y = 0; y < outH; ++y) {
        // (sx, sy) of target pixel (0, y), and the source step per target x.
        int32_t sx = 0, sy = 0;
        ptrdiff_t step = 0;
        switch (orientation) {
        case 2: sx = w - 1; sy = y; step = -bytes; break;
        case 3: sx = w - 1; sy = h - 1 - y; step = -bytes; break;
        case 4: sx = 0; sy = h - 1 - y; step = bytes; break;
        case 5: sx = y; sy = 0; step = down; break;
        case 6: sx = y; sy = h - 1; step = -down; break;
        case 7: sx = w - 1 - y; sy = h - 1; step = -down; break;
        default: sx = w - 1 - y; sy = 0; step = down; break;  // 8
        }
        const uint8_t *pSrc = Row(sy) + ptrdiff_t(sx) * bytes;
        uint8_t *pDst = turned.Row(y);
        switch (bytes) {
        case 1: CopyStepped<1>(pDst, pSrc, step, outW); break;
        case 2: CopyStepped<2>(pDst, pSrc, step, outW); break;
        case 3: CopyStepped<3>(pDst, pSrc, step, outW); break;
        default: CopyStepped<4>(pDst, pSrc, step, outW); break;
        }
    }
    Swap(turned);
    return true;
}

}  // namespace kit
