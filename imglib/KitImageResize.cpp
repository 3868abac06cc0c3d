// KitImage::Resize: nearest-neighbour resampling, top-left aligned.
//
// Target pixel (x, y) takes source pixel (x * W / W', y * H / H') with
// truncating integer division. The source column of every target column is
// worked out once into a table of byte offsets; the source row once per
// target row. The new picture is filled beside the old one and swapped in,
// so peak memory is the old picture plus the new one.
#include <cstring>
#include <new>
#include <vector>

#include "Formats.h"
#include "LastError.h"
#include "JpegReader.h"
#include "KitImage.h"

namespace kit {

namespace {

// One inner loop per pixel width, so the compiler moves whole pixels.
template <size_t B>
void SampleRow(uint8_t *pDst, const uint8_t *pSrc, const uint32_t *pOffsets, int32_t count) {
    for (int32_t x = 0; x < count; ++x, pDst += B)
        std::memcpy(pDst, pSrc + pOffsets[x], B);
}

}  // namespace

bool KitImage::Resize(int32_t width, int32_t height) {
    if (IsEmpty() || width <= 0 || height <= 0 || BitsPerPixel() < 8)
        return true;
    if (width == Width() && height == Height())
        return true;

    DibDescription desc = MakeDibDescription();
    KitImage scaled;
    bool ok = desc != nullptr;
    if (ok) {
        desc->bmiHeader.biWidth = width;
        desc->bmiHeader.biHeight = height;
        // Every row below is written in full.
        ok = scaled.CreateBlock(desc->bmiHeader, Masks(), false);
    }
    std::vector<uint32_t> offsets;
    if (ok) {
        try {
            offsets.resize(static_cast<size_t>(width));
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    if (!ok) {
        // As after a failed create: no memory for the new size.
        Clear();
        return false;
    }
    if (BitsPerPixel() == 8)
        std::memcpy(scaled.Palette(), Palette(), 256 * sizeof(RGBQUAD));

    const int64_t oldW = Width(), oldH = Height();
    const uint32_t bytesPerPixel = static_cast<uint32_t>(BitsPerPixel() / 8);
    // 64-bit products: x * W overflows 32 bits for the largest sizes, and
    // the quotient is the same wherever 32 bits would have sufficed.
    for (int32_t x = 0; x < width; ++x)
        offsets[size_t(x)] = static_cast<uint32_t>(x * oldW / width) * bytesPerPixel;

    const size_t rowBytes = size_t(width) * bytesPerPixel;
    int64_t lastSourceRow = -1;
    for (int32_t y = 0; y < height; ++y) {
        const int64_t sy = y * oldH / height;
        uint8_t *pDst = scaled.Row(y);
        if (sy == lastSourceRow) {
            // Enlarging: this row repeats the one above it.
            std::memcpy(pDst, scaled.Row(y - 1), rowBytes);
            continue;
        }
        lastSourceRow = sy;
        const uint8_t *pSrc = Row(static_cast<int32_t>(sy));
        switch (bytesPerPixel) {
        case 1: SampleRow<1>(pDst, pSrc, offsets.data(), width); break;
        case 2: SampleRow<2>(pDst, pSrc, offsets.data(), width); break;
        case 3: SampleRow<3>(pDst, pSrc, offsets.data(), width); break;
        default: SampleRow<4>(pDst, pSrc, offsets.data(), width); break;
        }
    }
    Swap(scaled);
    return true;
}

bool KitImage::LoadStretched(const char *path, int32_t width, int32_t height, int32_t *pSourceWidth,
                             int32_t *pSourceHeight) {
    if (!path || !pSourceWidth || !pSourceHeight)
        return false;
    if (width > 0 && height > 0 && FormatCodeOf(path) == kFormatJpeg) {
        KitImage sampled;
        if (LoadJpegSampled(path, width, height, &sampled, pSourceWidth, pSourceHeight) ==
            SampledJpeg::Done) {
            // Each pixel is turned on its own, so turning the sampled pixels
            // gives the stretch of the turned picture.
            if (m_bToSrgb && !TurnIntoSrgb(sampled, path))
                return false;
            Swap(sampled);
            return true;
        }
        // Another kind of JPEG, or one this path could not finish: the full
        // decode gives its own answer, so both ways fail on the same files,
        // and for the same reason.
        ClearError();
    }
    KitImage full;
    full.SetLoadsToSrgb(m_bToSrgb);
    if (!full.Load(path))
        return false;
    const int32_t sourceWidth = full.Width(), sourceHeight = full.Height();
    if (!full.Resize(width, height))
        return false;
    *pSourceWidth = sourceWidth;
    *pSourceHeight = sourceHeight;
    Swap(full);
    return true;
}

}  // namespace kit
