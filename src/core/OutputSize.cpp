#include "OutputSize.h"

#include "AppSettings.h"

namespace {

// n * nTo / nFrom rounded to the nearest whole number (a half up), at least
// 1. All three are above 0; the products are taken in 64 bits.
int32_t ScaledSide(int32_t n, int32_t nTo, int32_t nFrom)
{
    const int64_t nScaled = (2 * int64_t(n) * nTo + nFrom) / (2 * int64_t(nFrom));
    return nScaled < 1 ? 1 : static_cast<int32_t>(nScaled);
}

} // namespace

bool FitOutputSize(int32_t nSourceWidth, int32_t nSourceHeight, const OutputBox &box,
                   int32_t *pWidth, int32_t *pHeight)
{
    if (!pWidth || !pHeight || nSourceWidth <= 0 || nSourceHeight <= 0 || box.nWidth <= 0 ||
        box.nHeight <= 0)
        return false;
    const bool bInside = nSourceWidth <= box.nWidth && nSourceHeight <= box.nHeight;
    if (box.nFit != FitWithin) {
        *pWidth = box.bNoEnlarge && nSourceWidth < box.nWidth ? nSourceWidth : box.nWidth;
        *pHeight = box.bNoEnlarge && nSourceHeight < box.nHeight ? nSourceHeight : box.nHeight;
        return true;
    }
    if (box.bNoEnlarge && bInside) {
        *pWidth = nSourceWidth;
        *pHeight = nSourceHeight;
        return true;
    }
    // The width meets the box first when W / w <= H / h, that is W * h <= H * w.
    if (int64_t(box.nWidth) * nSourceHeight <= int64_t(box.nHeight) * nSourceWidth) {
        *pWidth = box.nWidth;
        *pHeight = ScaledSide(nSourceHeight, box.nWidth, nSourceWidth);
    } else {
        *pWidth = ScaledSide(nSourceWidth, box.nHeight, nSourceHeight);
        *pHeight = box.nHeight;
    }
    return true;
}

OutputBox OutputBoxOf(const AppSettingsRecord &settings, bool bOnePic)
{
    OutputBox box;
    box.nWidth = bOnePic ? settings.OneNewWidth : settings.Width;
    box.nHeight = bOnePic ? settings.OneNewHeight : settings.Height;
    box.nFit = settings.Fit;
    box.bNoEnlarge = settings.NoEnlarge;
    return box;
}
