// The two halves of libjpeg-turbo's accurate integer inverse DCT (islow) in
// vector code, split so that the second half runs only for the rows a
// caller reads: the column pass turns one block of coefficients into eight
// rows of 16-bit values, the row pass turns any eight such rows (of one
// block or of several) into eight rows of samples.
//
// The arithmetic is that of the library's SSE2 and AVX2 versions, step for
// step, so that the samples are the same bytes for every input, hostile
// ones included: the dequantizing multiply and the sums in0 + in4,
// in0 - in4, in3 + in7 and in1 + in5 keep the low 16 bits; products and
// the other sums are exact 32-bit values; each pass rounds by adding half
// and shifting, then saturates to 16 bits; the samples saturate to -128..127
// before the centre is added. A block whose coefficients below the first
// row are all zero takes the library's short cut (the first row's
// dequantized values shifted left by two in 16 bits, down every column).
//
// Only the source files that compile the kernels for one instruction set
// include this header; everything here has internal linkage, so that no
// function compiled for AVX2 can stand in for another file's copy.
#ifndef RASTREL_JPEGIDCTKERNELS_H
#define RASTREL_JPEGIDCTKERNELS_H

#include <cstdint>

#include <immintrin.h>

#include <cstring>

#include "JpegPartialIdctState.h"
#include "SimdTranspose.h"

namespace kit {
namespace {

// The library's constants, FIX(x) with 13 fraction bits.
constexpr int kFix0298 = 2446, kFix0390 = 3196, kFix0541 = 4433, kFix0765 = 6270, kFix0899 = 7373,
              kFix1175 = 9633, kFix1501 = 12299, kFix1847 = 15137, kFix1961 = 16069,
              kFix2053 = 16819, kFix2562 = 20995, kFix3072 = 25172;
constexpr int kColumnShift = 13 - 2;      // CONST_BITS - PASS1_BITS
constexpr int kRowShift = 13 + 2 + 3;     // CONST_BITS + PASS1_BITS + 3

inline int32_t PairBits(int first, int second) {
    return int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16));
}
inline __m128i Pair(int first, int second) { return _mm_set1_epi32(PairBits(first, second)); }

// The arithmetic the kernels take from one register width: 128 bits
// (SSE2), or 256 as two independent 128-bit halves (AVX2).
struct Sse2Math : Sse2Lanes {
    static Vec Zero() { return _mm_setzero_si128(); }
    static Vec Set32(int32_t v) { return _mm_set1_epi32(v); }
    static Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec Madd(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    static Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec Sub32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
    template <int Shift>
    static Vec Srai32(Vec a) { return _mm_srai_epi32(a, Shift); }
    static Vec Packs32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
};

// Eight lanes of 16 bits a set (one set in SSE2, two side by side in
// AVX2), their 32-bit values in two registers: the first four and the last
// four of each set.
template <typename M>
struct SplitOps {
    using Vec = typename M::Vec;
    static Vec Add16(Vec a, Vec b) { return M::Add16(a, b); }
    static Vec Sub16(Vec a, Vec b) { return M::Sub16(a, b); }
    struct Wide {
        Vec lo, hi;
    };
    // a * first + b * second, lane by lane.
    static Wide Madd(Vec a, Vec b, int first, int second) {
        const Vec c = M::Set32(PairBits(first, second));
        return {M::Madd(M::Lo16(a, b), c), M::Madd(M::Hi16(a, b), c)};
    }
    // a << 13, sign extended.
    static Wide Scaled(Vec a) {
        const Vec zero = M::Zero();
        return {M::template Srai32<16 - 13>(M::Lo16(zero, a)), M::template Srai32<16 - 13>(M::Hi16(zero, a))};
    }
    static Wide Add(Wide a, Wide b) { return {M::Add32(a.lo, b.lo), M::Add32(a.hi, b.hi)}; }
    static Wide Sub(Wide a, Wide b) { return {M::Sub32(a.lo, b.lo), M::Sub32(a.hi, b.hi)}; }
    template <int Shift>
    static Vec Descale(Wide a) {
        const Vec half = M::Set32(1 << (Shift - 1));
        return M::Packs32(M::template Srai32<Shift>(M::Add32(a.lo, half)),
                          M::template Srai32<Shift>(M::Add32(a.hi, half)));
    }
};

using Sse2Ops = SplitOps<Sse2Math>;

#ifdef __AVX2__
// Eight 32-bit values in one AVX2 register.
struct Avx2Ops {
    using Vec = __m128i;
    static Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    using Wide = __m256i;
    static Wide Madd(__m128i a, __m128i b, int first, int second) {
        const __m256i pairs = _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
        return _mm256_madd_epi16(pairs, _mm256_broadcastsi128_si256(Pair(first, second)));
    }
    static Wide Scaled(__m128i a) { return _mm256_slli_epi32(_mm256_cvtepi16_epi32(a), 13); }
    static Wide Add(Wide a, Wide b) { return _mm256_add_epi32(a, b); }
    static Wide Sub(Wide a, Wide b) { return _mm256_sub_epi32(a, b); }
    template <int Shift>
    static __m128i Descale(Wide a) {
        const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(1 << (Shift - 1))), Shift);
        // Packing works within each half: keep the first quarter of each.
        return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08));
    }
};

struct Avx2Math : Avx2Lanes {
    static Vec Zero() { return _mm256_setzero_si256(); }
    static Vec Set32(int32_t v) { return _mm256_set1_epi32(v); }
    static Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    static Vec Madd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    static Vec Add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    static Vec Sub32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
    template <int Shift>
    static Vec Srai32(Vec a) { return _mm256_srai_epi32(a, Shift); }
    static Vec Packs32(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
};

// Sixteen 16-bit lanes: two independent sets of eight side by side (two
// blocks, or two groups of eight rows), so that every step is Sse2Ops's on
// both at once.
using Avx2PairOps = SplitOps<Avx2Math>;
#endif

// One pass over eight vectors of eight lanes: in[k] holds frequency k of
// eight independent lines; out(k, samples) receives their sample k, for
// the samples k whose bit is set in wanted (and maybe the other of its
// pair). The samples come in pairs (k and 7 - k) that share
// half of the work, so a caller that wants one or two of them saves the
// rest.
template <typename Ops, int Shift, typename Sink>
__attribute__((always_inline)) inline void Butterfly(const typename Ops::Vec *in, unsigned wanted, Sink &&out) {
    using Vec = typename Ops::Vec;
    using Wide = typename Ops::Wide;
    const bool pair07 = (wanted & 0x81) != 0, pair16 = (wanted & 0x42) != 0;
    const bool pair25 = (wanted & 0x24) != 0, pair34 = (wanted & 0x18) != 0;
    // Even part: tmp10 and tmp13 from in0 + in4, tmp11 and tmp12 from
    // in0 - in4.
    Wide tmp10{}, tmp11{}, tmp12{}, tmp13{};
    if (pair07 || pair34) {
        const Wide tmp0 = Ops::Scaled(Ops::Add16(in[0], in[4]));
        const Wide tmp3 = Ops::Madd(in[2], in[6], kFix0541 + kFix0765, kFix0541);
        tmp10 = Ops::Add(tmp0, tmp3);
        tmp13 = Ops::Sub(tmp0, tmp3);
    }
    if (pair16 || pair25) {
        const Wide tmp1 = Ops::Scaled(Ops::Sub16(in[0], in[4]));
        const Wide tmp2 = Ops::Madd(in[2], in[6], kFix0541, kFix0541 - kFix1847);
        tmp11 = Ops::Add(tmp1, tmp2);
        tmp12 = Ops::Sub(tmp1, tmp2);
    }
    // Odd part.
    const Vec z3 = Ops::Add16(in[3], in[7]);
    const Vec z4 = Ops::Add16(in[1], in[5]);
    if (pair07) {
        const Wide z4w = Ops::Madd(z3, z4, kFix1175, kFix1175 - kFix0390);
        const Wide odd3 = Ops::Add(Ops::Madd(in[7], in[1], -kFix0899, kFix1501 - kFix0899), z4w);
        out(0, Ops::template Descale<Shift>(Ops::Add(tmp10, odd3)));
        out(7, Ops::template Descale<Shift>(Ops::Sub(tmp10, odd3)));
    }
    if (pair16) {
        const Wide z3w = Ops::Madd(z3, z4, kFix1175 - kFix1961, kFix1175);
        const Wide odd2 = Ops::Add(Ops::Madd(in[5], in[3], -kFix2562, kFix3072 - kFix2562), z3w);
        out(1, Ops::template Descale<Shift>(Ops::Add(tmp11, odd2)));
        out(6, Ops::template Descale<Shift>(Ops::Sub(tmp11, odd2)));
    }
    if (pair25) {
        const Wide z4w = Ops::Madd(z3, z4, kFix1175, kFix1175 - kFix0390);
        const Wide odd1 = Ops::Add(Ops::Madd(in[5], in[3], kFix2053 - kFix2562, -kFix2562), z4w);
        out(2, Ops::template Descale<Shift>(Ops::Add(tmp12, odd1)));
        out(5, Ops::template Descale<Shift>(Ops::Sub(tmp12, odd1)));
    }
    if (pair34) {
        const Wide z3w = Ops::Madd(z3, z4, kFix1175 - kFix1961, kFix1175);
        const Wide odd0 = Ops::Add(Ops::Madd(in[7], in[1], kFix0298 - kFix0899, -kFix0899), z3w);
        out(3, Ops::template Descale<Shift>(Ops::Add(tmp13, odd0)));
        out(4, Ops::template Descale<Shift>(Ops::Sub(tmp13, odd0)));
    }
}

// Where row r of a block goes among the wanted rows (place[r]), -1 when it
// is not wanted.
inline void PlaceRows(unsigned wanted, int8_t *place) {
    for (int r = 0, n = 0; r < 8; ++r) {
        const bool here = ((wanted >> r) & 1) != 0;
        place[r] = int8_t(here ? n : -1);
        n += here ? 1 : 0;
    }
}

// The rows of one block whose bits are set in wanted (not zero), in order,
// into pOut[0], pOut[1], ... (place: PlaceRows of wanted); or, for a block
// of one flat colour (only its first coefficient set), its sample, with
// nothing stored (IdctKernels).
template <typename Ops>
__attribute__((always_inline)) inline int ColumnPass(const int16_t *pCoefficients, const int16_t *pQuant, unsigned wanted,
                                                     const int8_t *place, int16_t (*pOut)[8]) {
    const __m128i *pIn = reinterpret_cast<const __m128i *>(pCoefficients);
    const __m128i *pQ = reinterpret_cast<const __m128i *>(pQuant);
    __m128i any = _mm_setzero_si128();
    for (int r = 1; r < 8; ++r)
        any = _mm_or_si128(any, _mm_loadu_si128(pIn + r));
    const __m128i zero = _mm_setzero_si128();
    auto store = [pOut, place](int r, __m128i row) {
        if (place[r] >= 0)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut[place[r]]), row);
    };
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) == 0xFFFF) {
        const __m128i first = _mm_loadu_si128(pIn);
        const __m128i row = _mm_slli_epi16(_mm_mullo_epi16(first, _mm_loadu_si128(pQ)), 2);
        // The short cut's rows are all the same; with the first row's other
        // coefficients zero too, the row pass gives every sample the
        // rounded DC term: ((w << 13) + (1 << 17)) >> 18, saturated.
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(first, zero)) | 3) == 0xFFFF) {
            const int w = int16_t(_mm_cvtsi128_si32(row));
            const int v = (w * 8192 + (1 << (kRowShift - 1))) >> kRowShift;
            return (v < -128 ? -128 : (v > 127 ? 127 : v)) + 128;
        }
        for (int r = 0; r < 8; ++r)
            store(r, row);
        return -1;
    }
    __m128i in[8];
    for (int r = 0; r < 8; ++r)
        in[r] = _mm_mullo_epi16(_mm_loadu_si128(pIn + r), _mm_loadu_si128(pQ + r));
    Butterfly<Ops, kColumnShift>(in, wanted, store);
    return -1;
}

// IdctKernels::columns.
template <typename Ops>
int ColumnsOf(const int16_t *pCoefficients, const int16_t *pQuant, unsigned wanted, int16_t (*pOut)[8]) {
    int8_t place[8];
    PlaceRows(wanted, place);
    return ColumnPass<Ops>(pCoefficients, pQuant, wanted, place, pOut);
}

template <typename Ops>
inline void RowPass(const int16_t (*pRows)[8], uint8_t *const *ppOut, int count) {
    __m128i rows[8], out[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pRows[i]));
    Transpose8x8(rows);
    Butterfly<Ops, kRowShift>(rows, 0xFF, [&out](int r, __m128i v) { out[r] = v; });
    Transpose8x8(out);
    const __m128i centre = _mm_set1_epi8(char(0x80));
    for (int i = 0; i < count; i += 2) {
        const __m128i bytes = _mm_add_epi8(_mm_packs_epi16(out[i], out[i + 1]), centre);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(ppOut[i]), bytes);
        if (i + 1 < count)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(ppOut[i + 1]), _mm_unpackhi_epi64(bytes, bytes));
    }
}

// Runs the row pass on the first eight pending rows (all of them, with
// all), keeping the rest.
template <typename Ops>
inline void FlushRows(PendingIdctRows &p, bool all) {
    while (p.count >= 8 || (all && p.count > 0)) {
        const int count = p.count < 8 ? p.count : 8;
        RowPass<Ops>(p.values, p.pOut, count);
        p.count -= count;
        // The rest (fewer than eight) to the front: all eight slots, a
        // fixed copy the compiler keeps in registers.
        std::memcpy(p.values, p.values + 8, 8 * sizeof p.values[0]);
        std::memcpy(p.pOut, p.pOut + 8, 8 * sizeof p.pOut[0]);
    }
}

template <typename Ops>
void FinishRow(PartialIdct &state) {
    FlushRows<Ops>(state.pending, true);
}

// The rows a block row reads: their numbers, and where each goes.
struct RowsRead {
    int rows[8];
    int count;
    int8_t place[8];
    explicit RowsRead(unsigned mask) : count(0) {
        for (int r = 0; r < 8; ++r)
            if ((mask >> r) & 1)
                rows[count++] = r;
        PlaceRows(mask, place);
    }
};

// One block of a run: its column pass, its rows queued (or its flat colour
// stored at once).
template <typename Ops>
__attribute__((always_inline)) inline void TransformBlock(const PartialIdctComponent &comp, unsigned mask,
                                                          const RowsRead &read, const JCOEF *pBlock,
                                                          JSAMPARRAY pOutput, JDIMENSION sample,
                                                          PendingIdctRows &pending) {
    const int flat = ColumnPass<Ops>(pBlock, comp.quant, mask, read.place, pending.values + pending.count);
    if (flat >= 0) {
        for (int k = 0; k < read.count; ++k)
            std::memset(pOutput[read.rows[k]] + sample, flat, DCTSIZE);
        return;
    }
    for (int k = 0; k < read.count; ++k)
        pending.pOut[pending.count + k] = pOutput[read.rows[k]] + sample;
    pending.count += read.count;
}

// A run of blocks of one block row of a component taken over.
template <typename Ops>
void TransformRun(PartialIdct &state, int component, JDIMENSION row, JDIMENSION column, JDIMENSION count,
                  const JBLOCK *pBlocks, JSAMPARRAY pOutput) {
    const PartialIdctComponent &comp = state.components[component];
    const unsigned mask = comp.reads.rowsRead[row];
    if (mask == 0)
        return;
    const RowsRead read(mask);
    const uint8_t *const pColumnsRead = comp.reads.columnsRead;
    PendingIdctRows &pending = state.pending;
    for (JDIMENSION i = 0; i < count; ++i) {
        const JDIMENSION blockColumn = column + i;
        if (!pColumnsRead[blockColumn])
            continue;
        TransformBlock<Ops>(comp, mask, read, pBlocks[i], pOutput, blockColumn * DCTSIZE, pending);
        if (pending.count >= 8)
            FlushRows<Ops>(pending, false);
    }
}

#ifdef __AVX2__
// The column pass's rows of up to sixteen blocks of a run, by block (slot)
// and by row read.
struct StagedRows {
    alignas(32) int16_t values[16][8][8];
};

// One block into its slot: its column pass, or for a block of one flat
// colour the row that the row pass turns into that colour everywhere
// ((32 v << 13) + (1 << 17)) >> 18 = v).
__attribute__((always_inline)) inline void StageBlock(const PartialIdctComponent &comp, unsigned mask,
                                                      const RowsRead &read, const JCOEF *pBlock,
                                                      int16_t (*pSlot)[8]) {
    const int flat = ColumnPass<Avx2Ops>(pBlock, comp.quant, mask, read.place, pSlot);
    if (flat >= 0) {
        const __m128i row = _mm_cvtsi32_si128((flat - 128) * 32);
        for (int k = 0; k < read.count; ++k)
            _mm_store_si128(reinterpret_cast<__m128i *>(pSlot[k]), row);
    }
}

// Two blocks into slots side by side, their column passes at once in the
// halves of the registers (Avx2PairOps); block by block where either has
// nothing below its first row (the library's short cut, or a flat colour).
__attribute__((always_inline)) inline void StagePair(const PartialIdctComponent &comp, unsigned mask,
                                                     const RowsRead &read, const JCOEF *pA, const JCOEF *pB,
                                                     int16_t (*pSlotA)[8], int16_t (*pSlotB)[8]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i belowFirst = _mm256_set_epi64x(-1, -1, 0, 0);  // rows 1 of the first 32 bytes
    auto below = [&](const JCOEF *p) {
        const __m256i *pRows = reinterpret_cast<const __m256i *>(p);
        const __m256i any = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(pRows), belowFirst), _mm256_loadu_si256(pRows + 1)),
            _mm256_or_si256(_mm256_loadu_si256(pRows + 2), _mm256_loadu_si256(pRows + 3)));
        return _mm256_movemask_epi8(_mm256_cmpeq_epi16(any, zero)) != -1;
    };
    if (!below(pA) || !below(pB)) {
        StageBlock(comp, mask, read, pA, pSlotA);
        StageBlock(comp, mask, read, pB, pSlotB);
        return;
    }
    __m256i in[8];
    for (int r = 0; r < 8; ++r)
        in[r] = _mm256_mullo_epi16(
            _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + 8 * r))),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + 8 * r)), 1),
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(comp.quant + 8 * r))));
    const int8_t *const place = read.place;
    Butterfly<Avx2PairOps, kColumnShift>(in, mask, [pSlotA, pSlotB, place](int r, __m256i v) {
        if (place[r] >= 0) {
            _mm_store_si128(reinterpret_cast<__m128i *>(pSlotA[place[r]]), _mm256_castsi256_si128(v));
            _mm_store_si128(reinterpret_cast<__m128i *>(pSlotB[place[r]]), _mm256_extracti128_si256(v, 1));
        }
    });
}

// Row k of the first count slots (at most eight) through the row pass,
// each block's eight samples stored at pRow + 8 * its column.
inline void RowPassStagedEight(const StagedRows &staged, int k, int count, const JDIMENSION *pColumns,
                               uint8_t *pRow) {
    __m128i rows[8], out[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = _mm_load_si128(reinterpret_cast<const __m128i *>(staged.values[i][k]));
    Transpose8x8(rows);
    Butterfly<Avx2Ops, kRowShift>(rows, 0xFF, [&out](int r, __m128i v) { out[r] = v; });
    Transpose8x8(out);
    const __m128i centre = _mm_set1_epi8(char(0x80));
    for (int i = 0; i < count; i += 2) {
        const __m128i bytes = _mm_add_epi8(_mm_packs_epi16(out[i], out[i + 1]), centre);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(pRow + size_t(pColumns[i]) * DCTSIZE), bytes);
        if (i + 1 < count)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(pRow + size_t(pColumns[i + 1]) * DCTSIZE),
                             _mm_unpackhi_epi64(bytes, bytes));
    }
}

// Row k of the first count slots (nine to sixteen) through the row pass,
// all at once (slots 0-7 in the low halves, 8-15 in the high), each
// block's eight samples stored at pRow + 8 * its column.
inline void RowPassStaged(const StagedRows &staged, int k, int count, const JDIMENSION *pColumns, uint8_t *pRow) {
    __m256i rows[8], out[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(staged.values[i][k]))),
            _mm_load_si128(reinterpret_cast<const __m128i *>(staged.values[8 + i][k])), 1);
    Transpose8x8Pair(rows);
    Butterfly<Avx2PairOps, kRowShift>(rows, 0xFF, [&out](int r, __m256i v) { out[r] = v; });
    Transpose8x8Pair(out);
    const __m256i centre = _mm256_set1_epi8(char(0x80));
    for (int i = 0; i < 8; i += 2) {
        const __m256i bytes = _mm256_add_epi8(_mm256_packs_epi16(out[i], out[i + 1]), centre);
        const __m128i first = _mm256_castsi256_si128(bytes), second = _mm256_extracti128_si256(bytes, 1);
        // Each half: slot i, then slot i + 1, of its eight.
        const int slot[4] = {i, i + 1, 8 + i, 9 + i};
        const __m128i values[4] = {first, _mm_unpackhi_epi64(first, first), second, _mm_unpackhi_epi64(second, second)};
        for (int j = 0; j < 4; ++j)
            if (slot[j] < count)
                _mm_storel_epi64(reinterpret_cast<__m128i *>(pRow + size_t(pColumns[slot[j]]) * DCTSIZE), values[j]);
    }
}

// TransformRun for AVX2: the blocks read, sixteen at a time, staged two
// at a time, then each row read through one row pass for all of them. No
// row waits past the run.
inline void TransformRunGroups(PartialIdct &state, int component, JDIMENSION row, JDIMENSION column,
                               JDIMENSION count, const JBLOCK *pBlocks, JSAMPARRAY pOutput) {
    const PartialIdctComponent &comp = state.components[component];
    const unsigned mask = comp.reads.rowsRead[row];
    if (mask == 0)
        return;
    const RowsRead read(mask);
    const uint8_t *const pColumnsRead = comp.reads.columnsRead;
    StagedRows staged;
    JDIMENSION columns[16];
    const JCOEF *blocks[16];
    int held = 0;
    auto finish = [&] {
        // The slots up to the row pass's eight or sixteen hold nothing of
        // this group: zeros, so that it reads nothing unset.
        const int passed = held <= 8 ? 8 : 16;
        for (int slot = held; slot < passed; ++slot)
            for (int k = 0; k < read.count; ++k)
                _mm_store_si128(reinterpret_cast<__m128i *>(staged.values[slot][k]), _mm_setzero_si128());
        for (int k = 0; k < read.count; ++k) {
            if (passed == 8)
                RowPassStagedEight(staged, k, held, columns, pOutput[read.rows[k]]);
            else
                RowPassStaged(staged, k, held, columns, pOutput[read.rows[k]]);
        }
        held = 0;
    };
    for (JDIMENSION i = 0; i < count; ++i) {
        if (!pColumnsRead[column + i])
            continue;
        columns[held] = column + i;
        blocks[held] = pBlocks[i];
        if (++held % 2 == 0)
            StagePair(comp, mask, read, blocks[held - 2], blocks[held - 1], staged.values[held - 2],
                      staged.values[held - 1]);
        if (held == 16)
            finish();
    }
    if (held % 2 != 0)
        StageBlock(comp, mask, read, blocks[held - 1], staged.values[held - 1]);
    if (held > 0)
        finish();
}

inline void FinishRowGroups(PartialIdct &) {}
#endif

template <typename Ops>
const IdctKernels *KernelsOf() {
    static const IdctKernels kernels = {ColumnsOf<Ops>, RowPass<Ops>, TransformRun<Ops>, FinishRow<Ops>};
    return &kernels;
}

}  // namespace
}  // namespace kit

#endif
