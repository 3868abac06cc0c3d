// KitImage::ResizeSmooth: a separable Lanczos-3 resampler.
//
// Each axis gets its weights once: target pixel i has its centre at
// (i + 0.5) * scale in source pixels, and takes the source pixels within
// 3 * max(scale, 1) of it, weighted by sinc(d) * sinc(d / 3) with d the
// distance divided by max(scale, 1). Widening the kernel by the reduction
// factor makes it a low-pass filter for the new pixel spacing, so a shrink
// does not alias; an enlargement keeps the natural width. Weights that
// fall outside the picture are left out and the rest scaled to sum to one,
// then turned into 14-bit fixed point whose sum is exactly 1 << 14, so a
// flat picture stays exactly flat.
//
// The two passes run one after the other through an intermediate picture
// of 16-bit values with six fraction bits: the first pass's results are
// neither rounded to whole levels nor clipped, so the second pass sees
// nearly what exact arithmetic would (the lobes' overshoot included), and
// the result is within a level of the floating-point sum. Both passes are
// one routine that sums whole rows (long runs of values, in vector code);
// the pass along rows runs on the picture turned about its diagonal, the
// turn made as the previous pass stores its rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define RASTREL_HAVE_X86 1
#include <immintrin.h>
#else
#define RASTREL_HAVE_X86 0
#endif

#include "CpuFeatures.h"
#include "FormatHandler.h"
#include "Formats.h"
#include "LastError.h"
#include "JpegSmoothDecode.h"
#include "KitImage.h"
#include "PixelRows.h"
#include "SizeLimits.h"
#include "ThreadState.h"
#if RASTREL_HAVE_X86
#include "SimdTranspose.h"
#endif

namespace kit {

namespace {

constexpr int kWeightBits = 14;
constexpr int kMidFractionBits = 6;
constexpr double kLobes = 3.0;

double Sinc(double x) {
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

double Lanczos3(double x) { return x > -kLobes && x < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0; }

// The weights of one axis: target pixel i takes source pixels first[i] to
// first[i] + count[i] - 1 with weights[i * stride ...].
struct AxisWeights {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int16_t> weights;
    size_t stride = 0;
};

// scale: input samples a target pixel spans (inSize / outSize for a
// picture; a colour plane stored at a lower resolution spans its own).
// extent: where the picture ends, in input samples (inSize - 1 < extent <=
// inSize): a plane whose last sample reaches past the picture's edge (a
// reduced block cut by the edge, a subsampled plane of an odd size) weighs
// that sample by the share of it inside.
bool MakeAxis(int32_t inSize, int32_t outSize, double scale, double extent, AxisWeights *pAxis) {
    const double filterScale = std::max(scale, 1.0);
    const double support = kLobes * filterScale;
    // inSize and outSize are at most 65535 and scale at most inSize, so
    // support is too, and the window below is at most 2 * 65535 * 3 + 2
    // pixels before clipping.
    const size_t window = size_t(std::ceil(support)) * 2 + 2;
    const size_t stride = std::min(window, size_t(inSize));
    size_t total = 0;
    if (!CheckedMul(stride, size_t(outSize), &total))
        return false;
    pAxis->first.resize(size_t(outSize));
    pAxis->count.resize(size_t(outSize));
    pAxis->weights.assign(total, 0);
    pAxis->stride = stride;

    std::vector<double> exact(window);
    for (int32_t i = 0; i < outSize; ++i) {
        const double centre = (i + 0.5) * scale;
        const int32_t lo = std::max(int32_t(std::floor(centre - support + 0.5)), int32_t(0));
        const int32_t hi = std::min(int32_t(std::floor(centre + support + 0.5)), inSize);
        int32_t n = std::max(hi - lo, int32_t(1));
        n = std::min(n, int32_t(stride));
        double sum = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            exact[size_t(k)] = Lanczos3((lo + k - centre + 0.5) / filterScale);
            const double inside = extent - double(lo + k);
            if (inside < 1.0)
                exact[size_t(k)] *= std::max(inside, 0.0);
            sum += exact[size_t(k)];
        }
        int16_t *pW = &pAxis->weights[size_t(i) * stride];
        int32_t fixedSum = 0, largest = 0;
        for (int32_t k = 0; k < n; ++k) {
            const double w = sum != 0.0 ? exact[size_t(k)] / sum : (k == 0 ? 1.0 : 0.0);
            pW[k] = static_cast<int16_t>(std::lround(w * (1 << kWeightBits)));
            fixedSum += pW[k];
            if (pW[k] > pW[largest])
                largest = k;
        }
        // Rounding may leave the sum a few units off one: the largest weight
        // takes the difference, where it changes the shape least.
        pW[largest] = static_cast<int16_t>(pW[largest] + ((1 << kWeightBits) - fixedSum));
        // Zero weights at either end cost time and add nothing.
        int32_t begin = 0, end = n;
        while (begin < end - 1 && pW[begin] == 0)
            ++begin;
        while (end > begin + 1 && pW[end - 1] == 0)
            --end;
        if (begin > 0)
            std::memmove(pW, pW + begin, size_t(end - begin) * sizeof(int16_t));
        pAxis->first[size_t(i)] = lo + begin;
        pAxis->count[size_t(i)] = end - begin;
    }
    return true;
}

// The weights of the last axes the calling thread filtered, so that a batch
// of pictures of one size works them out once: two sines a tap are a fifth
// of the filter's time on a picture of a few megapixels. Bounded in bytes;
// the oldest go first.
class AxisCache {
public:
    std::shared_ptr<const AxisWeights> Find(int32_t inSize, int32_t outSize, double scale, double extent) {
        for (Entry &e : m_Entries)
            if (e.inSize == inSize && e.outSize == outSize && e.scale == scale && e.extent == extent) {
                e.lastUse = ++m_Clock;
                return e.pWeights;
            }
        return nullptr;
    }

    void Keep(int32_t inSize, int32_t outSize, double scale, double extent,
              std::shared_ptr<const AxisWeights> pWeights) {
        const size_t bytes = BytesOf(*pWeights);
        if (bytes > kBudget)
            return;
        while (!m_Entries.empty() && (m_Bytes + bytes > kBudget || m_Entries.size() >= kEntries)) {
            auto oldest = std::min_element(m_Entries.begin(), m_Entries.end(),
                                           [](const Entry &a, const Entry &b) { return a.lastUse < b.lastUse; });
            m_Bytes -= BytesOf(*oldest->pWeights);
            m_Entries.erase(oldest);
        }
        m_Entries.push_back(Entry{inSize, outSize, scale, extent, ++m_Clock, std::move(pWeights)});
        m_Bytes += bytes;
    }

private:
    static constexpr size_t kBudget = size_t(2) << 20;
    static constexpr size_t kEntries = 16;
    struct Entry {
        int32_t inSize;
        int32_t outSize;
        double scale;
        double extent;
        uint64_t lastUse;
        std::shared_ptr<const AxisWeights> pWeights;
    };
    static size_t BytesOf(const AxisWeights &w) {
        return w.weights.size() * sizeof(int16_t) + (w.first.size() + w.count.size()) * sizeof(int32_t);
    }
    std::vector<Entry> m_Entries;
    size_t m_Bytes = 0;
    uint64_t m_Clock = 0;
};

PerThread<AxisCache> g_axes;

// MakeAxis through the calling thread's cache; null when the sizes are
// refused.
std::shared_ptr<const AxisWeights> AxisFor(int32_t inSize, int32_t outSize, double scale, double extent) {
    AxisCache *pCache = g_axes.Get();
    if (pCache)
        if (std::shared_ptr<const AxisWeights> pFound = pCache->Find(inSize, outSize, scale, extent))
            return pFound;
    auto pMade = std::make_shared<AxisWeights>();
    if (!MakeAxis(inSize, outSize, scale, extent, pMade.get()))
        return nullptr;
    if (pCache)
        pCache->Keep(inSize, outSize, scale, extent, pMade);
    return pMade;
}

// A picture as rows of channel values, for the passes to read and write.
template <typename T>
struct Plane {
    int32_t width = 0;   // pixels per row
    int32_t height = 0;  // rows
    int channels = 0;
    std::vector<T *> rows;
};

// The row kernel: acc += the weighted sum of four rows over n values. The
// plain loop is the reference; with AVX2, sixteen values of two rows at a
// time go through one multiply-add of 16-bit pairs into 32-bit sums
// (vpmaddwd), which is where nearly all the time of a resize goes.
template <typename In>
void AddFourRowsPlain(int32_t *acc, const In *const *rows, const int16_t *w, size_t from, size_t n) {
    const In *a = rows[0], *b = rows[1], *c = rows[2], *d = rows[3];
    for (size_t j = from; j < n; ++j)
        acc[j] += int32_t(w[0]) * a[j] + int32_t(w[1]) * b[j] + int32_t(w[2]) * c[j] + int32_t(w[3]) * d[j];
}

#if RASTREL_HAVE_X86
__attribute__((target("avx2"))) inline __m256i Load16(const uint8_t *p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

__attribute__((target("avx2"))) inline __m256i Load16(const int16_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// The products of rows x and y with the weight pair wxy, in the order of
// the values: unpacking pairs works within each 128-bit half, so the two
// halves are put back in order after the multiply-add.
template <typename In>
__attribute__((target("avx2"))) void AddFourRowsAvx2(int32_t *acc, const In *const *rows, const int16_t *w,
                                                     size_t n) {
    const __m256i w01 = _mm256_set1_epi32(int32_t(uint16_t(w[0])) | int32_t(uint32_t(uint16_t(w[1])) << 16));
    const __m256i w23 = _mm256_set1_epi32(int32_t(uint16_t(w[2])) | int32_t(uint32_t(uint16_t(w[3])) << 16));
    const In *a = rows[0], *b = rows[1], *c = rows[2], *d = rows[3];
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i va = Load16(a + j), vb = Load16(b + j), vc = Load16(c + j), vd = Load16(d + j);
        const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), w01),
                                            _mm256_madd_epi16(_mm256_unpacklo_epi16(vc, vd), w23));
        const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), w01),
                                            _mm256_madd_epi16(_mm256_unpackhi_epi16(vc, vd), w23));
        __m256i *pAcc = reinterpret_cast<__m256i *>(acc + j);
        _mm256_storeu_si256(pAcc, _mm256_add_epi32(_mm256_loadu_si256(pAcc), _mm256_permute2x128_si256(lo, hi, 0x20)));
        _mm256_storeu_si256(pAcc + 1,
                            _mm256_add_epi32(_mm256_loadu_si256(pAcc + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
    }
    AddFourRowsPlain(acc, rows, w, j, n);
}

#endif

template <typename In>
void AddRows(int32_t *acc, const In *const *rows, const int16_t *w, size_t n) {
#if RASTREL_HAVE_X86
    if (HaveAvx2()) {
        AddFourRowsAvx2(acc, rows, w, n);
        return;
    }
#endif
    AddFourRowsPlain(acc, rows, w, 0, n);
}

// The first pass keeps six fraction bits in 16 bits, unclipped; the second
// rounds to a level in 0..255.
inline void Finish(int32_t acc, int shift, int16_t *pOut) {
    const int32_t v = (acc + (1 << (shift - 1))) >> shift;
    *pOut = int16_t(std::min(std::max(v, int32_t(INT16_MIN)), int32_t(INT16_MAX)));
}

inline void Finish(int32_t acc, int shift, uint8_t *pOut) {
    const int32_t v = (acc + (1 << (shift - 1))) >> shift;
    *pOut = uint8_t(std::min(std::max(v, int32_t(0)), int32_t(255)));
}

#if RASTREL_HAVE_X86
// Eight rounded sums saturated to 16 bits, which is the clamp of Finish;
// for levels, saturated again to 0..255.
inline __m128i Rounded(const int32_t *acc, __m128i half, __m128i shift) {
    const __m128i lo = _mm_sra_epi32(_mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(acc)), half), shift);
    const __m128i hi = _mm_sra_epi32(_mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(acc + 4)), half), shift);
    return _mm_packs_epi32(lo, hi);
}
inline void StoreRounded(__m128i v, int16_t *pOut) { _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut), v); }
inline void StoreRounded(__m128i v, uint8_t *pOut) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(pOut), _mm_packus_epi16(v, v));
}
#endif

// Rows of sums rounded into values.
template <typename Out>
void FinishRow(const int32_t *acc, Out *pOut, int shift, size_t n) {
    size_t j = 0;
#if RASTREL_HAVE_X86
    const __m128i half = _mm_set1_epi32(1 << (shift - 1)), by = _mm_cvtsi32_si128(shift);
    for (; j + 8 <= n; j += 8)
        StoreRounded(Rounded(acc + j, half, by), pOut + j);
#endif
    for (; j < n; ++j)
        Finish(acc[j], shift, pOut + j);
}

#if RASTREL_HAVE_X86
__attribute__((target("avx2"))) inline void StoreWords(int16_t *pOut, __m256i words) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(pOut), words);
}
__attribute__((target("avx2"))) inline void StoreWords(uint8_t *pOut, __m256i words) {
    // Packing works within each half: the first quarter of each holds them.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut), _mm256_castsi256_si128(bytes));
}

// One output row of a pass, sixteen values at a time, each run's sum over
// all n rows kept in registers (two rows a multiply-add of 16-bit pairs)
// and rounded at once: the sums of AddRows and FinishRow, so their values,
// without the row of sums in memory. Returns how many values it did.
template <typename In, typename Out>
__attribute__((target("avx2"))) size_t SumRowsAvx2(const In *const *rows, const int16_t *w, int32_t n, size_t values,
                                                   Out *pOut, int shift) {
    const __m256i half = _mm256_set1_epi32(1 << (shift - 1)), zero = _mm256_setzero_si256();
    const __m128i by = _mm_cvtsi32_si128(shift);
    size_t j = 0;
    // Thirty-two values at a time where the row has them: each pair of rows
    // and its weights loaded once for twice the sums.
    for (; j + 32 <= values; j += 32) {
        __m256i lo0 = zero, hi0 = zero, lo1 = zero, hi1 = zero;
        int32_t k = 0;
        for (; k + 1 < n; k += 2) {
            int32_t pair;
            std::memcpy(&pair, w + k, sizeof pair);
            const __m256i weights = _mm256_set1_epi32(pair);
            const In *a = rows[k] + j, *b = rows[k + 1] + j;
            const __m256i a0 = Load16(a), b0 = Load16(b), a1 = Load16(a + 16), b1 = Load16(b + 16);
            lo0 = _mm256_add_epi32(lo0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), weights));
            hi0 = _mm256_add_epi32(hi0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), weights));
            lo1 = _mm256_add_epi32(lo1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), weights));
            hi1 = _mm256_add_epi32(hi1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), weights));
        }
        if (k < n) {
            const __m256i weights = _mm256_set1_epi32(int32_t(uint16_t(w[k])));
            const __m256i a0 = Load16(rows[k] + j), a1 = Load16(rows[k] + j + 16);
            lo0 = _mm256_add_epi32(lo0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, zero), weights));
            hi0 = _mm256_add_epi32(hi0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, zero), weights));
            lo1 = _mm256_add_epi32(lo1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, zero), weights));
            hi1 = _mm256_add_epi32(hi1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, zero), weights));
        }
        lo0 = _mm256_sra_epi32(_mm256_add_epi32(lo0, half), by);
        hi0 = _mm256_sra_epi32(_mm256_add_epi32(hi0, half), by);
        lo1 = _mm256_sra_epi32(_mm256_add_epi32(lo1, half), by);
        hi1 = _mm256_sra_epi32(_mm256_add_epi32(hi1, half), by);
        StoreWords(pOut + j, _mm256_packs_epi32(lo0, hi0));
        StoreWords(pOut + j + 16, _mm256_packs_epi32(lo1, hi1));
    }
    for (; j + 16 <= values; j += 16) {
        __m256i lo = zero, hi = zero;
        int32_t k = 0;
        for (; k + 1 < n; k += 2) {
            int32_t pair;  // w[k] in the low half, w[k + 1] in the high one
            std::memcpy(&pair, w + k, sizeof pair);
            const __m256i weights = _mm256_set1_epi32(pair);
            const __m256i a = Load16(rows[k] + j), b = Load16(rows[k + 1] + j);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights));
        }
        if (k < n) {
            const __m256i weights = _mm256_set1_epi32(int32_t(uint16_t(w[k])));
            const __m256i a = Load16(rows[k] + j);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, zero), weights));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, zero), weights));
        }
        lo = _mm256_sra_epi32(_mm256_add_epi32(lo, half), by);
        hi = _mm256_sra_epi32(_mm256_add_epi32(hi, half), by);
        // In order: each half packs its four of lo, then its four of hi.
        StoreWords(pOut + j, _mm256_packs_epi32(lo, hi));
    }
    return j;
}
#endif

// Rows y0.. of a pass, count of them staged one after the other, stored
// as columns y0.. of out: each pixel of out receives count pixels in a run,
// so the turn about the diagonal writes whole cache lines.
template <typename Out, int C>
void StoreColumns(const Out *pStaged, size_t values, int32_t count, Plane<Out> &out, int32_t y0, int32_t pixels) {
    // In tiles of 64 pixels: the staged rows are read in runs and the 64
    // destination runs stay in the cache while all count rows reach them.
    constexpr int32_t kTile = 64;
    for (int32_t p0 = 0; p0 < pixels; p0 += kTile) {
        const int32_t p1 = std::min(pixels, p0 + kTile);
        for (int32_t g = 0; g < count; ++g) {
            const Out *pSrc = pStaged + size_t(g) * values + size_t(p0) * C;
            for (int32_t p = p0; p < p1; ++p, pSrc += C)
                std::memcpy(out.rows[size_t(p)] + size_t(y0 + g) * C, pSrc, C * sizeof(Out));
        }
    }
}

#if RASTREL_HAVE_X86
inline __m128i Load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i Load8(const uint8_t *p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}
inline void Store16(int16_t *p, __m128i first, __m128i second) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), first);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 8), second);
}
inline void Store16(uint8_t *p, __m128i first, __m128i second) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(first, second));  // values are 0..255
}

// StoreColumns for one channel and sixteen staged rows: eight pixels at a
// time, turned as two 8 x 8 tiles, each pixel's sixteen values in one
// store; the single values of the scalar loop cost a store each.
template <typename Out>
void StoreSixteenColumns(const Out *pStaged, size_t values, Plane<Out> &out, int32_t y0, int32_t pixels) {
    int32_t p0 = 0;
    for (; p0 + 8 <= pixels; p0 += 8) {
        __m128i first[8], second[8];
        for (int g = 0; g < 8; ++g) {
            first[g] = Load8(pStaged + size_t(g) * values + size_t(p0));
            second[g] = Load8(pStaged + size_t(g + 8) * values + size_t(p0));
        }
        Transpose8x8(first);
        Transpose8x8(second);
        for (int k = 0; k < 8; ++k)
            Store16(out.rows[size_t(p0 + k)] + y0, first[k], second[k]);
    }
    for (int32_t g = 0; g < 16; ++g)
        for (int32_t p = p0; p < pixels; ++p)
            out.rows[size_t(p)][y0 + g] = pStaged[size_t(g) * values + size_t(p)];

}
#endif

// One pass along the columns: each output row a weighted sum of whole
// input rows, so every multiply works on long runs of values. With turned,
// output row y goes to column y of out instead.
template <typename In, typename Out>
void PassDown(const Plane<In> &in, Plane<Out> &out, const AxisWeights &axis, int shift, bool turned,
              int32_t outRows) {
    constexpr int32_t kGroup = 16;
    const size_t values = size_t(in.width) * size_t(in.channels);
    std::vector<int32_t> acc(HaveAvx2() ? 0 : values);
    std::vector<Out> staged(turned ? values * kGroup : 0);
    int32_t y0 = 0;
    for (int32_t y = 0; y < outRows; ++y) {
        const int16_t *pW = &axis.weights[size_t(y) * axis.stride];
        const In *const *ppSrc = in.rows.data() + axis.first[size_t(y)];
        const int32_t n = axis.count[size_t(y)];
        Out *const pOut = turned ? staged.data() + size_t(y - y0) * values : out.rows[size_t(y)];
#if RASTREL_HAVE_X86
        if (HaveAvx2()) {
            // The values after the last run of sixteen, one by one.
            for (size_t j = SumRowsAvx2(ppSrc, pW, n, values, pOut, shift); j < values; ++j) {
                int32_t sum = 0;
                for (int32_t k = 0; k < n; ++k)
                    sum += int32_t(pW[k]) * ppSrc[k][j];
                Finish(sum, shift, pOut + j);
            }
        } else
#endif
        {
            std::fill(acc.begin(), acc.end(), 0);
            int32_t k = 0;
            for (; k + 3 < n; k += 4)
                AddRows(acc.data(), ppSrc + k, pW + k, values);
            if (k < n) {
                // The last one to three rows, the missing ones with weight 0.
                const In *tail[4] = {ppSrc[k], ppSrc[k], ppSrc[k], ppSrc[k]};
                int16_t tailWeights[4] = {0, 0, 0, 0};
                for (int32_t t = 0; k + t < n; ++t) {
                    tail[t] = ppSrc[k + t];
                    tailWeights[t] = pW[k + t];
                }
                AddRows(acc.data(), tail, tailWeights, values);
            }
            FinishRow(acc.data(), pOut, shift, values);
        }
        if (!turned)
            continue;
        if (y - y0 + 1 == kGroup || y + 1 == outRows) {
            switch (in.channels) {
            case 1:
#if RASTREL_HAVE_X86
                if (y - y0 + 1 == kGroup) {
                    StoreSixteenColumns<Out>(staged.data(), values, out, y0, in.width);
                    break;
                }
#endif
                StoreColumns<Out, 1>(staged.data(), values, y - y0 + 1, out, y0, in.width);
                break;
            case 3: StoreColumns<Out, 3>(staged.data(), values, y - y0 + 1, out, y0, in.width); break;
            default: StoreColumns<Out, 4>(staged.data(), values, y - y0 + 1, out, y0, in.width); break;
            }
            y0 = y + 1;
        }
    }
}

// out (in.height pixels wide, in.width rows) becomes in turned about its
// diagonal, pixel by pixel, in tiles that stay in the cache.
template <typename T, int C>
void TransposeWith(const Plane<T> &in, Plane<T> &out) {
    constexpr int32_t kTile = 32;
    for (int32_t y0 = 0; y0 < in.height; y0 += kTile) {
        const int32_t y1 = std::min(in.height, y0 + kTile);
        for (int32_t x0 = 0; x0 < in.width; x0 += kTile) {
            const int32_t x1 = std::min(in.width, x0 + kTile);
            for (int32_t x = x0; x < x1; ++x) {
                T *pDst = out.rows[size_t(x)];
                for (int32_t y = y0; y < y1; ++y)
                    std::memcpy(pDst + size_t(y) * C, in.rows[size_t(y)] + size_t(x) * C, C * sizeof(T));
            }
        }
    }
}

template <typename T>
void Transpose(const Plane<T> &in, Plane<T> &out) {
    switch (in.channels) {
    case 1: TransposeWith<T, 1>(in, out); break;
    case 3: TransposeWith<T, 3>(in, out); break;
    default: TransposeWith<T, 4>(in, out); break;
    }
}

// A picture of width x height pixels owned by a vector.
template <typename T>
struct Buffer {
    std::unique_ptr<T[]> values;  // every value is written before it is read
    Plane<T> plane;

    bool Make(int32_t width, int32_t height, int channels) {
        size_t rowValues = 0, total = 0;
        if (!CheckedMul(size_t(width), size_t(channels), &rowValues) ||
            !CheckedMul(rowValues, size_t(height), &total) || total > kMaxPixelBytes)
            return false;
        values.reset(new T[total]);
        plane.width = width;
        plane.height = height;
        plane.channels = channels;
        plane.rows.resize(size_t(height));
        for (int32_t y = 0; y < height; ++y)
            plane.rows[size_t(y)] = values.get() + size_t(y) * rowValues;
        return true;
    }
};

template <typename T, typename Image>
Plane<T> PlaneOf(Image &image, int channels) {
    Plane<T> plane;
    plane.width = image.Width();
    plane.height = image.Height();
    plane.channels = channels;
    plane.rows.resize(size_t(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y)
        plane.rows[size_t(y)] = const_cast<T *>(image.Row(y));
    return plane;
}

// in filtered by down, then across, into out. The pass along rows runs as
// a pass along columns of the picture turned about its diagonal, so both
// passes are the same vector code; each pass that needs the turn does it
// while it stores its rows.
// In: levels (uint8_t) or, for a plane that keeps fraction bits, values of
// the intermediate's kind (int16_t, kMidFractionBits of fraction), which
// the first pass sums to that kind again.
template <typename In>
bool Resample(const Plane<In> &in, Plane<uint8_t> &out, const AxisWeights &across, const AxisWeights &down) {
    const int c = in.channels;
    const int inFractionBits = std::is_same<In, int16_t>::value ? kMidFractionBits : 0;
    const int firstShift = kWeightBits + inFractionBits - kMidFractionBits;
    const int secondShift = kWeightBits + kMidFractionBits;
    // Down first leaves W x height values, across first width x H and needs
    // the source turned first; down goes first unless it leaves far more.
    const bool downFirst =
        uint64_t(in.width) * uint64_t(out.height) <= 4 * uint64_t(out.width) * uint64_t(in.height);
    if (downFirst) {
        Buffer<int16_t> turned;  // height pixels wide, W rows
        if (!turned.Make(out.height, in.width, c))
            return false;
        PassDown(in, turned.plane, down, firstShift, true, out.height);
        PassDown(turned.plane, out, across, secondShift, true, out.width);
    } else {
        Buffer<In> turnedIn;       // H pixels wide, W rows
        Buffer<int16_t> mid;       // width pixels wide, H rows
        if (!turnedIn.Make(in.height, in.width, c) || !mid.Make(out.width, in.height, c))
            return false;
        Transpose(in, turnedIn.plane);
        PassDown(turnedIn.plane, mid.plane, across, firstShift, true, out.width);
        PassDown(mid.plane, out, down, secondShift, false, out.height);
    }
    return true;
}

// One channel's rows, only read.
template <typename T>
Plane<T> RowsOf(const T *const *ppRows, int32_t width, int32_t height) {
    Plane<T> plane;
    plane.width = width;
    plane.height = height;
    plane.channels = 1;
    plane.rows.resize(size_t(height));
    for (int32_t y = 0; y < height; ++y)
        plane.rows[size_t(y)] = const_cast<T *>(ppRows[y]);
    return plane;
}

}  // namespace

void ReleaseThreadFilterWeights() { g_axes.Drop(); }

bool ResamplePlanes(const PlaneToFilter *pPlanes, int count, int32_t outWidth, int32_t outHeight) {
    if (outWidth <= 0 || outHeight <= 0)
        return false;
    try {
        for (int i = 0; i < count; ++i) {
            const PlaneToFilter &p = pPlanes[i];
            const double extentAcross = p.extentAcross > 0 ? p.extentAcross : p.width;
            const double extentDown = p.extentDown > 0 ? p.extentDown : p.height;
            if (p.width <= 0 || p.height <= 0 || !(p.scaleAcross > 0) || !(p.scaleDown > 0) ||
                p.scaleAcross > p.width || p.scaleDown > p.height || !(extentAcross > p.width - 1) ||
                extentAcross > p.width || !(extentDown > p.height - 1) || extentDown > p.height)
                return false;
            const std::shared_ptr<const AxisWeights> pAcross = AxisFor(p.width, outWidth, p.scaleAcross, extentAcross);
            const std::shared_ptr<const AxisWeights> pDown = AxisFor(p.height, outHeight, p.scaleDown, extentDown);
            if (!pAcross || !pDown)
                return false;
            Plane<uint8_t> out;
            out.width = outWidth;
            out.height = outHeight;
            out.channels = 1;
            out.rows.assign(p.ppOut, p.ppOut + outHeight);
            if (!(p.ppWords ? Resample(RowsOf(p.ppWords, p.width, p.height), out, *pAcross, *pDown)
                            : Resample(RowsOf(p.ppRows, p.width, p.height), out, *pAcross, *pDown)))
                return false;
        }
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool KitImage::ResizeSmooth(int32_t width, int32_t height) {
    if (IsEmpty() || width <= 0 || height <= 0)
        return false;
    if (width == Width() && height == Height())
        return true;

    bool greyIdentity = false;
    const bool grey = BitsPerPixel() == 8 && PaletteIsGrey(*this, &greyIdentity) && greyIdentity;
    const int outBpp = BitsPerPixel() == 32 ? 32 : (grey ? 8 : 24);
    if (!SizeAllowed(width, height, outBpp))
        return false;
    const int channels = outBpp / 8;

    try {
        // A picture of another layout is filtered as blue, green, red.
        KitImage converted;
        const KitImage *pSource = this;
        if (BitsPerPixel() != outBpp) {
            if (!converted.CreateToOverwrite(Width(), Height(), 24))
                return false;
            for (int32_t y = 0; y < Height(); ++y)
                RowToBgr(*this, y, converted.Row(y));
            pSource = &converted;
        }

        const std::shared_ptr<const AxisWeights> pAcross = AxisFor(Width(), width, double(Width()) / width, Width());
        const std::shared_ptr<const AxisWeights> pDown =
            AxisFor(Height(), height, double(Height()) / height, Height());
        if (!pAcross || !pDown)
            return false;

        DibDescription desc = MakeDibDescription();
        if (!desc)
            return false;
        desc->bmiHeader.biWidth = width;
        desc->bmiHeader.biHeight = height;
        desc->bmiHeader.biBitCount = static_cast<uint16_t>(outBpp);
        desc->bmiHeader.biCompression = BI_RGB;
        KitImage scaled;
        if (!scaled.CreateFromDib(desc.get()))
            return false;

        const Plane<uint8_t> in = PlaneOf<uint8_t>(*pSource, channels);
        Plane<uint8_t> out = PlaneOf<uint8_t>(scaled, channels);
        if (!Resample(in, out, *pAcross, *pDown))
            return false;
        Swap(scaled);
        return true;
    } catch (const std::bad_alloc &) {
        return false;  // built aside: the image is as it was
    }
}

bool KitImage::LoadSmooth(const char *path, int32_t width, int32_t height, int32_t *pSourceWidth,
                          int32_t *pSourceHeight) {
    if (!path || !pSourceWidth || !pSourceHeight || width <= 0 || height <= 0)
        return false;
    const bool jpeg = FormatCodeOf(path) == kFormatJpeg;
    if (jpeg) {
        KitImage filtered;
        if (LoadJpegSmooth(path, width, height, &filtered, pSourceWidth, pSourceHeight) == SmoothJpeg::Done) {
            // Filtered in the file's colour space, then turned into sRGB.
            if (m_bToSrgb && !TurnIntoSrgb(filtered, path))
                return false;
            Swap(filtered);
            m_pMetadata.reset();
            return true;
        }
        // Another kind of JPEG, or one this path could not finish: the load
        // gives its own answer, so both ways fail on the same files, and for
        // the same reason.
        ClearError();
    }
    int32_t sourceWidth = 0, sourceHeight = 0;
    KitImage loaded;
    loaded.SetLoadsToSrgb(m_bToSrgb);
    // The formats that decode at a reduced size (a JPEG, a WebP) are loaded
    // for the size, their stored size read from the header.
    if (jpeg || FormatCodeOf(path) == kFormatWebp) {
        // The stored size, which the reduced load does not show.
        if (!loaded.LoadForSize(path, width, height))
            return false;
        std::unique_ptr<FormatHandler> handler = NewReaderFor(path);
        LoadFacts facts;
        if (!handler || !handler->ReadLoadFacts(path, LoadUse::Stretch, 1, 1, &facts))
            return false;
        sourceWidth = int32_t(facts.width);
        sourceHeight = int32_t(facts.height);
    } else {
        if (!loaded.Load(path))
            return false;
        sourceWidth = loaded.Width();
        sourceHeight = loaded.Height();
    }
    if (!loaded.ResizeSmooth(width, height)) {
        if (!ErrorNoted())
            NoteOutOfMemory();  // the sizes were checked: memory is what is left
        return false;
    }
    *pSourceWidth = sourceWidth;
    *pSourceHeight = sourceHeight;
    Swap(loaded);
    m_pMetadata.reset();
    return true;
}

}  // namespace kit
