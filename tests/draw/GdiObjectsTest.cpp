// The GDI layer's objects and small calls: stretch mode, device caps, memory
// contexts and bitmaps, BitBlt, GetDIBits and the rectangle helpers.
#include <gtest/gtest.h>

#include <climits>

#include "DrawTestSupport.h"
#include "gdi.h"

using namespace drawtest;
using namespace gdi;

namespace {

// Every pixel of s set to a value that tells where it came from.
void FillDistinct(Surface &s) {
    // Blue holds x, green holds y and red is 0x33, so pixel (2, 1) is Opaque(0x33, 1, 2). The
    // casts keep the low eight bits, which tells pixels apart on surfaces of up to 256 on a side.
    for (int32_t y = 0; y < s.nHeight; ++y)
        for (int32_t x = 0; x < s.nWidth; ++x)
            s.At(x, y) = Opaque(0x33, uint8_t(y), uint8_t(x));
}

TEST(StretchMode, ReturnsTheModeItReplaces) {
    struct Case {
        int32_t stored, mode, returned, after;
    } cases[] = {
        {0, COLORONCOLOR, BLACKONWHITE, COLORONCOLOR},  // a zeroed context counts as BLACKONWHITE
        {HALFTONE, COLORONCOLOR, HALFTONE, COLORONCOLOR},
        {WHITEONBLACK, WHITEONBLACK, WHITEONBLACK, WHITEONBLACK},
        {77, HALFTONE, BLACKONWHITE, HALFTONE},
        {HALFTONE, 0, 0, HALFTONE},  // unknown modes change nothing
        {HALFTONE, 5, 0, HALFTONE},
    };
    for (const Case &c : cases) {
        DeviceContext dc{};
        // Written straight into the field, so that a case can start from a value that is no mode
        // at all, such as 77.
        dc.nStretchMode = c.stored;
        EXPECT_EQ(SetStretchBltMode(&dc, c.mode), c.returned) << c.stored << " -> " << c.mode;
        EXPECT_EQ(dc.nStretchMode, c.after) << c.stored << " -> " << c.mode;
    }
    EXPECT_EQ(SetStretchBltMode(nullptr, COLORONCOLOR), 0);
}

TEST(DeviceCaps, ReportTheContextsDepth) {
    Surface s(4, 4);
    EXPECT_EQ(GetDeviceCaps(s.Hdc(), BITSPIXEL), 32);
    s.dc.nBitsPerPixel = 8;
    EXPECT_EQ(GetDeviceCaps(s.Hdc(), BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(s.Hdc(), 8 /* HORZRES */), 0);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
}

TEST(MemoryContext, HasASurfaceOnlyWhileABitmapIsSelected) {
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 32);
    EXPECT_EQ(memory->pBits, nullptr);

    HBITMAP bitmap = CreateCompatibleBitmap(memory, 5, 4);
    ASSERT_NE(bitmap, nullptr);
    // Even a context without pixels hands back a non-null object here. It has to be kept, because
    // selecting it again is how the bitmap is released further down.
    HGDIOBJ stock = SelectObject(memory, bitmap);
    ASSERT_NE(stock, nullptr);
    ASSERT_NE(memory->pBits, nullptr);
    EXPECT_EQ(memory->nWidth, 5);
    EXPECT_EQ(memory->nHeight, 4);
    EXPECT_EQ(memory->nStride, 20);
    EXPECT_EQ(reinterpret_cast<uint32_t *>(memory->pBits)[19], 0u) << "a new bitmap is black";

    // One context at a time, and never deleted while selected.
    HDC other = CreateCompatibleDC(memory);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr);
    // Both refusals leave the bitmap selected in memory, which the next SelectObject proves by
    // returning it.
    EXPECT_EQ(DeleteObject(bitmap), 0);

    EXPECT_EQ(SelectObject(memory, stock), bitmap);
    EXPECT_EQ(memory->pBits, nullptr);
    EXPECT_EQ(memory->nWidth, 0);
    // Free again: it may go elsewhere, and deleting that context frees it.
    EXPECT_NE(SelectObject(other, bitmap), nullptr);
    // The bitmap survives this context: GetObject still describes it below, and DeleteObject then
    // succeeds where it answered 0 before.
    EXPECT_EQ(DeleteDC(other), 1);

    BITMAP info{};
    EXPECT_EQ(GetObject(bitmap, int32_t(sizeof info), &info), int32_t(sizeof info));
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 4);
    EXPECT_EQ(info.bmWidthBytes, 20);
    EXPECT_EQ(info.bmPlanes, 1);
    EXPECT_EQ(info.bmBitsPixel, 32);
    // A buffer one byte short is refused, while a null buffer asks only for the size needed.
    EXPECT_EQ(GetObject(bitmap, int32_t(sizeof info) - 1, &info), 0);
    EXPECT_EQ(GetObject(bitmap, 0, nullptr), int32_t(sizeof info));
    EXPECT_EQ(GetObject(nullptr, int32_t(sizeof info), &info), 0);

    EXPECT_EQ(DeleteObject(bitmap), 1);
    EXPECT_EQ(DeleteDC(memory), 1);
}

// A Surface brings its own DeviceContext, so the layer may use it as the model for a new bitmap
// but will neither select into it nor delete it.
TEST(MemoryContext, CallersOwnContextsAreNotTheLayers) {
    Surface s(4, 4);
    HBITMAP bitmap = CreateCompatibleBitmap(s.Hdc(), 2, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SelectObject(s.Hdc(), bitmap), nullptr);
    EXPECT_EQ(DeleteDC(s.Hdc()), 0);
    EXPECT_EQ(s.dc.nWidth, 4);
    EXPECT_EQ(DeleteObject(bitmap), 1);
    EXPECT_EQ(DeleteDC(nullptr), 0);
    EXPECT_EQ(DeleteObject(nullptr), 0);
    EXPECT_EQ(SelectObject(nullptr, nullptr), nullptr);
}

TEST(CompatibleBitmap, RefusesWhatItCannotMake) {
    Surface s(4, 4);
    DeviceContext palette{};
    palette.nBitsPerPixel = 8;
    // The size limits, at 4 bytes a pixel: INT32_MAX pixels make a row of 8,589,934,588 bytes,
    // 32768 x 16384 pixels make 2^31 bytes, one more than INT32_MAX, and with both sides at
    // INT32_MAX the byte count no longer fits a signed 64-bit integer.
    struct Case {
        const char *name;
        HDC dc;
        int32_t width, height;
    } cases[] = {
        {"no context", nullptr, 4, 4},
        {"palette device", &palette, 4, 4},
        {"no width", s.Hdc(), 0, 4},
        {"no height", s.Hdc(), 4, 0},
        {"negative width", s.Hdc(), -4, 4},
        {"row past 32 bits", s.Hdc(), INT32_MAX, 1},
        {"2 GiB", s.Hdc(), 1 << 15, 1 << 14},
        {"both at INT32_MAX", s.Hdc(), INT32_MAX, INT32_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CreateCompatibleBitmap(c.dc, c.width, c.height), nullptr) << c.name;
}

TEST(BitBlt, CopiesTheOverlapOfBothSurfaces) {
    // A traced case: with xd = 2, yd = 2, xs = -3 and ys = -2, the first three columns and two
    // rows of the block lie before the source, so source pixel (0, 0) lands on (5, 4) and
    // everything above or left of it stays untouched.
    struct Case {
        const char *name;
        int32_t xd, yd, w, h, xs, ys;
    } cases[] = {
        {"inside both", 1, 1, 3, 2, 2, 2},
        {"cut by the destination's left and top", -2, -1, 5, 4, 0, 0},
        {"cut by the destination's right and bottom", 6, 4, 5, 5, 0, 0},
        {"reaching before the source", 2, 2, 5, 5, -3, -2},
        {"reaching past the source", 0, 0, 8, 6, 3, 2},
        {"far away", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0},
        {"huge from INT32_MIN", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0},
        {"huge from the origin", 0, 0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        {"huge, source at the origin", 0, 0, INT32_MAX, INT32_MAX, 0, 0},
    };
    for (const Case &c : cases) {
        Surface src(6, 5), dest(8, 6);
        FillDistinct(src);
        EXPECT_EQ(BitBlt(dest.Hdc(), c.xd, c.yd, c.w, c.h, src.Hdc(), c.xs, c.ys, SRCCOPY), 1) << c.name;
        // Runs over nRowPixels, not nWidth, so a write into the row padding is caught too.
        for (int32_t y = 0; y < dest.nHeight; ++y)
            for (int32_t x = 0; x < dest.nRowPixels; ++x) {
                // 64 bits are needed here: 0 - INT32_MIN is already 2^31.
                const int64_t o = int64_t(x) - c.xd, p = int64_t(y) - c.yd;
                const int64_t sx = c.xs + o, sy = c.ys + p;
                const bool inside = x < dest.nWidth && o >= 0 && o < c.w && p >= 0 && p < c.h && sx >= 0 &&
                                    sx < src.nWidth && sy >= 0 && sy < src.nHeight;
                EXPECT_EQ(dest.At(x, y), inside ? src.At(int32_t(sx), int32_t(sy)) : kUntouched)
                    << c.name << " at " << x << ", " << y;
            }
    }
}

TEST(BitBlt, MovesOverlappingBlocksOfOneSurfaceIntact) {
    // The block is 4 x 3, and the furthest moves end at column 2 + 4 = 6 and row 2 + 3 = 5, so
    // nothing is clipped. The moves go both ways because a fixed copying order would overwrite
    // source pixels before reading them in one direction or the other.
    struct Case {
        int32_t xd, yd, xs, ys;
    } moves[] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 2}};
    for (const Case &m : moves) {
        Surface s(6, 5), original(6, 5);
        FillDistinct(s);
        FillDistinct(original);
        EXPECT_EQ(BitBlt(s.Hdc(), m.xd, m.yd, 4, 3, s.Hdc(), m.xs, m.ys, SRCCOPY), 1);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const bool moved = x >= m.xd && x < m.xd + 4 && y >= m.yd && y < m.yd + 3;
                const uint32_t want = moved ? original.At(x - m.xd + m.xs, y - m.yd + m.ys) : original.At(x, y);
                EXPECT_EQ(s.At(x, y), want) << m.xd << "," << m.yd << " from " << m.xs << "," << m.ys << " at " << x
                                            << ", " << y;
            }
    }
}

TEST(BitBlt, RefusesWhatItCannotCopy) {
    Surface src(4, 4), dest(4, 4);
    // Has a depth but no pixels or size, so a check of the depth alone would let it through.
    DeviceContext none{};
    none.nBitsPerPixel = 32;
    EXPECT_EQ(BitBlt(dest.Hdc(), 0, 0, 4, 4, src.Hdc(), 0, 0, 0x00EE0086u), 0);
    EXPECT_EQ(BitBlt(dest.Hdc(), 0, 0, 0, 4, src.Hdc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(dest.Hdc(), 0, 0, 4, -1, src.Hdc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(dest.Hdc(), 0, 0, 4, 4, &none, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(&none, 0, 0, 4, 4, src.Hdc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(dest.Hdc(), 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY), 0);
}

// A 3 x 2 bitmap holding FillDistinct's pixels, selected nowhere.
struct FilledBitmap {
    // The pixels are drawn through a temporary selection; the Surface they come from is gone when
    // the constructor ends, and the bitmap keeps its copy.
    FilledBitmap() {
        Surface s(3, 2);
        FillDistinct(s);
        memory = CreateCompatibleDC(s.Hdc());
        bitmap = CreateCompatibleBitmap(s.Hdc(), 3, 2);
        HGDIOBJ stock = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, 3, 2, s.Hdc(), 0, 0, SRCCOPY);
        // Puts the stock object back so that the bitmap is free: DeleteObject in the destructor
        // would refuse it while selected.
        SelectObject(memory, stock);
    }
    ~FilledBitmap() {
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
};

TEST(GetDIBits, WritesBottomUpRowsWithZeroedPadding) {
    FilledBitmap f;
    ASSERT_NE(f.bitmap, nullptr);
    TestDib dib(3, 2, 24);
    // Three 24-bit pixels take 9 bytes and a row is padded to 12. The filler makes the test fail
    // unless the call itself zeroes the 3 spare bytes.
    std::fill(dib.bits.begin(), dib.bits.end(), uint8_t(0xEE));
    EXPECT_EQ(GetDIBits(f.memory, f.bitmap, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 2);
    // First in memory comes the bottom row (y = 1): blue = x, green = y, red = 0x33.
    const std::vector<uint8_t> want = {0, 1, 0x33, 1, 1, 0x33, 2, 1, 0x33, 0, 0, 0,
                                       0, 0, 0x33, 1, 0, 0x33, 2, 0, 0x33, 0, 0, 0};
    EXPECT_EQ(dib.bits, want);

    // Scan line 1 alone is the top row, written at the buffer's start.
    TestDib one(3, 2, 32);
    EXPECT_EQ(GetDIBits(f.memory, f.bitmap, 1, 1, one.bits.data(), one.Info(), DIB_RGB_COLORS), 1);
    uint32_t first;
    // A row is 3 x 4 = 12 bytes, so offset 8 is column 2 of the first row and offset 12 starts the
    // second.
    std::memcpy(&first, one.bits.data() + 8, 4);
    EXPECT_EQ(first, Opaque(0x33, 0, 2));
    EXPECT_EQ(one.bits[12], 0) << "the second row was not asked for";
}

TEST(GetDIBits, RefusesOtherFormats) {
    FilledBitmap f;
    struct Case {
        const char *name;
        int bpp;
        int32_t height;
        uint32_t compression, usage;
    } cases[] = {
        {"16 bits", 16, 2, BI_RGB, DIB_RGB_COLORS},
        {"top-down", 24, -2, BI_RGB, DIB_RGB_COLORS},
        {"masks", 32, 2, BI_BITFIELDS, DIB_RGB_COLORS},
        {"palette indices", 24, 2, BI_RGB, 1},
    };
    for (const Case &c : cases) {
        TestDib dib(3, 2, c.bpp, c.compression);
        // Set after the buffer is made for two rows, so only the header's sign changes for the
        // top-down case.
        dib.Header().biHeight = c.height;
        EXPECT_EQ(GetDIBits(f.memory, f.bitmap, 0, 2, dib.bits.data(), dib.Info(), c.usage), 0) << c.name;
    }
    TestDib dib(3, 2, 24);
    EXPECT_EQ(GetDIBits(f.memory, f.bitmap, 0, 2, nullptr, dib.Info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(nullptr, f.bitmap, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(f.memory, nullptr, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 0);
}

TEST(Rectangles, EmptinessAndIntersection) {
    // An intersection takes the larger left and top and the smaller right and bottom: {0, 0, 10,
    // 10} with {5, 5, 20, 20} gives {5, 5, 10, 10}.
    struct Case {
        RECT a, b;
        int32_t overlaps;
        RECT want;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 1, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, {0, 0, 0, 0}},  // right is exclusive
        {{0, 0, 10, 10}, {2, 3, 4, 5}, 1, {2, 3, 4, 5}},
        {{0, 0, 10, 10}, {5, 5, 5, 8}, 0, {0, 0, 0, 0}},  // an empty rectangle meets nothing
        {{10, 10, 0, 0}, {0, 0, 10, 10}, 0, {0, 0, 0, 0}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-1, -1, 1, 1}, 1, {-1, -1, 1, 1}},
    };
    for (const Case &c : cases) {
        // Starts as sevens, so the zeros expected without an overlap must have been written.
        RECT out = {7, 7, 7, 7};
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.overlaps);
        EXPECT_EQ(out.left, c.want.left);
        EXPECT_EQ(out.top, c.want.top);
        EXPECT_EQ(out.right, c.want.right);
        EXPECT_EQ(out.bottom, c.want.bottom);
    }
    // The last one is why edges must be compared and not subtracted: INT32_MIN - INT32_MAX wraps
    // to 1 in 32 bits and would look like a width.
    const RECT empties[] = {{10, 10, 10, 50}, {10, 10, 50, 10}, {5, 0, 4, 9}, {INT32_MAX, 0, INT32_MIN, 9}};
    for (const RECT &r : empties)
        EXPECT_EQ(IsRectEmpty(&r), 1) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // The opposite trap: this width of 2^32 - 1 wraps to -1 in 32 bits and would look empty.
    const RECT full = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_EQ(IsRectEmpty(&full), 0);
    EXPECT_EQ(IsRectEmpty(nullptr), 1);
    RECT out;
    EXPECT_EQ(IntersectRect(&out, nullptr, &full), 0);
}

}  // namespace
