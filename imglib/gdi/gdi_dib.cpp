// gdi_dib.cpp - DIB transfers onto surfaces: StretchDIBits and
// SetDIBitsToDevice share one clipped, table-driven copy.
#include <algorithm>
#include <memory>
#include <new>

#include "gdi.h"
#include "gdi_rows.h"

namespace gdi {
namespace {

constexpr int64_t kCoordLimit = int64_t(1) << 40;

inline bool InRange(int64_t v) { return v >= -kCoordLimit && v <= kCoordLimit; }

// ceil(a / b) for a >= 0, b > 0; a may need more than 64 bits.
inline int64_t CeilDiv(__int128 a, int64_t b) { return int64_t((a + b - 1) / b); }

// One axis of a transfer after clipping: `count` destination pixels from
// destStart on, pixel i taking source position src[i], or runStart + i when
// `run` (same direction, same size: no table needed).
struct AxisMap {
    int64_t destStart = 0;
    int32_t count = 0;
    bool run = false;
    int32_t runStart = 0;
    std::unique_ptr<int32_t[]> src;
};

// Destination pixel k of extent ed from od sits at od + k (ed > 0) or
// od - 1 - k (ed < 0); it takes source element j = floor(k * |es| / |ed|),
// which sits at os + j or os - 1 - j. Only pixels with a destination in
// [0, surface) and a source in [srcLo, srcHi) are kept; being monotonic in
// k, they form one range, found by solving for k rather than by scanning.
bool MapAxis(int64_t od, int64_t ed, int64_t os, int64_t es, int64_t surface, int64_t srcLo,
             int64_t srcHi, bool allowRun, AxisMap &out) {
    if (ed == 0 || es == 0 || srcLo >= srcHi)
        return false;
    const int64_t dstLen = ed > 0 ? ed : -ed;
    const int64_t srcLen = es > 0 ? es : -es;

    int64_t k0 = ed > 0 ? std::max<int64_t>(0, -od) : std::max<int64_t>(0, od - surface);
    int64_t k1 = ed > 0 ? std::min(dstLen, surface - od) : std::min(dstLen, od);
    const int64_t j0 = es > 0 ? std::max<int64_t>(0, srcLo - os) : std::max<int64_t>(0, os - srcHi);
    const int64_t j1 = es > 0 ? std::min(srcLen, srcHi - os) : std::min(srcLen, os - srcLo);
    if (k0 >= k1 || j0 >= j1)
        return false;
    // floor(k * srcLen / dstLen) >= j0  <=>  k >= ceil(j0 * dstLen / srcLen), and
    // floor(k * srcLen / dstLen) <  j1  <=>  k <  ceil(j1 * dstLen / srcLen).
    k0 = std::max(k0, CeilDiv(__int128(j0) * dstLen, srcLen));
    k1 = std::min(k1, CeilDiv(__int128(j1) * dstLen, srcLen));
    if (k0 >= k1)
        return false;

    // At most the surface's size, so it fits.
    out.count = int32_t(k1 - k0);
    out.destStart = ed > 0 ? od + k0 : od - k1;
    if (allowRun && srcLen == dstLen && (ed > 0) == (es > 0)) {
        out.run = true;
        out.runStart = int32_t(es > 0 ? os + k0 : os - k1);
        return true;
    }

    out.src.reset(new (std::nothrow) int32_t[size_t(out.count)]);
    if (!out.src)
        return false;
    // j for successive k by stepping quotient and remainder: one division
    // for the whole axis.
    const __int128 first = __int128(k0) * srcLen;
    int64_t q = int64_t(first / dstLen);
    int64_t r = int64_t(first % dstLen);
    const int64_t qStep = srcLen / dstLen;
    const int64_t rStep = srcLen % dstLen;
    for (int64_t k = k0; k < k1; ++k) {
        const int64_t pos = es > 0 ? os + q : os - 1 - q;
        const int64_t slot = ed > 0 ? k - k0 : k1 - 1 - k;
        out.src[size_t(slot)] = int32_t(pos);
        q += qStep;
        r += rStep;
        if (r >= dstLen) {
            r -= dstLen;
            ++q;
        }
    }
    return true;
}

// The common copy. Source positions are columns and top-down rows of the
// DIB; rows [rowLo, rowHi) are present in bits, whose first row is scan line
// firstScan counted from the bottom.
int32_t Transfer(HDC hdc, const gdi::DibFormat &f, const uint8_t *bits, int64_t xDest, int64_t yDest,
                 int64_t destWidth, int64_t destHeight, int64_t xSrc, int64_t ySrcTop, int64_t srcWidth,
                 int64_t srcHeight, int64_t rowLo, int64_t rowHi, int64_t firstScan) {
    AxisMap cols, rows;
    if (!MapAxis(xDest, destWidth, xSrc, srcWidth, hdc->nWidth, 0, f.width, true, cols) ||
        !MapAxis(yDest, destHeight, ySrcTop, srcHeight, hdc->nHeight, rowLo, rowHi, false, rows))
        return 0;
    auto rowOf = [&](int32_t i) {
        return bits + uint64_t(int64_t(f.height) - 1 - rows.src[size_t(i)] - firstScan) * f.stride;
    };
    // The bytes a run reads; each row starts a new stream, so the next one
    // is fetched while this one converts.
    const uint64_t runFrom = cols.run ? uint64_t(cols.runStart) * f.bitsPerPixel / 8 : 0;
    const uint64_t runTo = cols.run ? (uint64_t(cols.runStart) + uint64_t(cols.count)) * f.bitsPerPixel / 8 : 0;
    for (int32_t i = 0; i < rows.count; ++i) {
        const uint8_t *row = rowOf(i);
        if (cols.run && i + 1 < rows.count) {
            const uint8_t *next = rowOf(i + 1);
            for (uint64_t at = runFrom; at < runTo; at += 64)
                __builtin_prefetch(next + at);
            __builtin_prefetch(next + runTo - 1);
        }
        uint8_t *out = gdi::SurfacePixel(hdc, cols.destStart, rows.destStart + i);
        if (cols.run)
            gdi::ConvertRun(f, row, cols.runStart, cols.count, out);
        else
            gdi::ConvertMapped(f, row, cols.src.get(), cols.count, out);
    }
    return rows.count;
}

}  // namespace

int32_t StretchDIBitsWide(HDC hdc, int64_t xDest, int64_t yDest, int64_t destWidth, int64_t destHeight,
                          int64_t xSrc, int64_t ySrc, int64_t srcWidth, int64_t srcHeight,
                          const void *pBits, const BITMAPINFO *pInfo, uint32_t colorUse, uint32_t rop) {
    if (!gdi::HasSurface(hdc) || !pBits || colorUse != DIB_RGB_COLORS || rop != SRCCOPY)
        return 0;
    for (int64_t v : {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight})
        if (!InRange(v))
            return 0;
    gdi::DibFormat format;
    if (!gdi::DescribeDib(pInfo, format))
        return 0;
    // The block's top row, counted from the top of the bottom-up DIB.
    const int64_t ySrcTop = int64_t(format.height) - ySrc - srcHeight;
    return Transfer(hdc, format, static_cast<const uint8_t *>(pBits), xDest, yDest, destWidth, destHeight,
                    xSrc, ySrcTop, srcWidth, srcHeight, 0, format.height, 0);
}

int32_t StretchDIBits(HDC hdc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, const void *pBits,
                      const BITMAPINFO *pInfo, uint32_t colorUse, uint32_t rop) {
    return StretchDIBitsWide(hdc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                             pBits, pInfo, colorUse, rop);
}

int32_t SetDIBitsToDevice(HDC hdc, int32_t xDest, int32_t yDest, uint32_t width, uint32_t height,
                          int32_t xSrc, int32_t ySrc, uint32_t startScan, uint32_t scanLines,
                          const void *pBits, const BITMAPINFO *pInfo, uint32_t colorUse) {
    if (!gdi::HasSurface(hdc) || !pBits || colorUse != DIB_RGB_COLORS)
        return 0;
    gdi::DibFormat format;
    if (!gdi::DescribeDib(pInfo, format))
        return 0;
    const int64_t h = format.height;
    // Scan lines [lo, hi) from the bottom are in pBits; as top-down rows
    // that is [h - hi, h - lo).
    const int64_t lo = startScan;
    const int64_t hi = std::min(h, int64_t(startScan) + int64_t(scanLines));
    if (lo >= hi)
        return 0;
    const int64_t ySrcTop = h - ySrc - int64_t(height);
    return Transfer(hdc, format, static_cast<const uint8_t *>(pBits), xDest, yDest, width, height, xSrc,
                    ySrcTop, width, height, h - hi, h - lo, lo);
}

}  // namespace gdi
