// White-box tests of KitImage's resize, crop and copy on the pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "KitImage.h"

using kit::KitImage;

namespace {

// Writes a value unique to (x, y) into every byte of each pixel's slot.
void FillCoordinates(KitImage &image) {
    // Needs a depth of whole bytes. The low 12 bits hold x and the next 12 hold y, and on a
    // little-endian machine the lowest bytes are stored. At 24 and 32 bits, each position below
    // 4096 is distinct; 16 bits keep x and four bits of y, and 8 bits only the low byte of x.
    const int bytes = image.BitsPerPixel() / 8;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x) {
            const uint32_t v = uint32_t(x) | (uint32_t(y) << 12);
            std::memcpy(image.Row(y) + size_t(x) * size_t(bytes), &v, size_t(bytes));
        }
}

uint32_t PixelAt(const KitImage &image, int32_t x, int32_t y) {
    // Starts at zero so that bytes beyond the pixel's width read as zero and depths can be
    // compared as plain numbers. A depth below 8 would copy nothing and give 0.
    uint32_t v = 0;
    const int bytes = image.BitsPerPixel() / 8;
    std::memcpy(&v, image.Row(y) + size_t(x) * size_t(bytes), size_t(bytes));
    return v;
}

}  // namespace

TEST(Resize, ReducesByTakingTopLeftAlignedSourcePixels) {
    KitImage image;
    ASSERT_TRUE(image.Create(3000, 2000, 24));
    FillCoordinates(image);
    ASSERT_TRUE(image.Resize(1000, 500));
    ASSERT_EQ(image.Width(), 1000);
    ASSERT_EQ(image.Height(), 500);
    // The reduction is 3 across and 4 down, so target (x, y) must hold source (3x, 4y), with no
    // averaging. The last pixel comes from (2997, 1996), and both numbers fit in their 12 bits.
    for (int32_t y = 0; y < 500; ++y)
        for (int32_t x = 0; x < 1000; ++x)
            ASSERT_EQ(PixelAt(image, x, y), uint32_t(3 * x) | (uint32_t(4 * y) << 12)) << x << "," << y;
    EXPECT_EQ(PixelAt(image, 999, 499), 2997u | (1996u << 12));
}

TEST(Resize, EnlargesTwoByTwoToFiveByFive) {
    KitImage image;
    ASSERT_TRUE(image.Create(2, 2, 8));
    image.Row(0)[0] = 1;
    image.Row(0)[1] = 2;
    image.Row(1)[0] = 3;
    image.Row(1)[1] = 4;
    ASSERT_TRUE(image.Resize(5, 5));
    // Column x reads source column x * 2 / 5 in whole numbers: 0, 0, 0, 1, 1. Rows follow the same
    // rule, so the first source pixel covers three by three and the last two by two.
    const uint8_t expected[5][5] = {{1, 1, 1, 2, 2}, {1, 1, 1, 2, 2}, {1, 1, 1, 2, 2},
                                    {3, 3, 3, 4, 4}, {3, 3, 3, 4, 4}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.Row(y)[x], expected[y][x]) << x << "," << y;
}

// Every pixel width, odd sizes both ways, against the formula itself.
TEST(Resize, MatchesTheMappingAtEveryDepth) {
    // The fixed seed gives the same sizes on every run, and adding 1 below keeps each of them
    // above zero.
    std::mt19937 random(7);
    for (int bpp : {8, 16, 24, 32}) {
        for (int round = 0; round < 6; ++round) {
            const int32_t w = 1 + int32_t(random() % 97), h = 1 + int32_t(random() % 61);
            const int32_t nw = 1 + int32_t(random() % 131), nh = 1 + int32_t(random() % 71);
            KitImage source, image;
            ASSERT_TRUE(source.Create(w, h, bpp));
            FillCoordinates(source);
            // Resize works in place, so source is kept as the untouched picture to compare with.
            ASSERT_TRUE(image.CopyFrom(source));
            ASSERT_TRUE(image.Resize(nw, nh));
            // Shifting a 32-bit value by 32 is undefined, so the full mask is written out for that
            // depth.
            const uint32_t mask = bpp == 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1);
            for (int32_t y = 0; y < nh; ++y)
                for (int32_t x = 0; x < nw; ++x)
                    ASSERT_EQ(PixelAt(image, x, y), PixelAt(source, x * w / nw, y * h / nh) & mask)
                        << bpp << " bpp " << w << "x" << h << " -> " << nw << "x" << nh;
            // Row padding stays zero.
            const size_t used = size_t(nw) * size_t(bpp / 8);
            // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits use 15 of 16,
            // leaving one byte to check.
            for (int32_t y = 0; y < nh; ++y)
                for (size_t b = used; b < image.Stride(); ++b)
                    ASSERT_EQ(image.Row(y)[b], 0);
        }
    }
}

TEST(Resize, NoOpsLeaveThePixelsUntouched) {
    struct Case {
        int bpp;
        // The same size, a zero or negative side, and the packed depths 4 and 1 all return true
        // and change nothing, so true does not mean that the picture has the size asked for.
        int32_t width, height;
    } cases[] = {{24, 40, 30}, {24, 0, 100}, {24, 100, 0}, {24, -5, 10}, {4, 80, 60}, {1, 10, 10}};
    for (const Case &c : cases) {
        KitImage image;
        ASSERT_TRUE(image.Create(40, 30, c.bpp));
        for (size_t i = 0; i < image.BitsSize(); ++i)
            image.Bits()[i] = uint8_t(i * 31);
        const std::vector<uint8_t> before(image.Bits(), image.Bits() + image.BitsSize());
        // The address is compared as well as the bytes, so replacing the buffer with an equal one
        // would fail.
        const uint8_t *pBits = image.Bits();
        EXPECT_TRUE(image.Resize(c.width, c.height));
        EXPECT_EQ(image.Width(), 40);
        EXPECT_EQ(image.Height(), 30);
        EXPECT_EQ(image.Bits(), pBits);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), image.Bits()));
    }
}

TEST(Resize, KeepsPaletteAndMasks) {
    KitImage grey;
    ASSERT_TRUE(grey.Create(10, 10, 8));
    // RGBQUAD stores blue, green, red, reserved, so red is the third value, 3.
    grey.Palette()[5] = RGBQUAD{1, 2, 3, 4};
    ASSERT_TRUE(grey.Resize(3, 7));
    EXPECT_EQ(grey.Palette()[5].rgbRed, 3);
    EXPECT_EQ(grey.Palette()[5].rgbReserved, 4);

    KitImage rgb565;
    // With BI_BITFIELDS the three masks follow the 40-byte header directly, and this struct
    // reproduces that layout in memory.
    struct {
        BITMAPINFOHEADER h;
        uint32_t masks[3];
    } dib{};
    dib.h = BITMAPINFOHEADER{40, 12, 9, 1, 16, BI_BITFIELDS, 0, 2835, 2835, 0, 0};
    dib.masks[0] = 0xF800;
    dib.masks[1] = 0x07E0;
    dib.masks[2] = 0x001F;
    ASSERT_TRUE(rgb565.CreateFromDib(reinterpret_cast<BITMAPINFO *>(&dib)));
    ASSERT_TRUE(rgb565.Resize(5, 4));
    KitImage cut;
    // Cuts from the picture already resized to 5 x 4, so the masks in cut have passed through both
    // operations.
    ASSERT_TRUE(rgb565.Crop(cut, RECT{1, 1, 3, 3}));
    for (const KitImage *p : {&rgb565, &cut}) {
        EXPECT_EQ(p->Header().biCompression, BI_BITFIELDS);
        EXPECT_EQ(p->Masks()[0], 0xF800u);
        EXPECT_EQ(p->Masks()[1], 0x07E0u);
        EXPECT_EQ(p->Masks()[2], 0x001Fu);
        EXPECT_EQ(p->Header().biXPelsPerMeter, 2835);
    }
}

TEST(Crop, ClipsToThePicture) {
    KitImage image, target;
    ASSERT_TRUE(image.Create(100, 100, 24));
    FillCoordinates(image);
    // The negative corner is clipped to (0, 0) without shifting the rest: the result is 50 x 40,
    // and its first pixel is the picture's first.
    ASSERT_TRUE(image.Crop(target, RECT{-10, -10, 50, 40}));
    ASSERT_EQ(target.Width(), 50);
    ASSERT_EQ(target.Height(), 40);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x)
            ASSERT_EQ(PixelAt(target, x, y), PixelAt(image, x, y));

    // The right and bottom edges are exclusive, so clipping to 100 leaves 10 columns from 90 and 5
    // rows from 95. The target's earlier 50 x 40 picture is replaced.
    ASSERT_TRUE(image.Crop(target, RECT{90, 95, 200, 300}));
    EXPECT_EQ(target.Width(), 10);
    EXPECT_EQ(target.Height(), 5);
    EXPECT_EQ(PixelAt(target, 0, 0), PixelAt(image, 90, 95));
}

TEST(Crop, RefusalsLeaveTheTargetAsItWas) {
    KitImage image, fourBit, empty, target;
    ASSERT_TRUE(image.Create(100, 100, 24));
    ASSERT_TRUE(fourBit.Create(100, 100, 4));
    ASSERT_TRUE(target.Create(7, 3, 8));
    // Six refusals share this target, so its unchanged address and width at the end cover them
    // all. Unlike Resize, Crop answers false for a 4-bit picture, and it also refuses the image as
    // its own target.
    const uint8_t *pBits = target.Bits();
    EXPECT_FALSE(image.Crop(target, RECT{100, 0, 150, 50}));   // right of the picture
    EXPECT_FALSE(image.Crop(target, RECT{-50, -50, 0, 0}));    // touches only a corner
    EXPECT_FALSE(image.Crop(target, RECT{30, 30, 20, 40}));    // inverted
    EXPECT_FALSE(fourBit.Crop(target, RECT{0, 0, 10, 10}));
    EXPECT_FALSE(empty.Crop(target, RECT{0, 0, 10, 10}));
    EXPECT_FALSE(image.Crop(image, RECT{0, 0, 10, 10}));
    EXPECT_EQ(target.Bits(), pBits);
    EXPECT_EQ(target.Width(), 7);
    EXPECT_EQ(image.Width(), 100);
}

TEST(Create, FollowsTheDibLayout) {
    KitImage image;
    ASSERT_TRUE(image.Create(5, 3, 24));
    // 5 pixels of 3 bytes take 15, rounded up to 16. Rows are stored bottom up, so with 3 rows the
    // top one starts at byte 32.
    EXPECT_EQ(image.Stride(), 16u);
    EXPECT_EQ(image.Header().biSize, 40u);
    EXPECT_EQ(image.Header().biPlanes, 1);
    // The top row is the buffer's last.
    EXPECT_EQ(image.Row(0), image.Bits() + 2 * 16);
    EXPECT_EQ(image.Row(2), image.Bits());

    // The default palette is a grey ramp in steps of 255 / (colours - 1): 255 for 2 colours, 17
    // for 16 and 1 for 256.
    const struct {
        int bpp;
        uint8_t second, last;
    } ramps[] = {{1, 255, 255}, {4, 17, 255}, {8, 1, 255}};
    for (const auto &r : ramps) {
        ASSERT_TRUE(image.Create(3, 3, r.bpp));
        EXPECT_EQ(image.PaletteSize(), 1 << r.bpp);
        EXPECT_EQ(image.Palette()[1].rgbGreen, r.second);
        EXPECT_EQ(image.Palette()[image.PaletteSize() - 1].rgbBlue, r.last);
        EXPECT_EQ(image.Palette()[1].rgbReserved, 0);
    }
    ASSERT_TRUE(image.Create(3, 3, 16));
    // With no masks given, 16 bits means five bits a colour, with red on top at 0x7C00; this is
    // the layout BI_RGB implies.
    EXPECT_EQ(image.Masks()[0], 0x7C00u);
    EXPECT_EQ(image.Header().biCompression, BI_RGB);
}

TEST(Create, RejectionsLeaveTheImageUnchanged) {
    KitImage image;
    ASSERT_TRUE(image.Create(9, 9, 32));
    const uint8_t *pBits = image.Bits();
    // In 65535 x 65535 each side is allowed, but the pixels would take about 12 GiB. The depth
    // 65544 is 65536 + 8, so a check made after narrowing it to 16 bits would see a valid 8.
    const int32_t rejected[][3] = {{10, 10, 12}, {0, 10, 24}, {10, -1, 24}, {65536, 1, 8},
                                   {1, 65536, 8}, {65535, 65535, 24}, {10, 10, 65544}};
    for (const auto &r : rejected) {
        EXPECT_FALSE(image.Create(r[0], r[1], r[2])) << r[0] << "x" << r[1] << "x" << r[2];
        EXPECT_EQ(image.Bits(), pBits);
        EXPECT_EQ(image.Width(), 9);
    }
    // The largest picture allowed: 1 GiB of pixels, 65535 wide.
    EXPECT_TRUE(image.Create(65535, 4096, 32));
}

TEST(Copy, IsExactAndIndependent) {
    KitImage source, copy;
    ASSERT_TRUE(source.Create(13, 7, 8));
    FillCoordinates(source);
    source.Palette()[200] = RGBQUAD{9, 8, 7, 6};
    ASSERT_TRUE(copy.CopyFrom(source));
    // The size includes row padding, 7 rows of 16 bytes for 13 pixels, so the comparison below
    // covers the padding too.
    ASSERT_EQ(copy.BitsSize(), source.BitsSize());
    EXPECT_EQ(std::memcmp(copy.Bits(), source.Bits(), source.BitsSize()), 0);
    EXPECT_EQ(std::memcmp(copy.Palette(), source.Palette(), 256 * sizeof(RGBQUAD)), 0);
    EXPECT_NE(copy.Bits(), source.Bits());
    EXPECT_EQ(std::memcmp(&copy.Header(), &source.Header(), sizeof(BITMAPINFOHEADER)), 0);

    // The description must carry the palette as well as the header: entry 200 was set to {9, 8, 7,
    // 6}, whose red is 7.
    auto desc = source.MakeDibDescription();
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->bmiColors[200].rgbRed, 7);
}
