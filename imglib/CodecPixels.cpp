/*
 * Moves pictures between the library's bottom-up, blue-first rows and the top-first, red-first
 * samples the codecs use. On the way out, the layout WriterLayoutOf picks is the one
 * InterleavedPixels is given; on the way in, ImageFromInterleaved builds a new picture from
 * finished rows, while FlipRows corrects one whose block was filled directly. Nothing is shared
 * between calls.
 */
#include "CodecPixels.h"

#include <cstring>

#include "LastError.h"
#include "PixelRows.h"
#include "SizeLimits.h"

namespace kit {

PixelLayout WriterLayoutOf(const KitImage &image, bool canGrey) {
    bool identity = false;
    // identity is filled in but not consulted: a true return alone is enough for Grey.
    if (canGrey && image.BitsPerPixel() <= 8 && PaletteIsGrey(image, &identity))
        return PixelLayout::Grey;
    if (image.BitsPerPixel() == 32 && !AlphaAllZero(image))
        return PixelLayout::Rgba;
    return PixelLayout::Rgb;
}

std::vector<uint8_t> InterleavedPixels(const KitImage &image, PixelLayout layout) {
    const size_t width = size_t(image.Width()), height = size_t(image.Height());
    const size_t channels = size_t(ChannelsOf(layout));
    std::vector<uint8_t> pixels(width * height * channels);
    // Scratch for one row, needed by the Rgb case alone and left empty for the others.
    std::vector<uint8_t> bgr(layout == PixelLayout::Rgb ? width * 3 : 0);
    for (size_t y = 0; y < height; ++y) {
        uint8_t *pOut = pixels.data() + y * width * channels;
        const uint8_t *pRow = image.Row(int32_t(y));
        switch (layout) {
        case PixelLayout::Grey:
            RowToGrey(image, int32_t(y), pOut);
            break;
        case PixelLayout::Rgba:
            // Steps through the row four bytes at a time, so the image must have 32 bits;
            // WriterLayoutOf answers Rgba for no other depth.
            for (size_t x = 0; x < width; ++x, pRow += 4, pOut += 4) {
                pOut[0] = pRow[2];
                pOut[1] = pRow[1];
                pOut[2] = pRow[0];
                pOut[3] = pRow[3];
            }
            break;
        case PixelLayout::Rgb:
            RowToBgr(image, int32_t(y), bgr.data());
            for (size_t x = 0; x < width; ++x, pOut += 3) {
                pOut[0] = bgr[3 * x + 2];
                pOut[1] = bgr[3 * x + 1];
                pOut[2] = bgr[3 * x];
            }
            break;
        }
    }
    return pixels;
}

bool ImageFromInterleaved(const uint8_t *pPixels, size_t stride, int32_t width, int32_t height,
                          PixelLayout layout, KitImage *pImage) {
    const int bpp = 8 * ChannelsOf(layout);
    if (!CheckPictureSize(width, height, bpp))
        return false;
    // Filled as a local and swapped in at the end, so a failure leaves *pImage as it was.
    KitImage image;
    if (!image.CreateToOverwrite(width, height, bpp)) {
        NoteOutOfMemory();
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *pIn = pPixels + size_t(y) * stride;
        uint8_t *pRow = image.Row(y);
        if (layout == PixelLayout::Grey) {
            std::memcpy(pRow, pIn, size_t(width));
            continue;
        }
        const size_t step = size_t(ChannelsOf(layout));
        for (int32_t x = 0; x < width; ++x, pIn += step, pRow += step) {
            pRow[0] = pIn[2];
            pRow[1] = pIn[1];
            pRow[2] = pIn[0];
            if (step == 4)
                pRow[3] = pIn[3];
        }
    }
    pImage->Swap(image);
    return true;
}

namespace {

void SwapRedBlue(uint8_t *pRow, int32_t width, size_t step) {
    for (int32_t x = 0; x < width; ++x, pRow += step) {
        const uint8_t red = pRow[0];
        pRow[0] = pRow[2];
        pRow[2] = red;
    }
}

}  // namespace

void FlipRows(KitImage &image, bool swapRedBlue) {
    const int32_t height = image.Height();
    const size_t stride = image.Stride();
    // Whole bytes per pixel: 3 for 24 bits, 1 for 8, 0 below that. Only 3 and 4 have a red and a
    // blue byte to exchange.
    const size_t step = size_t(image.BitsPerPixel()) / 8;
    const bool swap = swapRedBlue && step >= 3;
    std::vector<uint8_t> row(stride);
    // Each pass settles a pair of rows. With height 5, rows 0 and 4 then 1 and 3 trade places, and
    // row 2 stays.
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t *pTop = image.Row(y), *pBottom = image.Row(height - 1 - y);
        std::memcpy(row.data(), pTop, stride);
        std::memcpy(pTop, pBottom, stride);
        std::memcpy(pBottom, row.data(), stride);
        if (swap) {
            SwapRedBlue(pTop, image.Width(), step);
            SwapRedBlue(pBottom, image.Width(), step);
        }
    }
    // The middle row of an odd height does not move, but its bytes still need exchanging.
    if (swap && height % 2)
        SwapRedBlue(image.Row(height / 2), image.Width(), step);
}

}  // namespace kit
