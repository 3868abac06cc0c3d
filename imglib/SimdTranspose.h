// An 8 x 8 tile of 16-bit values turned about its diagonal in vector
// registers, for the smooth filter's turned stores and the inverse DCT's
// passes: one tile in an SSE2 register set, or two at once in the halves of
// AVX2 registers. Internal linkage: it is compiled into files built for
// different instruction sets, and no copy may stand in for another.
#ifndef RASTREL_SIMDTRANSPOSE_H
#define RASTREL_SIMDTRANSPOSE_H

#include <emmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace kit {
namespace {

// The interleaving steps of a register of 16-bit lanes: 128 bits, or each
// 128-bit half of 256 on its own.
struct Sse2Lanes {
    using Vec = __m128i;
    static Vec Lo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    static Vec Hi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    static Vec Lo32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
    static Vec Hi32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
    static Vec Lo64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
    static Vec Hi64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }
};

#ifdef __AVX2__
struct Avx2Lanes {
    using Vec = __m256i;
    static Vec Lo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    static Vec Hi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    static Vec Lo32(Vec a, Vec b) { return _mm256_unpacklo_epi32(a, b); }
    static Vec Hi32(Vec a, Vec b) { return _mm256_unpackhi_epi32(a, b); }
    static Vec Lo64(Vec a, Vec b) { return _mm256_unpacklo_epi64(a, b); }
    static Vec Hi64(Vec a, Vec b) { return _mm256_unpackhi_epi64(a, b); }
};
#endif

// v[0..7], eight rows of eight values (in each half), become the tile's
// columns.
template <typename L>
inline void Transpose8x8Of(typename L::Vec *v) {
    using Vec = typename L::Vec;
    const Vec a0 = L::Lo16(v[0], v[1]), a1 = L::Hi16(v[0], v[1]);
    const Vec a2 = L::Lo16(v[2], v[3]), a3 = L::Hi16(v[2], v[3]);
    const Vec a4 = L::Lo16(v[4], v[5]), a5 = L::Hi16(v[4], v[5]);
    const Vec a6 = L::Lo16(v[6], v[7]), a7 = L::Hi16(v[6], v[7]);
    const Vec b0 = L::Lo32(a0, a2), b1 = L::Hi32(a0, a2);
    const Vec b2 = L::Lo32(a1, a3), b3 = L::Hi32(a1, a3);
    const Vec b4 = L::Lo32(a4, a6), b5 = L::Hi32(a4, a6);
    const Vec b6 = L::Lo32(a5, a7), b7 = L::Hi32(a5, a7);
    v[0] = L::Lo64(b0, b4);
    v[1] = L::Hi64(b0, b4);
    v[2] = L::Lo64(b1, b5);
    v[3] = L::Hi64(b1, b5);
    v[4] = L::Lo64(b2, b6);
    v[5] = L::Hi64(b2, b6);
    v[6] = L::Lo64(b3, b7);
    v[7] = L::Hi64(b3, b7);
}

inline void Transpose8x8(__m128i *v) { Transpose8x8Of<Sse2Lanes>(v); }

#ifdef __AVX2__
// Two tiles at once, one in each half of the registers.
inline void Transpose8x8Pair(__m256i *v) { Transpose8x8Of<Avx2Lanes>(v); }
#endif

}  // namespace
}  // namespace kit

#endif
