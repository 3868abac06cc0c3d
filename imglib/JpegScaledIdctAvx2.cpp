// The reduced inverse DCT of JpegScaledIdct.h for AVX2, eight blocks at a
// time: each vector lane holds one block, so every step is the plain code's
// step on eight blocks at once, in the same order. This file alone (with
// JpegIdctAvx2.cpp) is compiled for AVX2; the caller runs it only on a
// processor that has it.
#include "JpegScaledIdct.h"

#ifdef __AVX2__
#include <immintrin.h>

#include <array>
#include <utility>

#include "SimdTranspose.h"

namespace kit {

namespace {

alignas(32) const JBLOCK kZeroBlock = {};

// Eight blocks (or fewer: n) of rows x columns samples each; fixed sizes,
// so that the compiler lays every loop out.
template <int rows, int columns>
void EightBlocks(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION n, int16_t *const *ppRows, size_t sample) {
    const __m256 centre = _mm256_set1_ps(128 << kScaledIdctFractionBits), low = _mm256_setzero_ps(),
                 high = _mm256_set1_ps(255 << kScaledIdctFractionBits);
    const JCOEF *pBlock[8];
    for (JDIMENSION b = 0; b < 8; ++b)
        pBlock[b] = b < n ? pBlocks[b] : kZeroBlock;
    // in[v][u]: coefficient (v, u) of the eight blocks.
    __m256 in[rows][columns];
    for (int v = 0; v < rows; ++v) {
        __m128i line[8];
        for (int b = 0; b < 8; ++b)
            line[b] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pBlock[b] + v * 8));
        Transpose8x8(line);
        for (int u = 0; u < columns; ++u)
            in[v][u] = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(line[u]));
    }
    __m256 down[rows][columns];
    for (int y = 0; y < rows; ++y)
        for (int u = 0; u < columns; ++u) {
            const float *pW = idct.down + (y * rows) * columns + u;
            __m256 sum = _mm256_mul_ps(_mm256_set1_ps(pW[0]), in[0][u]);
            for (int v = 1; v < rows; ++v)
                sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(pW[v * columns]), in[v][u]));
            down[y][u] = sum;
        }
    for (int y = 0; y < rows; ++y) {
        // values[x]: sample x of the eight blocks; turned, block b's samples.
        __m128i values[8];
        for (int x = 0; x < columns; ++x) {
            const float *pW = idct.across + x * columns;
            __m256 sum = _mm256_mul_ps(_mm256_set1_ps(pW[0]), down[y][0]);
            for (int u = 1; u < columns; ++u)
                sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(pW[u]), down[y][u]));
            sum = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(sum, centre), low), high);
            const __m256i words = _mm256_cvtps_epi32(sum);
            values[x] = _mm_packs_epi32(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        }
        for (int x = columns; x < 8; ++x)
            values[x] = _mm_setzero_si128();
        Transpose8x8(values);
        // Block by block, eight values each of which the next block's
        // store overwrites all but the first columns.
        int16_t *const pOut = ppRows[y] + sample;
        for (JDIMENSION b = 0; b < n; ++b)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + b * columns), values[b]);
    }
}

using EightBlocksFn = void (*)(const ScaledIdct &, const JBLOCK *, JDIMENSION, int16_t *const *, size_t);

// Only the sizes the smooth decode reduces to are compiled.
template <int rows, int columns>
constexpr EightBlocksFn Pick() {
    if constexpr (ReducedTransformPays(rows, columns))
        return EightBlocks<rows, columns>;
    else
        return nullptr;
}

template <int rows, int... columns>
constexpr std::array<EightBlocksFn, 8> RowOf(std::integer_sequence<int, columns...>) {
    return {Pick<rows, columns + 1>()...};
}

template <int... rows>
constexpr std::array<std::array<EightBlocksFn, 8>, 8> TableOf(std::integer_sequence<int, rows...>) {
    return {RowOf<rows + 1>(std::make_integer_sequence<int, 8>())...};
}

// kByShape[rows - 1][columns - 1].
constexpr std::array<std::array<EightBlocksFn, 8>, 8> kByShape = TableOf(std::make_integer_sequence<int, 8>());

}  // namespace

void ScaledIdctBlocksAvx2(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION count, int16_t *const *ppRows,
                          JDIMENSION first) {
    const EightBlocksFn run = kByShape[size_t(idct.rows - 1)][size_t(idct.columns - 1)];
    if (!run) {
        ScaledIdctBlocksPlain(idct, pBlocks, count, ppRows, first);
        return;
    }
    for (JDIMENSION done = 0; done < count; done += 8)
        run(idct, pBlocks + done, count - done < 8 ? count - done : 8, ppRows,
            size_t(first + done) * size_t(idct.columns));
}

}  // namespace kit
#else
namespace kit {
void ScaledIdctBlocksAvx2(const ScaledIdct &idct, const JBLOCK *pBlocks, JDIMENSION count, int16_t *const *ppRows,
                          JDIMENSION first) {
    ScaledIdctBlocksPlain(idct, pBlocks, count, ppRows, first);
}
}  // namespace kit
#endif
