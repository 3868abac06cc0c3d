// The seven draw and capture exports, called through libRastrel.so on
// surfaces the tests own. Pictures are BMP files written here byte by byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "DrawTestSupport.h"
#include "Rastrel.h"
#include "TestPictures.h"
#include "TestSupport.h"

using namespace drawtest;

namespace {

// The 400 x 300 test picture: every pixel differs.
uint32_t Picture(int64_t x, int64_t y) {
    // Blue and green hold the low bytes of x and y; red holds their higher bits, x in the low
    // nibble and y in the high one. Pixel (398, 298) is 0x18E and 0x12A, so it becomes 0xFF112A8E.
    return Opaque(uint8_t((x >> 8) | ((y >> 8) << 4)), uint8_t(y), uint8_t(x));
}

using support::PutLE16;
using support::PutLE32;

// A bottom-up 24-bit BMP file whose pixel (x, y) is colour(x, y).
void WriteBmp24(const std::string &path, int32_t width, int32_t height,
                const std::function<uint32_t(int64_t, int64_t)> &colour) {
    // BMP rows are padded to a multiple of four bytes. A width of 400 gives (9600 + 31) / 32 = 300
    // words, or 1200 bytes, which needs no padding; a width of 5 would give 16 bytes for 15 used.
    const uint32_t stride = ((24u * uint32_t(width) + 31) / 32) * 4;
    support::Bytes file{'B', 'M'};
    PutLE32(file, 54 + stride * uint32_t(height));
    PutLE32(file, 0);
    // The pixels start right after the 14-byte file header and the 40-byte info header.
    PutLE32(file, 54);
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)})
        PutLE32(file, v);
    PutLE16(file, 1);
    PutLE16(file, 24);
    // Compression, image size, the two resolutions and the two colour counts; zero compression
    // means plain uncompressed rows.
    for (int i = 0; i < 6; ++i)
        PutLE32(file, 0);
    // The height was written as a positive number, which means the bottom row comes first in the
    // file.
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            file.insert(file.end(), {uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)});
        }
        file.insert(file.end(), stride - 3 * uint32_t(width), 0);
    }
    support::WriteFile(path, file);
}

uint32_t Le32(const std::string &s, size_t at) {
    // Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise
    // spread its sign over the higher bytes. The caller makes sure that at + 3 lies inside the
    // string.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// As gdi.h words the rule, on the library's rectangles: destination pixel k
// of dest takes source element floor(k * |src extent| / |dest extent|).
bool SourceOf(int64_t x, int64_t od, int64_t ed, int64_t os, int64_t es, int64_t &pos) {
    const int64_t len = ed > 0 ? ed : -ed;
    // k counts from the edge given first. A reversed extent runs downwards from the pixel just
    // before od: with od = 200 and ed = -200, x = 199 gives k = 0 and x = 0 gives k = 199.
    const int64_t k = ed > 0 ? x - od : od - 1 - x;
    if (ed == 0 || es == 0 || k < 0 || k >= len)
        return false;
    // With full-range rectangles both factors come close to 2^32, so their product does not fit in
    // 64 signed bits. Both are non-negative here, so the division rounds down as the rule asks.
    const int64_t j = int64_t(__int128(k) * (es > 0 ? es : -es) / len);
    // A reversed source is read backwards from the element before os: os = 400 and es = -400 start
    // at 399 and end at 0. The result may lie outside the picture; the caller checks that.
    pos = es > 0 ? os + j : os - 1 - j;
    return true;
}

// Surface s after the part src of the 400 x 300 picture was drawn into dest.
void ExpectPart(const Surface &s, RECT src, RECT dest, const std::string &what) {
    // Walks the padding columns as well as the visible ones, so a write past the right edge of a
    // row is found too. All mismatches are counted, but just the first five are printed.
    int mismatches = 0;
    for (int32_t y = 0; y < s.nHeight; ++y)
        for (int32_t x = 0; x < s.nRowPixels; ++x) {
            int64_t sx = 0, sy = 0;
            uint32_t want = kUntouched;
            // The extents are taken in 64 bits because right - left can overflow int32_t for the
            // extreme rectangles. A pixel whose source lies outside the 400 x 300 picture is
            // expected to stay untouched, not to turn black.
            if (x < s.nWidth && SourceOf(x, dest.left, int64_t(dest.right) - dest.left, src.left,
                                         int64_t(src.right) - src.left, sx) &&
                SourceOf(y, dest.top, int64_t(dest.bottom) - dest.top, src.top, int64_t(src.bottom) - src.top, sy) &&
                sx >= 0 && sx < 400 && sy >= 0 && sy < 300)
                want = Picture(sx, sy);
            if (s.pixels[size_t(y) * size_t(s.nRowPixels) + size_t(x)] != want && ++mismatches <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") wrong";
        }
    EXPECT_EQ(mismatches, 0) << what;
}

bool AllUntouched(const Surface &s) {
    // Compares the whole buffer, row padding included.
    return s.pixels == std::vector<uint32_t>(s.pixels.size(), kUntouched);
}

// Gives each test its own picture file and an image object loaded from it, so that the calls
// taking a path and those taking an object can be compared on the same pixels.
class DrawExport : public ::testing::Test {
protected:
    void SetUp() override {
        m_Picture = m_Dir.File("picture.bmp");
        WriteBmp24(m_Picture, 400, 300, Picture);
        m_hImage = Rastrel_CreateImageObjectByFile(m_Picture.c_str());
        ASSERT_NE(m_hImage, nullptr);
    }
    void TearDown() override {
        Rastrel_DestroyImageObject(m_hImage);
    }

    support::TempDir m_Dir;
    std::string m_Picture;
    ImageHandle m_hImage = nullptr;
};

TEST_F(DrawExport, WholePictureFillsExactlyTheDestination) {
    const RECT dest = {0, 0, 200, 200};
    Surface byObject(260, 240), byPath(260, 240);
    EXPECT_EQ(Rastrel_DrawImageObjectOnDCRect(m_hImage, byObject.Hdc(), dest), 1);
    EXPECT_EQ(Rastrel_DrawImageOnDCRect(m_Picture.c_str(), byPath.Hdc(), dest), 1);
    ExpectPart(byObject, RECT{0, 0, 400, 300}, dest, "object");
    // The object's result has been checked pixel by pixel, so equality is enough to prove the path
    // variant, padding included.
    EXPECT_EQ(byPath.pixels, byObject.pixels);
    // 400 x 300 squeezed into 200 x 200: columns 2x, rows 3y / 2.
    EXPECT_EQ(byObject.At(199, 199), Picture(398, 298));
    // Right and bottom edges are exclusive: column 200 and row 200 are the first ones outside.
    EXPECT_EQ(byObject.At(200, 0), kUntouched);
    EXPECT_EQ(byObject.At(0, 200), kUntouched);
}

TEST_F(DrawExport, SourceRowsCountFromThePicturesTop) {
    const RECT part = {0, 0, 100, 50};
    Surface byObject(120, 70), byPath(120, 70);
    EXPECT_EQ(Rastrel_DrawImageObjectRectOnDCRect(m_hImage, byObject.Hdc(), part, part), 1);
    EXPECT_EQ(Rastrel_DrawImageRectOnDCRect(m_Picture.c_str(), byPath.Hdc(), part, part), 1);
    // The file stores its rows bottom-up, so counting source rows from the wrong end would show
    // picture rows 250 to 299 here instead of 0 to 49.
    EXPECT_EQ(byObject.At(0, 0), Picture(0, 0));
    EXPECT_EQ(byObject.At(99, 49), Picture(99, 49));
    ExpectPart(byObject, part, part, "object");
    EXPECT_EQ(byPath.pixels, byObject.pixels);
}

TEST_F(DrawExport, OwnSizeDrawsAtTheGivenCorner) {
    Surface byObject(50, 40), byPath(50, 40);
    // The corner may lie off the surface: column 0 shows picture column 5, and rows 0 to 6 stay
    // untouched. The picture is also larger than the surface and must be cut at its right and
    // bottom edges.
    EXPECT_EQ(Rastrel_DrawImageObjectOnDC(m_hImage, byObject.Hdc(), -5, 7), 1);
    EXPECT_EQ(Rastrel_DrawImageOnDC(m_Picture.c_str(), byPath.Hdc(), -5, 7), 1);
    ExpectPart(byObject, RECT{0, 0, 400, 300}, RECT{-5, 7, 395, 307}, "object");
    EXPECT_EQ(byPath.pixels, byObject.pixels);
}

// What the panel does and what careless callers may pass: each returns 1,
// draws by the rule and nothing outside the surface.
TEST_F(DrawExport, AnyRectanglesDrawByTheRule) {
    const struct {
        const char *name;
        RECT src, dest;
    } cases[] = {
        {"panel view reaching past the picture", {350, 280, 438, 345}, {32, 32, 120, 97}},
        {"source half outside", {-100, -100, 300, 200}, {0, 0, 200, 150}},
        {"mirrored destination", {0, 0, 400, 300}, {200, 0, 0, 150}},
        {"mirrored source", {400, 300, 0, 0}, {0, 0, 200, 150}},
        {"empty source", {10, 10, 10, 50}, {0, 0, 200, 150}},
        {"far outside the surface", {0, 0, 400, 300}, {INT32_MAX - 10, 0, INT32_MAX, 10}},
        {"destination INT32_MIN..INT32_MAX", {0, 0, 400, 300}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {"source INT32_MIN..INT32_MAX", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 200, 150}},
        {"source bottom INT32_MIN", {0, INT32_MAX, 400, INT32_MIN}, {0, 0, 200, 150}},
        {"everything reversed and extreme", {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
         {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
    };
    for (const auto &c : cases) {
        Surface s(200, 150);
        EXPECT_EQ(Rastrel_DrawImageObjectRectOnDCRect(m_hImage, s.Hdc(), c.src, c.dest), 1) << c.name;
        // Cases without a usable source pixel still return 1 and must leave the surface alone. In
        // the half-outside case the scale is 2, so column x reads -100 + 2x: columns 0 to 49 stay
        // untouched and column 50 reads picture column 0.
        ExpectPart(s, c.src, c.dest, c.name);
    }
    // The middle of a 2^32 - 1 wide destination shows the picture's middle.
    Surface s(4, 4);
    Rastrel_DrawImageObjectOnDCRect(m_hImage, s.Hdc(), RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    // Pixel 0 lies 2^31 steps from the left edge, and 2^31 * 400 / (2^32 - 1) rounds down to 200;
    // the rows give 150 in the same way.
    EXPECT_EQ(s.At(0, 0), Picture(200, 150));
}

TEST_F(DrawExport, EveryDrawLeavesTheStretchModeAsItWas) {
    const RECT part = {0, 0, 10, 10};
    const std::function<int32_t(HDC)> draws[] = {
        [&](HDC dc) { return Rastrel_DrawImageOnDC(m_Picture.c_str(), dc, 0, 0); },
        [&](HDC dc) { return Rastrel_DrawImageOnDCRect(m_Picture.c_str(), dc, part); },
        [&](HDC dc) { return Rastrel_DrawImageRectOnDCRect(m_Picture.c_str(), dc, part, part); },
        [&](HDC dc) { return Rastrel_DrawImageObjectOnDC(m_hImage, dc, 0, 0); },
        [&](HDC dc) { return Rastrel_DrawImageObjectOnDCRect(m_hImage, dc, part); },
        [&](HDC dc) { return Rastrel_DrawImageObjectRectOnDCRect(m_hImage, dc, part, part); },
    };
    for (int32_t mode : {BLACKONWHITE, WHITEONBLACK, HALFTONE}) {
        int index = 0;
        for (const auto &draw : draws) {
            // A fresh surface for each draw, so neither the mode nor the pixels left by one call
            // can hide a failure of the next.
            Surface s(10, 10);
            s.dc.nStretchMode = mode;
            EXPECT_EQ(draw(s.Hdc()), 1) << "draw " << index;
            EXPECT_EQ(s.dc.nStretchMode, mode) << "draw " << index;
            // Shows that the draw took place; a call that did nothing would leave the mode
            // unchanged as well. Source pixel (0, 0) lands here unscaled or scaled, whatever mode
            // was set before.
            EXPECT_EQ(s.At(0, 0), Picture(0, 0)) << "draw " << index;
            ++index;
        }
    }
}

TEST_F(DrawExport, ResultsForMissingPicturesAndContexts) {
    // This handle is valid but has no picture behind it, a different case from the null handle;
    // both must give 0.
    ImageHandle empty = Rastrel_CreateEmptyImageObject();
    ASSERT_NE(empty, nullptr);
    const std::string missing = m_Dir.File("missing.bmp");
    const RECT r = {0, 0, 8, 8};
    Surface s(8, 8);
    for (ImageHandle h : {ImageHandle(nullptr), empty}) {
        EXPECT_EQ(Rastrel_DrawImageObjectOnDC(h, s.Hdc(), 0, 0), 0);
        EXPECT_EQ(Rastrel_DrawImageObjectOnDCRect(h, s.Hdc(), r), 0);
        EXPECT_EQ(Rastrel_DrawImageObjectRectOnDCRect(h, s.Hdc(), r, r), 0);
    }
    for (const char *path : {missing.c_str(), static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(Rastrel_DrawImageOnDC(path, s.Hdc(), 0, 0), 0);
        EXPECT_EQ(Rastrel_DrawImageOnDCRect(path, s.Hdc(), r), 0);
        EXPECT_EQ(Rastrel_DrawImageRectOnDCRect(path, s.Hdc(), r, r), 0);
    }
    // One surface serves all the failing calls above, so this single check covers each of them.
    EXPECT_TRUE(AllUntouched(s));
    // The picture holds pixels, so the call counts as done without a context.
    EXPECT_EQ(Rastrel_DrawImageObjectOnDC(m_hImage, nullptr, 0, 0), 1);
    EXPECT_EQ(Rastrel_DrawImageObjectRectOnDCRect(m_hImage, nullptr, r, r), 1);
    EXPECT_EQ(Rastrel_DrawImageOnDCRect(m_Picture.c_str(), nullptr, r), 1);
    Rastrel_DestroyImageObject(empty);
}

TEST_F(DrawExport, ObjectsOfEveryDepthDraw) {
    // New objects are zero-filled: black, with the grey palette's entry 0.
    for (int32_t bpp : {1, 4, 8, 16, 24, 32}) {
        // Seven pixels leave row padding at every depth here but 32 bits: at 24 bits a row has 21
        // bytes of pixels in 24.
        ImageHandle h = Rastrel_CreateImageObject(7, 5, bpp);
        ASSERT_NE(h, nullptr) << bpp;
        Surface s(16, 12);
        EXPECT_EQ(Rastrel_DrawImageObjectOnDCRect(h, s.Hdc(), RECT{1, 1, 15, 11}), 1) << bpp;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                // The destination is 14 x 10, twice the object's size, and leaves a border one
                // pixel wide that must stay untouched.
                const bool inside = x >= 1 && x < 15 && y >= 1 && y < 11;
                EXPECT_EQ(s.At(x, y), inside ? 0xFF000000u : kUntouched) << bpp << " bits at " << x << ", " << y;
            }
        Rastrel_DestroyImageObject(h);
    }
}

class Capture : public DrawExport {
protected:
    // Both coordinates stay below 256, so every screen pixel differs. The constant red also tells
    // captured pixels from black ones, even at (0, 0).
    Capture() : m_Screen(120, 100) {
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 120; ++x)
                m_Screen.At(x, y) = Opaque(0x77, uint8_t(y), uint8_t(x));
    }
    std::string PathOf(const char *name) { return m_Dir.File(name); }

    Surface m_Screen;
};

TEST_F(Capture, AreaBecomesA24BitPictureOfItsSize) {
    const std::string bmp = PathOf("area.bmp");
    ASSERT_EQ(Rastrel_CaptureDCToJPEG(m_Screen.Hdc(), RECT{10, 10, 110, 90}, bmp.c_str(), 80), 1);
    const std::string file = support::ReadFile(bmp);
    // Stops the test before the header reads below could run past the end of a short file.
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(Le32(file, 18), 100u);
    EXPECT_EQ(Le32(file, 22), 80u);
    // The bit count is the low half of this word; the high half belongs to the compression field.
    EXPECT_EQ(Le32(file, 28) & 0xFFFF, 24u);
    const size_t offset = Le32(file, 10), stride = 300;
    ASSERT_EQ(file.size(), offset + stride * 80);
    int mismatches = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            // Turns a top-down row into its place in the bottom-up file. Captured pixel (0, 0) is
            // at offset + 79 * 300 and must equal screen pixel (10, 10); its bytes are stored
            // blue, green, red.
            const size_t at = offset + size_t(79 - y) * stride + 3 * size_t(x);
            const uint32_t got = Opaque(uint8_t(file[at + 2]), uint8_t(file[at + 1]), uint8_t(file[at]));
            mismatches += got != m_Screen.At(x + 10, y + 10);
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(m_Screen.dc.nStretchMode, 0) << "capture leaves the context as it was";
}

TEST_F(Capture, AreaPastTheSurfaceIsBlackThere) {
    const std::string bmp = PathOf("edge.bmp");
    ASSERT_EQ(Rastrel_CaptureDCToJPEG(m_Screen.Hdc(), RECT{-4, -4, 4, 4}, bmp.c_str(), 80), 1);
    const std::string file = support::ReadFile(bmp);
    // Eight pixels take 24 bytes, already a multiple of four, so the rows have no padding.
    ASSERT_EQ(file.size(), 54u + 24 * 8);
    // Top-left pixel (outside) is the file's last row; pixel (4, 4) is (0, 0) of the screen.
    EXPECT_EQ(file.substr(54 + 7 * 24, 3), std::string(3, '\0'));
    // Row 4 from the top is file row 7 - 4 = 3, and column 4 starts at byte 12. The list form
    // keeps the leading zero bytes, at which a plain literal would end.
    EXPECT_EQ(file.substr(54 + 3 * 24 + 12, 3), std::string({'\0', '\0', '\x77'}));
}

TEST_F(Capture, FormatFollowsTheExtension) {
    // The upper-case extension checks that letter case does not matter when the format is chosen.
    const std::string png = PathOf("area.png"), jpg = PathOf("area.JPG");
    ASSERT_EQ(Rastrel_CaptureDCToJPEG(m_Screen.Hdc(), RECT{10, 10, 110, 90}, png.c_str(), 80), 1);
    // Files are recognised by their leading signature bytes, not by their name. The PNG is also
    // measured through the library, which shows that it can be read back.
    EXPECT_EQ(support::ReadFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    int32_t size[2] = {0, 0};
    EXPECT_EQ(Rastrel_GetImageSize(png.c_str(), size), 1);
    EXPECT_EQ(size[0], 100);
    EXPECT_EQ(size[1], 80);
    ASSERT_EQ(Rastrel_CaptureDCToJPEG(m_Screen.Hdc(), RECT{0, 0, 64, 48}, jpg.c_str(), 80), 1);
    EXPECT_EQ(support::ReadFile(jpg).substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(Capture, RefusesAndWritesNothing) {
    // Each copy differs from the working screen context in one field, so a refusal can be put down
    // to that field.
    DeviceContext palette = m_Screen.dc;
    palette.nBitsPerPixel = 8;
    DeviceContext noPixels = m_Screen.dc;
    noPixels.pBits = nullptr;
    const struct {
        const char *name;
        HDC dc;
        RECT area;
        const char *file;
    } cases[] = {
        {"empty area", m_Screen.Hdc(), {10, 10, 10, 50}, "a.bmp"},
        {"reversed area", m_Screen.Hdc(), {50, 50, 10, 10}, "a.bmp"},
        {"palette device", &palette, {0, 0, 10, 10}, "a.bmp"},
        {"no context", nullptr, {0, 0, 10, 10}, "a.bmp"},
        {"context without pixels", &noPixels, {0, 0, 10, 10}, "a.bmp"},
        {"area too large for a bitmap", m_Screen.Hdc(), {0, 0, INT32_MAX, INT32_MAX}, "a.bmp"},
        {"width past 32 bits", m_Screen.Hdc(), {INT32_MIN, 0, INT32_MAX, 10}, "a.bmp"},
        {"extension without a handler", m_Screen.Hdc(), {0, 0, 10, 10}, "a.pcx"},
        {"unknown extension", m_Screen.Hdc(), {0, 0, 10, 10}, "a.xyz"},
        {"no extension", m_Screen.Hdc(), {0, 0, 10, 10}, "a"},
    };
    for (const auto &c : cases) {
        // The file names repeat between cases, so a file left behind by one refusal would make the
        // later checks fail too. The width of the INT32_MIN to INT32_MAX area is 2^32 - 1, which
        // would wrap to -1 in 32 bits.
        EXPECT_EQ(Rastrel_CaptureDCToJPEG(c.dc, c.area, PathOf(c.file).c_str(), 80), 0) << c.name;
        EXPECT_FALSE(support::FileExists(PathOf(c.file))) << c.name;
    }
    EXPECT_EQ(Rastrel_CaptureDCToJPEG(m_Screen.Hdc(), RECT{0, 0, 10, 10}, nullptr, 80), 0);
    // Only the test picture is in the folder.
    EXPECT_EQ(support::ListDir(m_Dir.Path()).size(), 1u);
}

}  // namespace
