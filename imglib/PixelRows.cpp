/*
 * Unpacks one image row at a time into a buffer the caller supplies, and scans whole images for
 * two properties that help choose an output layout. RowToBgr branches on depth: direct copy,
 * dropped fourth byte, mask extraction or palette lookup. RowToGrey suits only images for which
 * PaletteIsGrey returned true, since it reads a single palette component. No state is kept between
 * calls, so rows can be converted in any order.
 */
#include "PixelRows.h"

#include <cstring>

namespace kit {

namespace {

// One channel of a 16-bit pixel scaled to 0..255.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t maxValue = 0;

    explicit MaskChannel(uint32_t m) : mask(m & 0xFFFFu) {
        // A zero mask must skip this block because __builtin_ctz(0) is undefined; maxValue then
        // stays 0 and Of returns 0 instead of dividing by it.
        if (mask) {
            shift = __builtin_ctz(mask);
            maxValue = mask >> shift;
        }
    }
    uint8_t Of(uint32_t pixel) const {
        if (!maxValue)
            return 0;
        const uint32_t v = (pixel & mask) >> shift;
        // Adding half the divisor rounds to nearest. With mask 0x7C00, maxValue is 31, so v = 16
        // gives (4080 + 15) / 31 = 132, and v = 31 gives 255.
        return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
    }
};

}  // namespace

void RowToBgr(const KitImage &image, int32_t y, uint8_t *pBgr) {
    const uint8_t *pRow = image.Row(y);
    const int32_t width = image.Width();
    const int bpp = image.BitsPerPixel();
    switch (bpp) {
    case 24:
        // Copies only the pixel bytes, leaving out any padding at the row's end.
        std::memcpy(pBgr, pRow, size_t(width) * 3);
        break;
    case 32:
        for (int32_t x = 0; x < width; ++x, pRow += 4, pBgr += 3) {
            pBgr[0] = pRow[0];
            pBgr[1] = pRow[1];
            pBgr[2] = pRow[2];
        }
        break;
    case 16: {
        const MaskChannel red(image.Masks()[0]), green(image.Masks()[1]), blue(image.Masks()[2]);
        for (int32_t x = 0; x < width; ++x, pBgr += 3) {
            // Assembled low byte first, so the result does not depend on the host's byte order or
            // on alignment.
            const uint32_t pixel = uint32_t(pRow[2 * x]) | (uint32_t(pRow[2 * x + 1]) << 8);
            pBgr[0] = blue.Of(pixel);
            pBgr[1] = green.Of(pixel);
            pBgr[2] = red.Of(pixel);
        }
        break;
    }
    default: {
        const RGBQUAD *pPalette = image.Palette();
        for (int32_t x = 0; x < width; ++x, pBgr += 3) {
            const RGBQUAD &c = pPalette[IndexAt(pRow, x, bpp)];
            pBgr[0] = c.rgbBlue;
            pBgr[1] = c.rgbGreen;
            pBgr[2] = c.rgbRed;
        }
        break;
    }
    }
}

bool PaletteIsGrey(const KitImage &image, bool *pIdentity) {
    const RGBQUAD *pPalette = image.Palette();
    const int entries = image.PaletteSize();
    // A grey palette of fewer than 256 entries, such as black and white, can return true yet never
    // counts as identity.
    bool identity = entries == 256;
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD &c = pPalette[i];
        // Returning here leaves *pIdentity unwritten, so callers should read it only after a true
        // result.
        if (c.rgbBlue != c.rgbGreen || c.rgbGreen != c.rgbRed)
            return false;
        identity = identity && c.rgbBlue == i;
    }
    if (pIdentity)
        *pIdentity = identity;
    return entries > 0;
}

void RowToGrey(const KitImage &image, int32_t y, uint8_t *pGrey) {
    const uint8_t *pRow = image.Row(y);
    const RGBQUAD *pPalette = image.Palette();
    const int bpp = image.BitsPerPixel();
    // Blue alone is enough because the three components are equal in a grey palette. The lookup
    // still matters: if entry 0 is white, index 0 becomes 255.
    for (int32_t x = 0; x < image.Width(); ++x)
        pGrey[x] = pPalette[IndexAt(pRow, x, bpp)].rgbBlue;
}

bool AlphaAllZero(const KitImage &image) {
    if (image.BitsPerPixel() != 32)
        return false;
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t *pRow = image.Row(y);
        for (int32_t x = 0; x < image.Width(); ++x)
            if (pRow[4 * x + 3])
                return false;
    }
    return true;
}

}  // namespace kit
