// Fixtures for the drawing tests: surfaces the tests own and small DIBs
// whose pixel buffers are exactly as long as their headers say, so that a
// read past them is caught by the sanitizer build.
#ifndef PELORIN_TESTS_DRAW_SUPPORT_H
#define PELORIN_TESTS_DRAW_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "wintypes.h"

namespace drawtest {

// Never written by a transfer: the layer always stores 0xFF in the top byte.
constexpr uint32_t kUntouched = 0x12345678u;

inline uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// A 32-bit surface over the test's own pixels, every one kUntouched. The
// rows are padded by `pad` pixels, which must stay untouched too.
struct Surface {
    Surface(int32_t width, int32_t height, int32_t pad = 3)
        : nWidth(width), nHeight(height), nRowPixels(width + pad),
          pixels(size_t(width + pad) * size_t(height), kUntouched) {
        dc.pBits = reinterpret_cast<uint8_t *>(pixels.data());
        dc.nWidth = width;
        dc.nHeight = height;
        dc.nStride = nRowPixels * 4;
        dc.nBitsPerPixel = 32;
    }
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(nRowPixels) + size_t(x)]; }
    uint32_t &At(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(nRowPixels) + size_t(x)]; }
    HDC Hdc() { return &dc; }

    int32_t nWidth;
    int32_t nHeight;
    int32_t nRowPixels;
    std::vector<uint32_t> pixels;
    DeviceContext dc{};
};

// A bottom-up DIB: header plus colour table or masks, and its rows.
struct TestDib {
    TestDib(int32_t width, int32_t height, int bpp, uint32_t compression = BI_RGB,
            std::vector<uint32_t> tail = {})
        : nWidth(width), nHeight(height), nBpp(bpp),
          nStride(((size_t(bpp) * size_t(width) + 31) / 32) * 4),
          info(sizeof(BITMAPINFOHEADER) + tail.size() * 4), bits(nStride * size_t(height)) {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = uint16_t(bpp);
        header.biCompression = compression;
        std::memcpy(info.data(), &header, sizeof header);
        if (!tail.empty())
            std::memcpy(info.data() + sizeof header, tail.data(), tail.size() * 4);
    }

    BITMAPINFO *Info() { return reinterpret_cast<BITMAPINFO *>(info.data()); }
    BITMAPINFOHEADER &Header() { return Info()->bmiHeader; }
    // Row y counted from the top of the picture.
    uint8_t *Row(int32_t y) { return bits.data() + size_t(nHeight - 1 - y) * nStride; }

    int32_t nWidth;
    int32_t nHeight;
    int nBpp;
    size_t nStride;
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
};

// A 24-bit DIB whose every pixel differs: blue = x, green = y, red = 0x5A.
// Fine for pictures up to 256 x 256.
inline TestDib PatternDib24(int32_t width, int32_t height) {
    TestDib dib(width, height, 24);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *p = dib.Row(y) + 3 * size_t(x);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 0x5A;
        }
    return dib;
}

inline uint32_t PatternPixel(int32_t x, int32_t y) { return Opaque(0x5A, uint8_t(y), uint8_t(x)); }

}  // namespace drawtest

#endif
