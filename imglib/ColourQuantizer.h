// Median-cut colour reduction to at most 256 colours, for writers whose
// format holds only a palette (GIF). Self-contained and free of shared
// state, so threads may quantise at the same time.
#ifndef RASTREL_COLOURQUANTIZER_H
#define RASTREL_COLOURQUANTIZER_H

#include <cstddef>
#include <cstdint>

#include "KitImage.h"

namespace kit {

// Fills pPalette (256 entries; unused ones black) and one index per pixel
// into pIndices, width bytes per row, top row first. False when memory
// runs out.
bool QuantizeToPalette(const KitImage &image, RGBQUAD *pPalette, uint8_t *pIndices);

}  // namespace kit

#endif
