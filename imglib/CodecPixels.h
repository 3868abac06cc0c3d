// Pixels in the shape the newer codecs (libwebp, libavif, libjxl, libheif)
// take and give: rows top first, samples interleaved, no padding. An image
// of the library is a DIB (bottom row first, blue before red, rows padded
// to four bytes), so every such writer copies its picture out and every
// such reader copies its picture in, through these.
#ifndef RASTREL_CODECPIXELS_H
#define RASTREL_CODECPIXELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KitImage.h"

namespace kit {

enum class PixelLayout {
    Grey,  // one sample a pixel
    Rgb,   // red, green, blue
    Rgba,  // red, green, blue, alpha
};

inline int ChannelsOf(PixelLayout layout) {
    return layout == PixelLayout::Grey ? 1 : (layout == PixelLayout::Rgb ? 3 : 4);
}

// How a writer stores image: Grey for a picture of grey palette entries
// when the format has grey pictures (canGrey), Rgba for 32 bits whose
// fourth byte is set somewhere (32 bits of all-zero fourth bytes were made
// without alpha), Rgb otherwise.
PixelLayout WriterLayoutOf(const KitImage &image, bool canGrey);

// The image's pixels in layout, rows top first. Throws std::bad_alloc when
// memory runs out (the export's guard notes it).
std::vector<uint8_t> InterleavedPixels(const KitImage &image, PixelLayout layout);

// Makes *pImage a picture of width x height from rows of samples in layout
// (stride bytes apart, top row first): grey as 8 bits with the grey
// palette, RGB as 24 bits, RGBA as 32 bits with alpha. false, the reason
// noted, for a size the library refuses or no memory.
bool ImageFromInterleaved(const uint8_t *pPixels, size_t stride, int32_t width, int32_t height,
                          PixelLayout layout, KitImage *pImage);

// Turns an image upside down in place: for decoders that wrote their rows
// top first into the image's block, whose rows lie bottom row first. With
// swapRedBlue the first and third byte of each pixel (24 and 32 bits) are
// exchanged on the way, for decoders that give red first.
void FlipRows(KitImage &image, bool swapRedBlue = false);

}  // namespace kit

#endif
