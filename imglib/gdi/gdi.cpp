// gdi.cpp - memory device contexts, bitmaps, BitBlt, GetDIBits, the stretch
// mode and the rectangle helpers.
#include "gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gdi_rows.h"

namespace gdi {

// A bitmap, or the stock bitmap that stands for "no surface".
struct GdiObject {
    uint32_t magic;
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t *pBits;
    DeviceContext *pSelectedIn;  // the one context it is selected into
};

namespace {

constexpr uint32_t kBitmapMagic = 0x50414D42u;  // "BMAP"
constexpr uint32_t kStockMagic = 0x4B434F54u;   // "TOCK"
constexpr int32_t kContextMagic = 0x43444D47;   // marks contexts made here

// Selected into every fresh memory context; never changes, so it is shared
// safely by all threads.
GdiObject g_StockBitmap = {kStockMagic, 0, 0, 0, nullptr, nullptr};

bool IsBitmap(const GdiObject *obj) { return obj && obj->magic == kBitmapMagic; }
bool IsGdiObject(const GdiObject *obj) { return obj && (obj->magic == kBitmapMagic || obj->magic == kStockMagic); }
bool IsMemoryContext(const DeviceContext *dc) { return dc && dc->bOwnedByLayer == kContextMagic; }

// The context shows obj's pixels, or none for the stock bitmap.
void ShowSurface(DeviceContext *dc, GdiObject *obj) {
    dc->pSelected = obj;
    dc->pBits = obj->pBits;
    dc->nWidth = obj->width;
    dc->nHeight = obj->height;
    dc->nStride = obj->stride;
    if (IsBitmap(obj)) {
        dc->nBitsPerPixel = 32;
        obj->pSelectedIn = dc;
    }
}

// The overlap of [a, a + n) on a surface of `size`, read from [b, b + n) on
// one of `otherSize`, as an offset range [lo, hi) into the block.
void ClipSpan(int64_t a, int64_t b, int64_t n, int64_t size, int64_t otherSize, int64_t &lo, int64_t &hi) {
    lo = std::max<int64_t>({0, -a, -b});
    hi = std::min<int64_t>({n, size - a, otherSize - b});
}

}  // namespace

int32_t SetStretchBltMode(HDC hdc, int32_t mode) {
    if (!hdc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int32_t old = hdc->nStretchMode;
    hdc->nStretchMode = mode;
    return (old >= BLACKONWHITE && old <= HALFTONE) ? old : BLACKONWHITE;
}

int32_t GetDeviceCaps(HDC hdc, int32_t index) {
    if (!hdc || index != BITSPIXEL)
        return 0;
    return hdc->nBitsPerPixel;
}

HDC CreateCompatibleDC(HDC hdc) {
    auto *dc = new (std::nothrow) DeviceContext{};
    if (!dc)
        return nullptr;
    dc->bOwnedByLayer = kContextMagic;
    dc->nBitsPerPixel = hdc ? hdc->nBitsPerPixel : 32;
    dc->nStretchMode = BLACKONWHITE;
    dc->pSelected = &g_StockBitmap;
    return dc;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t width, int32_t height) {
    if (!hdc || hdc->nBitsPerPixel != 32 || width <= 0 || height <= 0)
        return nullptr;
    // Row and whole-bitmap sizes must stay in the 32-bit fields GDI reports
    // them in; the checks also keep every product below from overflowing.
    const int64_t stride = int64_t(width) * 4;
    if (stride > INT32_MAX || stride * height > INT32_MAX)
        return nullptr;
    auto *bitmap = new (std::nothrow) GdiObject{kBitmapMagic, width, height, int32_t(stride), nullptr, nullptr};
    if (!bitmap)
        return nullptr;
    bitmap->pBits = static_cast<uint8_t *>(std::calloc(size_t(stride) * size_t(height), 1));
    if (!bitmap->pBits) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    if (!IsMemoryContext(hdc) || !IsGdiObject(obj))
        return nullptr;
    GdiObject *old = hdc->pSelected ? static_cast<GdiObject *>(hdc->pSelected) : &g_StockBitmap;
    if (obj == old)
        return old;
    if (IsBitmap(obj) && obj->pSelectedIn)
        return nullptr;  // a bitmap lives in one context at a time
    if (IsBitmap(old))
        old->pSelectedIn = nullptr;
    ShowSurface(hdc, obj);
    return old;
}

int32_t BitBlt(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height, HDC src,
               int32_t xSrc, int32_t ySrc, uint32_t rop) {
    if (rop != SRCCOPY || width <= 0 || height <= 0 || !gdi::HasSurface(dest) || !gdi::HasSurface(src))
        return 0;
    int64_t x0, x1, y0, y1;
    ClipSpan(xDest, xSrc, width, dest->nWidth, src->nWidth, x0, x1);
    ClipSpan(yDest, ySrc, height, dest->nHeight, src->nHeight, y0, y1);
    if (x0 >= x1 || y0 >= y1)
        return 1;
    const size_t bytes = size_t(x1 - x0) * 4;
    // Rows of one surface copied downwards when the block moves down, so
    // no row is overwritten before it is read; memmove handles the columns.
    const bool backwards = dest->pBits == src->pBits && int64_t(yDest) > int64_t(ySrc);
    for (int64_t i = 0; i < y1 - y0; ++i) {
        const int64_t y = backwards ? y1 - 1 - i : y0 + i;
        std::memmove(gdi::SurfacePixel(dest, xDest + x0, yDest + y), gdi::SurfacePixel(src, xSrc + x0, ySrc + y),
                     bytes);
    }
    return 1;
}

int32_t GetObject(HGDIOBJ obj, int32_t size, void *pOut) {
    if (!IsGdiObject(obj))
        return 0;
    if (!pOut)
        return int32_t(sizeof(BITMAP));
    if (size < int32_t(sizeof(BITMAP)))
        return 0;
    BITMAP info{};
    info.bmWidth = obj->width;
    info.bmHeight = obj->height;
    info.bmWidthBytes = obj->stride;
    info.bmPlanes = 1;
    info.bmBitsPixel = IsBitmap(obj) ? 32 : 1;
    std::memcpy(pOut, &info, sizeof info);
    return int32_t(sizeof(BITMAP));
}

int32_t GetDIBits(HDC hdc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void *pBits,
                  BITMAPINFO *pInfo, uint32_t usage) {
    if (!hdc || !IsBitmap(bitmap) || !pBits || !pInfo || usage != DIB_RGB_COLORS)
        return 0;
    const BITMAPINFOHEADER &h = pInfo->bmiHeader;
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight <= 0 ||
        h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32))
        return 0;
    const size_t stride = ((size_t(h.biBitCount) * size_t(h.biWidth) + 31) / 32) * 4;
    const int32_t cols = std::min(h.biWidth, bitmap->width);
    const size_t used = size_t(cols) * (h.biBitCount / 8);
    const int64_t end = std::min<int64_t>(h.biHeight, int64_t(startScan) + scanLines);
    int32_t copied = 0;
    for (int64_t r = startScan; r < end; ++r) {
        const int64_t y = int64_t(h.biHeight) - 1 - r;  // bitmap row from the top
        if (y >= bitmap->height)
            continue;
        uint8_t *out = static_cast<uint8_t *>(pBits) + size_t(r - startScan) * stride;
        const uint8_t *in = bitmap->pBits + size_t(y) * size_t(bitmap->stride);
        if (h.biBitCount == 32)
            std::memcpy(out, in, used);
        else
            gdi::SurfaceTo24(in, cols, out);
        std::memset(out + used, 0, stride - used);
        ++copied;
    }
    return copied;
}

int32_t DeleteDC(HDC hdc) {
    if (!IsMemoryContext(hdc))
        return 0;
    auto *selected = static_cast<GdiObject *>(hdc->pSelected);
    if (IsBitmap(selected))
        selected->pSelectedIn = nullptr;
    delete hdc;
    return 1;
}

int32_t DeleteObject(HGDIOBJ obj) {
    if (!IsGdiObject(obj))
        return 0;
    if (!IsBitmap(obj))
        return 1;  // the stock bitmap is never freed
    if (obj->pSelectedIn)
        return 0;
    std::free(obj->pBits);
    obj->magic = 0;
    delete obj;
    return 1;
}

int32_t IsRectEmpty(const RECT *rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }

int32_t IntersectRect(RECT *out, const RECT *a, const RECT *b) {
    if (!out || !a || !b)
        return 0;
    const RECT overlap = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                          std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(&overlap)) {
        *out = RECT{0, 0, 0, 0};
        return 0;
    }
    *out = overlap;
    return 1;
}

}  // namespace gdi
