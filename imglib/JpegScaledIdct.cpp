// The smooth decode's inverse DCT at a reduced size (JpegScaledIdct.h): the
// weights, the plain code, and the choice of the vector code.
#include "JpegScaledIdct.h"

#include <algorithm>
#include <cmath>

#include "CpuFeatures.h"

namespace kit {

namespace {

// c(k) / 2 * cos((2i + 1) k pi / (2n)) for sample i of n from frequency k.
float Basis(int n, int i, int k) {
    // Each axis carries half of the c(v) c(u) / 4 factor, so two passes multiply to it: for
    // frequency 0 on both, 0.3536 * 0.3536 = 1/8.
    const double scale = k == 0 ? 0.5 / std::sqrt(2.0) : 0.5;
    return float(scale * std::cos((2 * i + 1) * k * M_PI / (2.0 * n)));
}

}  // namespace

void MakeScaledIdct(const JQUANT_TBL &quant, int rows, int columns, ScaledIdct *pIdct) {
    // Clamped before any use: Basis divides by the size, and the weight arrays hold no more than 8
    // per axis.
    rows = std::min(std::max(rows, 1), 8);
    columns = std::min(std::max(columns, 1), 8);
    pIdct->rows = rows;
    pIdct->columns = columns;
    for (int y = 0; y < rows; ++y)
        for (int v = 0; v < rows; ++v)
            for (int u = 0; u < columns; ++u)
                pIdct->down[(y * rows + v) * columns + u] = Basis(rows, y, v) * float(quant.quantval[v * 8 + u]);
    // Only this pass carries the factor 64; scaling the first one too would apply it twice.
    for (int x = 0; x < columns; ++x)
        for (int u = 0; u < columns; ++u)
            pIdct->across[x * columns + u] = Basis(columns, x, u) * float(1 << kScaledIdctFractionBits);
}

// Columns first into down, then rows across. With 80 as the only dequantized coefficient, at
// frequency 0, every sample is 80 / 8 * 64 + 8192 = 8832, which is level 138.
void ScaledIdctBlocksPlain(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION count, int16_t *const *ppRows,
                           JDIMENSION first) {
    constexpr float kCentre = 128 << kScaledIdctFractionBits, kTop = 255 << kScaledIdctFractionBits;
    const int rows = idct.rows, columns = idct.columns;
    for (JDIMENSION i = 0; i < count; ++i) {
        const JCOEF *pIn = pBlocks[i];
        float down[8][8];
        for (int y = 0; y < rows; ++y)
            for (int u = 0; u < columns; ++u) {
                // Weights are packed by the reduced width, coefficients stay 8 apart: the two
                // strides below differ.
                const float *pW = idct.down + size_t(y * rows) * size_t(columns) + size_t(u);
                float sum = pW[0] * float(pIn[u]);
                for (int v = 1; v < rows; ++v)
                    sum = sum + pW[v * columns] * float(pIn[v * 8 + u]);
                down[y][u] = sum;
            }
        // Counted from the row's start: first 2, i 1 and 5 columns give sample 15.
        const size_t sample = size_t(first + i) * size_t(columns);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const float *pW = idct.across + x * columns;
                float sum = pW[0] * down[y][0];
                for (int u = 1; u < columns; ++u)
                    sum = sum + pW[u] * down[y][u];
                sum = sum + kCentre;
                // Clipped while still a float: extreme coefficients can exceed int16_t, whereas
                // kTop is 16320 and fits.
                sum = std::min(std::max(sum, 0.0f), kTop);
                ppRows[y][sample + size_t(x)] = int16_t(std::nearbyint(sum));
            }
    }
}

void ScaledIdctBlocks(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION count, int16_t *const *ppRows,
                      JDIMENSION first) {
#if defined(__x86_64__) || defined(__i386__)
    // Checked at run time, since AVX2 instructions fault on a processor without them.
    if (HaveAvx2()) {
        ScaledIdctBlocksAvx2(idct, pBlocks, count, ppRows, first);
        return;
    }
#endif
    ScaledIdctBlocksPlain(idct, pBlocks, count, ppRows, first);
}

}  // namespace kit
