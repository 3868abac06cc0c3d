#include "JpegColour.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "CpuFeatures.h"

namespace kit {

namespace {

// The library's tables, built once.
struct YccTables {
    int crToRed[256];
    int cbToBlue[256];
    int32_t crToGreen[256];
    int32_t cbToGreen[256];

    YccTables() {
        constexpr int kScaleBits = 16;
        constexpr int32_t kHalf = int32_t(1) << (kScaleBits - 1);
        auto fix = [](double v) { return static_cast<int32_t>(v * (1L << kScaleBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            crToRed[i] = static_cast<int>((fix(1.40200) * x + kHalf) >> kScaleBits);
            cbToBlue[i] = static_cast<int>((fix(1.77200) * x + kHalf) >> kScaleBits);
            crToGreen[i] = -fix(0.71414) * x;
            cbToGreen[i] = -fix(0.34414) * x + kHalf;
        }
    }
};

const YccTables &Ycc() {
    static const YccTables tables;
    return tables;
}

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels at a time, the tables' arithmetic in 32-bit lanes: each
// entry is (FIX(k) * (c - 128) + half) >> 16, and green's two terms are
// summed before the shift, as the tables sum them. The twelve bytes of each
// half are stored 16 at a time, so the loop stops while four bytes beyond
// its pixels are still the row's.
__attribute__((target("avx2"))) int32_t YccRowToBgrAvx2(const uint8_t *pY, const uint8_t *pCb, const uint8_t *pCr,
                                                        uint8_t *pBgr, int32_t count) {
    const __m256i centre = _mm256_set1_epi32(128), half = _mm256_set1_epi32(1 << 15);
    const __m256i toRed = _mm256_set1_epi32(91881), toBlue = _mm256_set1_epi32(116130);
    const __m256i crToGreen = _mm256_set1_epi32(-46802), cbToGreen = _mm256_set1_epi32(-22554);
    // Within each half: b0-3 g0-3 r0-3 r0-3 becomes b0 g0 r0 b1 g1 r1 ...
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,
                                           0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 10 <= count; x += 8, pBgr += 24) {
        const __m256i y = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pY + x)));
        const __m256i cb = _mm256_sub_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pCb + x))), centre);
        const __m256i cr = _mm256_sub_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pCr + x))), centre);
        const __m256i r = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cr, toRed), half), 16));
        const __m256i b = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cb, toBlue), half), 16));
        const __m256i g = _mm256_add_epi32(
            y, _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cb, cbToGreen), half),
                                                  _mm256_mullo_epi32(cr, crToGreen)),
                                 16));
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, r));
        const __m256i bgr = _mm256_shuffle_epi8(bytes, order);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pBgr), _mm256_castsi256_si128(bgr));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pBgr + 12), _mm256_extracti128_si256(bgr, 1));
    }
    return x;
}
#endif

}  // namespace

void YccRowToBgr(const uint8_t *pY, const uint8_t *pCb, const uint8_t *pCr, uint8_t *pBgr, int32_t count) {
    int32_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HaveAvx2())
        done = YccRowToBgrAvx2(pY, pCb, pCr, pBgr, count);
#endif
    YccRowToBgrPlain(pY + done, pCb + done, pCr + done, pBgr + size_t(done) * 3, count - done);
}

void YccRowToBgrPlain(const uint8_t *pY, const uint8_t *pCb, const uint8_t *pCr, uint8_t *pBgr, int32_t count) {
    const YccTables &t = Ycc();
    for (int32_t x = 0; x < count; ++x, pBgr += 3) {
        const int y = pY[x], cb = pCb[x], cr = pCr[x];
        pBgr[0] = Clamp(y + t.cbToBlue[cb]);
        pBgr[1] = Clamp(y + static_cast<int>((t.cbToGreen[cb] + t.crToGreen[cr]) >> 16));
        pBgr[2] = Clamp(y + t.crToRed[cr]);
    }
}

}  // namespace kit
