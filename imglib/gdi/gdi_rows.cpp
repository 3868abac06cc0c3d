// gdi_rows.cpp - DIB descriptions and row conversion into 32-bit surfaces.
#include "gdi_rows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GDI_HAVE_X86 1
#endif

// Pixels are built as 0xFFrrggbb words and copied out byte for byte, so only this byte order puts
// blue first and 0xFF fourth in memory. Run24Scalar also relies on it when it splices pixels out
// of whole words.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "surface pixels are stored as little-endian 32-bit words");

namespace gdi {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// memcpy rather than a pointer cast, since 24-bit rows put words at unaligned addresses.
inline void Store(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t Bgr(const uint8_t *p) {
    return kOpaque | uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// v of `bits` bits widened to 8 by repeating its bits, so that the largest
// value becomes 255 (5-bit 31 -> 255, 16 -> 132).
uint8_t Widen(uint32_t v, int bits) {
    // For 2-bit 2 this is 128, and the loop adds 32, 8 and 2 to give 170. bits must be 1 to 8:
    // with 0 the loop would never advance.
    uint32_t top = v << (8 - bits);
    uint32_t out = top;
    for (int filled = bits; filled < 8; filled += bits)
        out |= top >> filled;
    return uint8_t(out);
}

// Prepares each channel so that Masked needs one mask, one shift and one table lookup per pixel,
// whatever the mask's width.
void PrepareMasks(DibFormat &f) {
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = f.masks[c];
        // Clears what an earlier description may have left. A channel with an empty mask then
        // looks up entry 0 and comes out as 0; the skip below also keeps zero away from the
        // bit-count builtins, which are undefined for it.
        std::memset(f.levels[c], 0, sizeof f.levels[c]);
        f.shifts[c] = 0;
        if (m == 0)
            continue;
        const int low = __builtin_ctz(m);
        // For 0x7C00, low is 10 and span is 32 - 17 - 10 = 5.
        const int span = 32 - __builtin_clz(m) - low;  // lowest to highest set bit
        // A 10-bit mask 0x3FF00000 has low 20 and span 10, so its shift is 22 and its largest
        // value 1023 becomes 255, a valid table index.
        if (span > 8) {
            // Keep the top 8 bits of the channel.
            f.shifts[c] = low + span - 8;
            for (int v = 0; v < 256; ++v)
                f.levels[c][v] = uint8_t(v);
        } else {
            f.shifts[c] = low;
            for (uint32_t v = 0; v < (1u << span); ++v)
                f.levels[c][v] = Widen(v, span);
        }
    }
}

inline uint32_t Masked(const DibFormat &f, uint32_t v) {
    return kOpaque | uint32_t(f.levels[0][(v & f.masks[0]) >> f.shifts[0]]) << 16 |
           uint32_t(f.levels[1][(v & f.masks[1]) >> f.shifts[1]]) << 8 |
           uint32_t(f.levels[2][(v & f.masks[2]) >> f.shifts[2]]);
}

// Every kind but 24-bit runs: one pixel per column that col(i) names.
template <typename ColumnOf>
void Convert(const DibFormat &f, const uint8_t *row, ColumnOf col, int32_t n, uint8_t *out) {
    // The columns are not checked here: each col(i) must be a column of the row, and out must hold
    // 4 * n bytes.
    switch (f.kind) {
    case DibFormat::Kind::Indexed1:
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t c = uint32_t(col(i));
            // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 5.
            Store(out + 4 * size_t(i), f.palette[(row[c >> 3] >> (7 - (c & 7))) & 1]);
        }
        break;
    case DibFormat::Kind::Indexed4:
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t c = uint32_t(col(i));
            // Even columns are in the high half of the byte: column 5 is the low half of byte 2.
            Store(out + 4 * size_t(i), f.palette[(row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15]);
        }
        break;
    case DibFormat::Kind::Indexed8:
        for (int32_t i = 0; i < n; ++i)
            Store(out + 4 * size_t(i), f.palette[row[size_t(col(i))]]);
        break;
    case DibFormat::Kind::Masked16:
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t *p = row + 2 * size_t(col(i));
            Store(out + 4 * size_t(i), Masked(f, uint32_t(p[0]) | uint32_t(p[1]) << 8));
        }
        break;
    case DibFormat::Kind::Rgb24:
        for (int32_t i = 0; i < n; ++i)
            Store(out + 4 * size_t(i), Bgr(row + 3 * size_t(col(i))));
        break;
    case DibFormat::Kind::Rgb32:
        for (int32_t i = 0; i < n; ++i)
            Store(out + 4 * size_t(i), Load32(row + 4 * size_t(col(i))) | kOpaque);
        break;
    case DibFormat::Kind::Masked32:
        for (int32_t i = 0; i < n; ++i)
            Store(out + 4 * size_t(i), Masked(f, Load32(row + 4 * size_t(col(i)))));
        break;
    }
}

// 24 -> 32 bits, four pixels from three words; reads exactly 3 x n bytes.
void Run24Scalar(const uint8_t *src, int32_t n, uint8_t *out) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, src += 12, out += 16) {
        const uint32_t w0 = Load32(src), w1 = Load32(src + 4), w2 = Load32(src + 8);
        // The top byte of w0 is already the next pixel's blue; the OR overwrites it with 0xFF.
        Store(out, w0 | kOpaque);
        // Blue is the last byte of w0, green and red the first two of w1.
        Store(out + 4, (w0 >> 24) | (w1 << 8) | kOpaque);
        Store(out + 8, (w1 >> 16) | (w2 << 16) | kOpaque);
        Store(out + 12, (w2 >> 8) | kOpaque);
    }
    // At most three pixels are left. They are read bytewise, because a word load on the last one
    // would go a byte past the run.
    for (; i < n; ++i, src += 3, out += 4)
        Store(out, Bgr(src));
}

#ifdef GDI_HAVE_X86
// Sixteen pixels from three 16-byte loads (exactly 48 bytes, so never past
// the row), each 12-byte group spread to four words by one shuffle.
__attribute__((target("ssse3"))) void Run24Ssse3(const uint8_t *src, int32_t n, uint8_t *out) {
    // An index of -1 makes the shuffle write zero, leaving the fourth byte for alpha to fill.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(kOpaque));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16, src += 48, out += 64) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
        const __m128i p0 = _mm_shuffle_epi8(v0, spread);
        // Joins the last 4 bytes of v0 to the first 12 of v1, so pixels 4 to 7 (bytes 12 to 23)
        // start at byte 0.
        const __m128i p1 = _mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), spread);
        const __m128i p2 = _mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), spread);
        const __m128i p3 = _mm_shuffle_epi8(_mm_srli_si128(v2, 4), spread);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(p0, alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_or_si128(p1, alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_or_si128(p2, alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 48), _mm_or_si128(p3, alpha));
    }
    // src and out have already moved on, so only the remaining n - i pixels, fewer than 16, go to
    // the scalar version.
    Run24Scalar(src, n - i, out);
}
#endif

using Run24Fn = void (*)(const uint8_t *, int32_t, uint8_t *);

// Run24Ssse3 is compiled for SSSE3 whatever the build's flags, so it may be called only after this
// run-time check.
Run24Fn PickRun24() {
#ifdef GDI_HAVE_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        return Run24Ssse3;
#endif
    return Run24Scalar;
}

bool LoadPalette(const BITMAPINFO *pInfo, DibFormat &f) {
    const BITMAPINFOHEADER &h = pInfo->bmiHeader;
    if (h.biCompression != BI_RGB)
        return false;
    const uint32_t full = 1u << h.biBitCount;
    // At 4 bits, a biClrUsed of 0 or 300 means 16 entries and 10 means 10. That many 4-byte
    // entries must follow the header in memory.
    const uint32_t count = (h.biClrUsed == 0 || h.biClrUsed > full) ? full : h.biClrUsed;
    const uint8_t *table = reinterpret_cast<const uint8_t *>(pInfo) + sizeof(BITMAPINFOHEADER);
    // Filling the rest with opaque black gives every index a pixel can hold a defined colour.
    for (uint32_t i = 0; i < 256; ++i)
        f.palette[i] = i < count ? Bgr(table + 4 * i) : kOpaque;
    return true;
}

}  // namespace

// On false, f may already be partly changed (kind, for one), so use it only after true.
bool DescribeDib(const BITMAPINFO *pInfo, DibFormat &f) {
    if (!pInfo)
        return false;
    const BITMAPINFOHEADER &h = pInfo->bmiHeader;
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight <= 0)
        return false;
    // The colour table or the three masks are read from here; the exact biSize check above fixes
    // where they start.
    const uint8_t *tail = reinterpret_cast<const uint8_t *>(pInfo) + sizeof(BITMAPINFOHEADER);
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
        if (!LoadPalette(pInfo, f))
            return false;
        f.kind = h.biBitCount == 1   ? DibFormat::Kind::Indexed1
                 : h.biBitCount == 4 ? DibFormat::Kind::Indexed4
                                     : DibFormat::Kind::Indexed8;
        break;
    case 16:
        if (h.biCompression == BI_RGB) {
            f.masks[0] = 0x7C00;
            f.masks[1] = 0x03E0;
            f.masks[2] = 0x001F;
        } else if (h.biCompression == BI_BITFIELDS) {
            std::memcpy(f.masks, tail, sizeof f.masks);
            // Pixels have only 16 bits; stray higher mask bits would widen the span and spoil the
            // shift.
            for (uint32_t &m : f.masks)
                m &= 0xFFFF;
        } else {
            return false;
        }
        f.kind = DibFormat::Kind::Masked16;
        PrepareMasks(f);
        break;
    case 24:
        if (h.biCompression != BI_RGB)
            return false;
        f.kind = DibFormat::Kind::Rgb24;
        break;
    case 32:
        f.kind = DibFormat::Kind::Rgb32;
        if (h.biCompression == BI_BITFIELDS) {
            std::memcpy(f.masks, tail, sizeof f.masks);
            // These masks describe the plain blue, green, red layout, so Rgb32 can skip the table
            // lookups.
            if (f.masks[0] != 0xFF0000 || f.masks[1] != 0xFF00 || f.masks[2] != 0xFF) {
                f.kind = DibFormat::Kind::Masked32;
                PrepareMasks(f);
            }
        } else if (h.biCompression != BI_RGB) {
            return false;
        }
        break;
    default:
        return false;
    }
    f.width = h.biWidth;
    f.height = h.biHeight;
    f.bitsPerPixel = h.biBitCount;
    // Rounds up to whole 32-bit words, in 64 bits so the product cannot overflow: 5 pixels of 24
    // bits are 120 bits, giving 16 bytes.
    f.stride = ((uint64_t(h.biBitCount) * uint64_t(h.biWidth) + 31) / 32) * 4;
    return true;
}

void ConvertRun(const DibFormat &f, const uint8_t *row, int32_t col0, int32_t n, uint8_t *out) {
    if (f.kind == DibFormat::Kind::Rgb24) {
        // Chosen once, on the first 24-bit run; initialising a local static is thread-safe.
        static const Run24Fn run24 = PickRun24();
        run24(row + 3 * size_t(col0), n, out);
        return;
    }
    Convert(f, row, [col0](int32_t i) { return col0 + i; }, n, out);
}

void ConvertMapped(const DibFormat &f, const uint8_t *row, const int32_t *cols, int32_t n, uint8_t *out) {
    // 24-bit rows take the per-pixel path here, since cols may skip, repeat or reverse columns.
    Convert(f, row, [cols](int32_t i) { return cols[i]; }, n, out);
}

// Writes exactly 3 * n bytes, without row padding. Writing never gets ahead of reading, so out may
// equal in.
void SurfaceTo24(const uint8_t *in, int32_t n, uint8_t *out) {
    for (int32_t i = 0; i < n; ++i, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

}  // namespace gdi
