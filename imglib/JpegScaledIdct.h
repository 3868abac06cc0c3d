// The inverse DCT of the smooth decode at a reduced size: each 8 x 8 block
// of coefficients into rows x columns samples, 1 to 8 on each axis apart.
//
// The samples are the block's picture, as its lowest rows x columns
// frequencies describe it, taken at the centres of a grid of that size over
// the block: sample (y, x) sits where sample (y + 1/2) * 8 / rows - 1/2,
// (x + 1/2) * 8 / columns - 1/2 of the full block would, which is
//   s(y, x) = 128 + sum over v < rows, u < columns of
//             c(v) c(u) / 4 * cos((2y + 1) v pi / (2 rows)) * cos((2x + 1) u pi / (2 columns)) * F(v, u) * Q(v, u)
// with c(0) = 1 / sqrt(2) and c(k) = 1 otherwise: at 8 x 8 the plain inverse
// DCT; smaller, the transform of the lower frequencies alone, so that the
// frequencies a plane of that size cannot hold are dropped, not folded back.
// The arithmetic is single-precision floating point in one order of
// operations (no fused multiply-add), clipped to 0..255 and rounded to the
// nearest 1/64 of a level: the samples keep six fraction bits, as the
// smooth filter's intermediate does, so that a reduced plane's rounding
// does not come through a filter that averages fewer of its samples. The
// vector and the plain code give the same values for every input, hostile
// ones included.
#ifndef RASTREL_JPEGSCALEDIDCT_H
#define RASTREL_JPEGSCALEDIDCT_H

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kit {

// Whether a block reduced to rows x columns costs less, transform and
// filter after it, than the full transform (the sampled decode's vector
// code reading every row, JpegPartialIdct.h) with the filter on all 64
// samples. The reduced transform is a product of small matrices:
// rows * columns * (rows + columns) multiply-adds a block, eight blocks a
// vector; the filter costs about five of them a sample it is given.
// Measured: 4 x 4 and 5 x 5 pay well, 4 x 8 and 6 x 5 still do, 6 x 6 is
// even, 7 x 6 and 8 x 7 cost more than they save.
constexpr bool ReducedTransformPays(int rows, int columns) {
    return rows * columns * (rows + columns) + 5 * rows * columns <= 560;
}

// One component's transform: its size and its weights (the dequantizing
// factors folded into the first pass), made once per decode.
struct ScaledIdct {
    int rows = 8;
    int columns = 8;
    // down[(y * rows + v) * columns + u] = c(v) / 2 * cos(...) * Q(v, u);
    // across[x * columns + u] = 64 * c(u) / 2 * cos(...).
    float down[8 * 8 * 8];
    float across[8 * 8];
};

// The weights for rows x columns (each 1 to 8) from the component's
// quantizers.
void MakeScaledIdct(const JQUANT_TBL &quant, int rows, int columns, ScaledIdct *pIdct);

// The value of a sample: its level times 64.
constexpr int kScaledIdctFractionBits = 6;

// count blocks, one after the other at pBlocks, into rows x columns samples
// each: block i's rows at ppRows[0 .. rows - 1], from sample
// (first + i) * columns. Each row may be written up to 8 values past the
// last block's samples (the vector code stores a block's values eight at a
// time): its buffer must have room. The vector code takes the sizes for
// which the reduced transform pays; the plain code, any.
void ScaledIdctBlocks(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION count, int16_t *const *ppRows,
                      JDIMENSION first);
// The vector code for AVX2 (compiled for it: call only on a processor that
// has it) and the plain code, whose bytes it gives.
void ScaledIdctBlocksAvx2(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION count, int16_t *const *ppRows,
                          JDIMENSION first);
void ScaledIdctBlocksPlain(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION count, int16_t *const *ppRows,
                           JDIMENSION first);

}  // namespace kit

#endif
