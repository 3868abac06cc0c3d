// DIB transfers of the GDI layer on surfaces the tests own: geometry
// (clipping, stretching, mirroring, bottom-up rows, extreme extents), every
// source format, and what is refused.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "DrawTestSupport.h"
#include "gdi.h"

using namespace drawtest;
using namespace gdi;

namespace {

// Where destination coordinate x takes its source from, worked out pixel by
// pixel from the rule in gdi.h: destination pixel k of an extent e from o
// sits at o + k (e > 0) or o - 1 - k (e < 0) and takes source element
// floor(k * |es| / |e|), which sits at os + j or os - 1 - j.
bool SourceOf(int64_t x, int64_t od, int64_t ed, int64_t os, int64_t es, int64_t &pos) {
    // With od = 1, ed = 13, os = 0 and es = 7, coordinate 5 gives k = 4 and j = 28 / 13 = 2, so
    // pos is 2. With od = 7, ed = -7 and the same source, coordinate 0 gives k = 6 and pos 6: the
    // picture is mirrored.
    const int64_t len = ed > 0 ? ed : -ed;
    const int64_t k = ed > 0 ? x - od : od - 1 - x;
    // An extent of 0 makes len 0 and always returns here, before the division.
    if (k < 0 || k >= len)
        return false;
    // Two extents near 2^32 can give a product near 2^64, past the signed 64-bit range;
    // multiplying before dividing keeps the floor exact.
    const int64_t j = int64_t(__int128(k) * (es > 0 ? es : -es) / len);
    // A negative source extent runs down from os - 1, so os itself is never sampled.
    pos = es > 0 ? os + j : os - 1 - j;
    return true;
}

struct Blit {
    const char *name;
    int64_t xd, yd, wd, hd;  // destination origin and extents
    int64_t xs, ys, ws, hs;  // source origin (ys from the bottom) and extents
};

// Compares the whole surface, row padding included, with what the pattern
// DIB drawn by b must give.
void ExpectDrawn(const Surface &s, const TestDib &dib, const Blit &b) {
    // Turns the origin counted from the bottom into a row counted from the top: in a picture 5
    // rows high, ys = 1 and hs = 2 start at row 2. A negative extent works as well: ys = 5 and hs
    // = -5 give 5, and SourceOf then walks rows 4 down to 0.
    const int64_t ySrcTop = dib.nHeight - b.ys - b.hs;
    int mismatches = 0;
    for (int32_t y = 0; y < s.nHeight; ++y)
        for (int32_t x = 0; x < s.nRowPixels; ++x) {
            // Stays the expected value for row padding, for pixels outside the destination and for
            // those whose source falls outside the picture.
            uint32_t want = kUntouched;
            int64_t sx = 0, sy = 0;
            if (x < s.nWidth && SourceOf(x, b.xd, b.wd, b.xs, b.ws, sx) &&
                SourceOf(y, b.yd, b.hd, ySrcTop, b.hs, sy) && sx >= 0 && sx < dib.nWidth && sy >= 0 &&
                sy < dib.nHeight)
                want = PatternPixel(int32_t(sx), int32_t(sy));
            const uint32_t got = s.pixels[size_t(y) * size_t(s.nRowPixels) + size_t(x)];
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << b.name << ": pixel (" << x << ", " << y << ") is " << std::hex << got
                              << ", expected " << want;
        }
    EXPECT_EQ(mismatches, 0) << b.name;
}

// Held in 64 bits so that kMax - kMin is 4294967295 and does not overflow.
constexpr int64_t kMin = INT32_MIN;
constexpr int64_t kMax = INT32_MAX;

TEST(StretchDIBits, DrawsWhatTheSamplingRuleGivesAndNothingElse) {
    // A few traced: reducing 7 columns to 3 takes columns 0, 2 and 4. Both extents negative, from
    // x = 9 and source 7, put column 6 at x = 8 and column 0 at x = 2, upright again. With
    // destination extents of INT32_MAX, the 16 x 12 pixels in view all come from source pixel (0,
    // 0).
    const Blit cases[] = {
        {"own size at the origin", 0, 0, 7, 5, 0, 0, 7, 5},
        {"cut by the left and top edges", -3, -2, 7, 5, 0, 0, 7, 5},
        {"cut by the right and bottom edges", 12, 9, 7, 5, 0, 0, 7, 5},
        {"larger than the surface on every side", -2, -3, 20, 18, 0, 0, 7, 5},
        {"enlarged to an odd ratio", 1, 1, 13, 9, 0, 0, 7, 5},
        {"reduced", 2, 2, 3, 2, 0, 0, 7, 5},
        {"a block from inside the picture", 0, 0, 6, 6, 2, 1, 3, 2},
        {"the bottom scan line only", 0, 0, 7, 4, 0, 0, 7, 1},
        {"source reaching past the top", 0, 0, 7, 5, 0, 2, 7, 5},
        {"source reaching past every edge, 1:1", 0, 0, 12, 10, -3, -3, 12, 10},
        {"source reaching past every edge, stretched", 0, 0, 16, 12, -2, -2, 11, 9},
        {"mirrored left to right", 7, 0, -7, 5, 0, 0, 7, 5},
        {"mirrored top to bottom", 0, 5, 7, -5, 0, 0, 7, 5},
        {"mirrored through the source", 0, 0, 14, 10, 7, 5, -7, -5},
        {"both extents negative keep it upright", 9, 8, -7, -5, 7, 5, -7, -5},
        {"mirrored and cut by the left edge", 4, 0, -7, 5, 0, 0, 7, 5},
        {"entirely left of the surface", -7, 0, 7, 5, 0, 0, 7, 5},
        {"far beyond the bottom right", kMax - 1, kMax - 1, 7, 5, 0, 0, 7, 5},
        {"destination extents INT32_MAX", 0, 0, kMax, kMax, 0, 0, 7, 5},
        {"destination from INT32_MIN, extent INT32_MAX", kMin, kMin, kMax, kMax, 0, 0, 7, 5},
        {"destination from INT32_MAX, extent INT32_MIN", kMax, kMax, kMin, kMin, 0, 0, 7, 5},
        {"source extents INT32_MAX", 0, 0, 16, 12, 0, 0, kMax, kMax},
        {"source extents INT32_MIN", 0, 0, 16, 12, 3, 2, kMin, kMin},
        {"source origin INT32_MIN", 0, 0, 16, 12, kMin, kMin, kMax, kMax},
        {"every value at an extreme", kMin, kMax, kMax, kMin, kMax, kMin, kMin, kMax},
    };
    TestDib dib = PatternDib24(7, 5);
    for (const Blit &b : cases) {
        // A new surface for each case, since ExpectDrawn also checks the pixels that must stay
        // untouched.
        Surface s(16, 12);
        const int32_t rows = StretchDIBits(s.Hdc(), int32_t(b.xd), int32_t(b.yd), int32_t(b.wd), int32_t(b.hd),
                                           int32_t(b.xs), int32_t(b.ys), int32_t(b.ws), int32_t(b.hs),
                                           dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
        ExpectDrawn(s, dib, b);
        EXPECT_GE(rows, 0) << b.name;
    }
}

// Rectangles from INT32_MIN to INT32_MAX have extents of 2^32 - 1.
TEST(StretchDIBits, WideFormKeepsExtentsBeyond32Bits) {
    // These extents must reach the layer whole; cut to 32 bits, kMax - kMin would become -1, a
    // single mirrored pixel.
    const Blit cases[] = {
        {"destination INT32_MIN..INT32_MAX", kMin, kMin, kMax - kMin, kMax - kMin, 0, 0, 7, 5},
        {"source INT32_MIN..INT32_MAX", 0, 0, 16, 12, kMin, kMin, kMax - kMin, kMax - kMin},
        {"mirrored, destination INT32_MAX..INT32_MIN", kMax, 0, kMin - kMax, 12, 0, 0, 7, 5},
    };
    TestDib dib = PatternDib24(7, 5);
    for (const Blit &b : cases) {
        Surface s(16, 12);
        StretchDIBitsWide(s.Hdc(), b.xd, b.yd, b.wd, b.hd, b.xs, b.ys, b.ws, b.hs, dib.bits.data(), dib.Info(),
                          DIB_RGB_COLORS, SRCCOPY);
        ExpectDrawn(s, dib, b);
    }
    // The middle of a 2^32 - 1 wide destination holds the picture's middle.
    Surface s(16, 12);
    // Pixel (0, 0) lies about half way along the destination: 7 columns give 3.5, rounded down to
    // 3, and 5 rows give 2.5, rounded down to 2.
    StretchDIBitsWide(s.Hdc(), kMin, kMin, kMax - kMin, kMax - kMin, 0, 0, 7, 5, dib.bits.data(), dib.Info(),
                      DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(s.At(0, 0), PatternPixel(3, 2));
    EXPECT_EQ(StretchDIBitsWide(s.Hdc(), 0, 0, int64_t(1) << 41, 5, 0, 0, 7, 5, dib.bits.data(), dib.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
              0);
}

// The rule itself, on pixels worked out by hand.
TEST(StretchDIBits, MirrorsRepeatsAndReadsRowsFromTheBottom) {
    TestDib dib = PatternDib24(4, 3);
    const uint32_t a = PatternPixel(0, 2), b = PatternPixel(1, 2), c = PatternPixel(2, 2), d = PatternPixel(3, 2);
    // Two columns over five pixels take floor(k * 2 / 5), which is 0, 0, 0, 1, 1. Mirrored rows
    // begin at 4, one past the last column, because a negative extent starts at origin - 1.
    struct Row {
        const char *name;
        int32_t xd, wd, xs, ws;
        std::vector<uint32_t> want;
    } rows[] = {
        {"upright", 0, 4, 0, 4, {a, b, c, d, kUntouched}},
        {"destination mirrored", 4, -4, 0, 4, {d, c, b, a, kUntouched}},
        {"source mirrored", 0, 4, 4, -4, {d, c, b, a, kUntouched}},
        {"both mirrored", 4, -4, 4, -4, {a, b, c, d, kUntouched}},
        {"two columns to five", 0, 5, 0, 2, {a, a, a, b, b}},
    };
    for (const Row &r : rows) {
        // No row padding, so pixels holds exactly the five values that want lists.
        Surface s(5, 1, 0);
        // Scan line 0 is the picture's bottom row.
        StretchDIBits(s.Hdc(), r.xd, 0, r.wd, 1, r.xs, 0, r.ws, 1, dib.bits.data(), dib.Info(), DIB_RGB_COLORS,
                      SRCCOPY);
        EXPECT_EQ(s.pixels, r.want) << r.name;
    }
}

TEST(SetDIBitsToDevice, CopiesAtOwnSizeWithTheSameGeometry) {
    // Extents are unsigned in this call, so no case mirrors. The block reaching past the picture
    // is traced so: its top is source row 5 - 2 - 8 = -5, so the rows that exist, 0 to 2, land on
    // destination rows 5 to 7, and columns 4 to 6 land on 0 to 2.
    const Blit cases[] = {
        {"own size at the origin", 0, 0, 7, 5, 0, 0, 7, 5},
        {"cut by the left and top edges", -4, -3, 7, 5, 0, 0, 7, 5},
        {"cut by the right and bottom edges", 13, 10, 7, 5, 0, 0, 7, 5},
        {"a block from inside the picture", 2, 3, 3, 2, 2, 1, 3, 2},
        {"a block reaching past the picture", 0, 0, 10, 8, 4, 2, 10, 8},
        {"far outside", kMax, kMin, 7, 5, 0, 0, 7, 5},
    };
    TestDib dib = PatternDib24(7, 5);
    for (const Blit &b : cases) {
        Surface s(16, 12);
        SetDIBitsToDevice(s.Hdc(), int32_t(b.xd), int32_t(b.yd), uint32_t(b.wd), uint32_t(b.hd), int32_t(b.xs),
                          int32_t(b.ys), 0, 5, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
        ExpectDrawn(s, dib, b);
    }
}

TEST(SetDIBitsToDevice, DrawsOnlyTheScanLinesItIsGiven) {
    TestDib dib = PatternDib24(7, 5);
    // Scan lines 1 to 3 (from the bottom) in a buffer of exactly three rows.
    std::vector<uint8_t> band(dib.bits.begin() + ptrdiff_t(dib.nStride), dib.bits.begin() + ptrdiff_t(4 * dib.nStride));
    Surface s(7, 5, 0);
    EXPECT_EQ(SetDIBitsToDevice(s.Hdc(), 0, 0, 7, 5, 0, 0, 1, 3, band.data(), dib.Info(), DIB_RGB_COLORS), 3);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(s.At(x, y), (y >= 1 && y <= 3) ? PatternPixel(x, y) : kUntouched) << x << ", " << y;
    // More lines than the picture has: only the ones that exist are read.
    Surface all(7, 5, 0);
    EXPECT_EQ(SetDIBitsToDevice(all.Hdc(), 0, 0, 7, 5, 0, 0, 0, 1000, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 5);
    EXPECT_EQ(all.At(6, 4), PatternPixel(6, 4));
}

struct FormatCase {
    const char *name;
    int bpp;
    uint32_t compression;
    std::vector<uint32_t> tail;  // colour table entries or masks
    uint32_t clrUsed;
    int32_t width;
    std::vector<uint8_t> topRow;
    std::vector<uint32_t> want;
};

std::vector<FormatCase> FormatCases() {
    const uint32_t p0 = Opaque(1, 2, 3), p1 = Opaque(250, 251, 252);
    std::vector<uint32_t> ramp16;
    for (uint32_t i = 0; i < 16; ++i)
        ramp16.push_back((255 - i) | i << 8 | (i * 16) << 16);
    // What ramp16 entry i must draw: entry 1 is 0x001001FE, which is red 16, green 1, blue 254.
    auto grey16 = [](uint32_t i) { return Opaque(uint8_t(i * 16), uint8_t(i), uint8_t(255 - i)); };
    const std::vector<uint32_t> four = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0};
    std::vector<uint8_t> row24;
    std::vector<uint32_t> want24;
    // 37 pixels take 111 bytes, stored blue, green, red; the largest value, 3 * 36 = 108, still
    // fits a byte.
    for (int i = 0; i < 37; ++i) {
        row24.insert(row24.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
        want24.push_back(Opaque(uint8_t(3 * i), uint8_t(2 * i), uint8_t(i)));
    }
    // The bytes are traced so: 0xB0, 0x80 begins with the bits 1011 0000 10, hence p1, p0, p1, p1
    // and so on. The 16-bit values are little-endian: 0x00, 0x02 is 0x0200, a green of 16 out of
    // 31, which widens to 132. In 5-6-5, 0x10, 0x84 is 0x8410: red and blue are 16 of 31 and give
    // 132, green is 32 of 63 and gives 130.
    return {
        {"1 bit: high bit first, row padded", 1, BI_RGB, {0x00010203, 0x00FAFBFC}, 0, 10, {0xB0, 0x80},
         {p1, p0, p1, p1, p0, p0, p0, p0, p1, p0}},
        {"4 bits: high nibble first", 4, BI_RGB, ramp16, 0, 3, {0x1F, 0x70}, {grey16(1), grey16(15), grey16(7)}},
        {"8 bits: indices past biClrUsed are black", 8, BI_RGB, four, 4, 3, {3, 0, 200},
         {Opaque(0xA0, 0xB0, 0xC0), Opaque(0x10, 0x20, 0x30), Opaque(0, 0, 0)}},
        {"16 bits BI_RGB: 5-5-5, top bit unused", 16, BI_RGB, {}, 0, 4, {0xFF, 0x7F, 0x00, 0x7C, 0x00, 0x02, 0x00, 0x80},
         {Opaque(255, 255, 255), Opaque(255, 0, 0), Opaque(0, 132, 0), Opaque(0, 0, 0)}},
        {"16 bits BI_BITFIELDS 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0, 5,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x41, 0x08, 0x10, 0x84},
         {Opaque(255, 0, 0), Opaque(0, 255, 0), Opaque(0, 0, 255), Opaque(8, 8, 8), Opaque(132, 130, 132)}},
        {"24 bits, a long row", 24, BI_RGB, {}, 0, 37, row24, want24},
        {"32 bits BI_RGB: the fourth byte made opaque", 32, BI_RGB, {}, 0, 2, {1, 2, 3, 0, 4, 5, 6, 0x80},
         {Opaque(3, 2, 1), Opaque(6, 5, 4)}},
        {"32 bits BI_BITFIELDS, red in the low byte", 32, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}, 0, 1,
         {10, 20, 30, 40}, {Opaque(10, 20, 30)}},
    };
}

TEST(DibFormats, EveryDepthDrawsItsColoursOnceAndMirrored) {
    for (const FormatCase &c : FormatCases()) {
        TestDib dib(c.width, 2, c.bpp, c.compression, c.tail);
        dib.Header().biClrUsed = c.clrUsed;
        ASSERT_LE(c.topRow.size(), dib.nStride) << c.name;
        std::memcpy(dib.Row(0), c.topRow.data(), c.topRow.size());

        // At own size: each pixel converted on its own column.
        Surface straight(40, 2);
        SetDIBitsToDevice(straight.Hdc(), 0, 0, uint32_t(c.width), 2, 0, 0, 0, 2, dib.bits.data(), dib.Info(),
                          DIB_RGB_COLORS);
        // Mirrored: each pixel through the column table.
        Surface mirrored(40, 2);
        StretchDIBits(mirrored.Hdc(), c.width, 0, -c.width, 1, 0, 1, c.width, 1, dib.bits.data(), dib.Info(),
                      DIB_RGB_COLORS, SRCCOPY);
        for (int32_t x = 0; x < c.width; ++x) {
            EXPECT_EQ(straight.At(x, 0), c.want[size_t(x)]) << c.name << ", column " << x;
            EXPECT_EQ(mirrored.At(c.width - 1 - x, 0), c.want[size_t(x)]) << c.name << ", mirrored column " << x;
        }
        // The surface is 40 wide and the widest picture 37, so this column exists in every case.
        EXPECT_EQ(straight.At(c.width, 0), kUntouched) << c.name;
        EXPECT_EQ(mirrored.At(0, 1), kUntouched) << c.name;
    }
}

TEST(DibFormats, RefusedDescriptionsAndArgumentsDrawNothing) {
    struct Refusal {
        const char *name;
        // Alters the header of a 24-bit 4 x 4 picture that would otherwise be drawn; the cases
        // that spoil an argument instead leave the header as it is.
        std::function<void(BITMAPINFOHEADER &)> spoil;
        uint32_t colorUse;
        uint32_t rop;
        bool nullBits;
    } refusals[] = {
        {"larger header", [](BITMAPINFOHEADER &h) { h.biSize = 108; }, DIB_RGB_COLORS, SRCCOPY, false},
        {"no width", [](BITMAPINFOHEADER &h) { h.biWidth = 0; }, DIB_RGB_COLORS, SRCCOPY, false},
        {"top-down rows", [](BITMAPINFOHEADER &h) { h.biHeight = -4; }, DIB_RGB_COLORS, SRCCOPY, false},
        {"2 bits per pixel", [](BITMAPINFOHEADER &h) { h.biBitCount = 2; }, DIB_RGB_COLORS, SRCCOPY, false},
        {"24 bits with masks", [](BITMAPINFOHEADER &h) { h.biCompression = BI_BITFIELDS; }, DIB_RGB_COLORS,
         SRCCOPY, false},
        {"8-bit run-length", [](BITMAPINFOHEADER &h) {
             // Compression 1, run-length coding, belongs to 8-bit pictures, so the depth changes
             // with it; left at 24 bits, the case could be refused for the mismatch alone.
             h.biBitCount = 8;
             h.biCompression = 1;
         }, DIB_RGB_COLORS,
         SRCCOPY, false},
        {"palette indices", [](BITMAPINFOHEADER &) {}, 1, SRCCOPY, false},
        {"another raster operation", [](BITMAPINFOHEADER &) {}, DIB_RGB_COLORS, 0x00EE0086u, false},
        {"no pixels", [](BITMAPINFOHEADER &) {}, DIB_RGB_COLORS, SRCCOPY, true},
    };
    for (const Refusal &r : refusals) {
        TestDib dib = PatternDib24(4, 4);
        r.spoil(dib.Header());
        const void *bits = r.nullBits ? nullptr : dib.bits.data();
        Surface s(8, 8);
        EXPECT_EQ(StretchDIBits(s.Hdc(), 0, 0, 8, 8, 0, 0, 4, 4, bits, dib.Info(), r.colorUse, r.rop), 0) << r.name;
        // SetDIBitsToDevice takes no raster operation, so that case has nothing to try here.
        if (r.rop == SRCCOPY) {
            EXPECT_EQ(SetDIBitsToDevice(s.Hdc(), 0, 0, 4, 4, 0, 0, 0, 4, bits, dib.Info(), r.colorUse), 0) << r.name;
        }
        EXPECT_EQ(s.pixels, std::vector<uint32_t>(s.pixels.size(), kUntouched)) << r.name;
    }
    TestDib dib = PatternDib24(4, 4);
    Surface s(8, 8);
    EXPECT_EQ(StretchDIBits(s.Hdc(), 0, 0, 8, 8, 0, 0, 4, 4, dib.bits.data(), nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(s.Hdc(), 0, 0, 0, 8, 0, 0, 4, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(s.Hdc(), 0, 0, 8, 8, 0, 0, 4, 0, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(DibFormats, ContextsWithoutASurfaceAreNotWritten) {
    struct Bad {
        const char *name;
        // Spoils the context only. The surface's own pixel storage stays, so it can still be
        // compared after pBits is null or the size is wrong. The stride of 4 bytes stands against
        // the 8 x 4 = 32 that a row needs.
        std::function<void(DeviceContext &)> spoil;
    } cases[] = {
        {"no pixels", [](DeviceContext &dc) { dc.pBits = nullptr; }},
        {"no width", [](DeviceContext &dc) { dc.nWidth = 0; }},
        {"negative height", [](DeviceContext &dc) { dc.nHeight = -8; }},
        {"palette device", [](DeviceContext &dc) { dc.nBitsPerPixel = 8; }},
        {"stride shorter than a row", [](DeviceContext &dc) { dc.nStride = 4; }},
    };
    TestDib dib = PatternDib24(4, 4);
    for (const Bad &b : cases) {
        Surface s(8, 8);
        b.spoil(s.dc);
        EXPECT_EQ(StretchDIBits(s.Hdc(), 0, 0, 8, 8, 0, 0, 4, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS,
                                SRCCOPY),
                  0)
            << b.name;
        EXPECT_EQ(SetDIBitsToDevice(s.Hdc(), 0, 0, 4, 4, 0, 0, 0, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 0)
            << b.name;
        EXPECT_EQ(s.pixels, std::vector<uint32_t>(s.pixels.size(), kUntouched)) << b.name;
    }
    EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 8, 8, 0, 0, 4, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(SetDIBitsToDevice(nullptr, 0, 0, 4, 4, 0, 0, 0, 4, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 0);
}

}  // namespace
