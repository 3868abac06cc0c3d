// White-box tests of the format handlers: the pixel formats each codec
// yields, and round trips through our own BMP and TGA writers.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <malloc.h>

#include <cstring>

#include "TestPictures.h"
#include "FormatHandler.h"
#include "Formats.h"
#include "KitImage.h"

using support::TempDir;
using kit::KitImage;

namespace {

support::PngOptions PaletteOptions(std::vector<uint8_t> palette) {
    support::PngOptions options;
    options.palette = std::move(palette);
    return options;
}

// Samples go out as red, green, blue, each rising at its own rate, so a swapped channel or axis
// changes the result. Pixel (4, 2) gives 16, 8, 6, the numbers the TIFF test looks for. The
// pictures made with it are at most 33 wide, so x * 4 stays at 128 or below and does not wrap.
void Gradient(int x, int y, uint8_t *out) {
    out[0] = uint8_t(x * 4);
    out[1] = uint8_t(y * 4);
    out[2] = uint8_t(x + y);
}

// Packed red, green, blue triples in which red rises, green falls and blue runs seven times as
// fast, wrapping from entry 37 on (259 becomes 3). Entry 10 is 10, 245, 70 and entry 4 is 4, 251,
// 28, so an entry read with its channels swapped shows at once.
std::vector<uint8_t> Palette256() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t(i);
        p[3 * i + 1] = uint8_t(255 - i);
        p[3 * i + 2] = uint8_t(i * 7);
    }
    return p;
}

}  // namespace

// The stored numbering: each format keeps its code; the codes once given
// to formats without a handler (pcx 2, psd 8, ico 9, xpm 10, oxo 11) name
// no format now, so their files are of an unknown format.
TEST(FormatTable, ExtensionAfterTheLastDotInAnyCase) {
    // Code 0 stands for no format. The odd paths pin down the rule: "a.jpg.bak" goes by its last
    // dot, ".jpg" counts as an extension with no name before it, and the dot in "dir.jpg/file"
    // belongs to the directory, so that file has none.
    const struct {
        const char *path;
        int code;
    } cases[] = {{"a.jpg", 3}, {"a.JPG", 3}, {"a.Jpeg", 3}, {"x.y/a.gif", 4}, {"a.PNG", 7},
                 {"a.tif", 6}, {"a.TIFF", 6}, {"a.bmp", 1}, {"a.tga", 5}, {"a.pcx", 0},
                 {"a.psd", 0}, {"a.ico", 0}, {"a.xpm", 0}, {"a.oxo", 0}, {"a.jpg.bak", 0},
                 {"noext", 0}, {"a.", 0}, {"a.jpgx", 0}, {"a.jp", 0}, {".jpg", 3}, {"dir.jpg/file", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(kit::FormatCodeOf(c.path), c.code) << c.path;
        // The code table and the reader factory have to agree: a path has a reader exactly when
        // its code is not 0. A format added to one and not the other fails here.
        EXPECT_EQ(kit::NewReaderFor(c.path) != nullptr, c.code != 0) << c.path;
    }
}

TEST(Jpeg, ColourLoadsAsBgrAndGreyAsEightBitWithItsPalette) {
    TempDir dir;
    // One flat colour over the whole picture keeps the loss of JPEG coding small, so a tolerance
    // of 3 levels is enough to tell the channels apart.
    support::WriteFile(dir.File("c.jpg"), support::MakeJpeg(33, 17, 3, 100, [](int, int, uint8_t *o) {
                            o[0] = 200, o[1] = 100, o[2] = 30;  // red, green, blue
                        }));
    support::WriteFile(dir.File("g.jpg"), support::MakeJpeg(20, 10, 1, 100, [](int x, int, uint8_t *o) {
                            o[0] = uint8_t(x * 12);
                        }));
    KitImage colour, grey;
    ASSERT_TRUE(colour.Load(dir.File("c.jpg").c_str()));
    EXPECT_EQ(colour.BitsPerPixel(), 24);
    EXPECT_NEAR(colour.Row(5)[0], 30, 3);   // blue first
    EXPECT_NEAR(colour.Row(5)[2], 200, 3);

    ASSERT_TRUE(grey.Load(dir.File("g.jpg").c_str()));
    ASSERT_EQ(grey.BitsPerPixel(), 8);
    // The palette must be the identity ramp, entry i holding level i. That is why the index in
    // Row(3)[10] can be compared directly with the grey level stored there, 10 * 12 = 120.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(grey.Palette()[i].rgbGreen, i);
    EXPECT_NEAR(grey.Row(3)[10], 120, 3);

    // The grey picture stays 8-bit grey through crop, resize and save.
    KitImage cut;
    ASSERT_TRUE(grey.Crop(cut, RECT{2, 2, 18, 9}));
    ASSERT_TRUE(cut.Resize(40, 21));
    // An entry from the middle of the ramp shows that both Crop and Resize hand the palette on to
    // their result.
    EXPECT_EQ(cut.Palette()[77].rgbRed, 77);
    ASSERT_TRUE(cut.Save(dir.File("g2.jpg").c_str(), 90));
    KitImage again;
    ASSERT_TRUE(again.Load(dir.File("g2.jpg").c_str()));
    // A colour JPEG loads as 24-bit, so getting 8 back shows that Save wrote a grey JPEG and did
    // not expand the picture through its palette.
    EXPECT_EQ(again.BitsPerPixel(), 8);
    EXPECT_EQ(again.Width(), 40);
}

// Decoded and resized pictures are written into blocks that are not zeroed
// first; each row's padding must still read as zero. Fresh allocations are
// filled with garbage here so a missed byte shows.
TEST(Jpeg, RowPaddingIsZeroAfterDecodeAndResize) {
    // With glibc this fills freed blocks with 0x5A and newly allocated ones with its complement,
    // 0xA5. Neither is zero, so padding nobody wrote cannot pass by luck. It must be set before
    // the pictures are allocated.
    mallopt(M_PERTURB, 0x5A);
    TempDir dir;
    // The widths are chosen to need padding when rows are rounded up to four bytes: 33 pixels of 3
    // bytes use 99 of 100, and 21 grey bytes use 21 of 24. The later resize to 63 wide leaves
    // padding as well, 189 of 192 and 63 of 64.
    support::WriteFile(dir.File("c.jpg"), support::MakeJpeg(33, 17, 3, 90, Gradient));
    support::WriteFile(dir.File("g.jpg"), support::MakeJpeg(21, 9, 1, 90, [](int x, int y, uint8_t *o) {
                            o[0] = uint8_t(x * 9 + y);
                        }));
    // Checks the bytes from the end of the pixels to the stride in each row. The used size counts
    // whole bytes per pixel, so this suits depths of 8 and more. A failing ASSERT leaves just the
    // lambda; the test around it goes on.
    auto expectZeroPadding = [](const KitImage &image) {
        const size_t used = size_t(image.Width()) * size_t(image.BitsPerPixel() / 8);
        for (int32_t y = 0; y < image.Height(); ++y)
            for (size_t i = used; i < image.Stride(); ++i)
                ASSERT_EQ(image.Row(y)[i], 0) << "row " << y << " byte " << i;
    };
    for (const char *name : {"c.jpg", "g.jpg"}) {
        KitImage image;
        ASSERT_TRUE(image.Load(dir.File(name).c_str())) << name;
        // Makes sure there is padding to look at. If the stride equalled the used bytes, the check
        // below would loop over nothing and pass.
        ASSERT_NE(image.Stride(), size_t(image.Width()) * size_t(image.BitsPerPixel() / 8));
        expectZeroPadding(image);
        ASSERT_TRUE(image.Resize(63, 31));
        expectZeroPadding(image);
    }
    // The setting holds for the whole process, so zero turns the filling off again for the tests
    // that run after this one.
    mallopt(M_PERTURB, 0);
}

TEST(Jpeg, CmykBecomesBgr) {
    TempDir dir;
    // Adobe-inverted CMYK: 255 means no ink. No cyan, full magenta -> red
    // and blue stay, green goes.
    support::WriteFile(dir.File("k.jpg"), support::MakeJpeg(16, 16, 4, 100, [](int, int, uint8_t *o) {
                            o[0] = 255, o[1] = 0, o[2] = 255, o[3] = 255;
                        }));
    KitImage image;
    ASSERT_TRUE(image.Load(dir.File("k.jpg").c_str()));
    EXPECT_EQ(image.BitsPerPixel(), 24);
    // The limits leave about 15 levels for coding loss, while a missed inversion would swap the
    // bright and dark channels and land far outside them.
    EXPECT_GT(image.Row(8)[0], 240);  // blue
    EXPECT_LT(image.Row(8)[1], 15);   // green
    EXPECT_GT(image.Row(8)[2], 240);  // red
}

TEST(Png, YieldsTheStoredLayout) {
    TempDir dir;
    const auto palette = Palette256();
    // bpp is the depth expected after loading. Samples of 16 bits come down to 8, 2-bit pictures
    // widen to 8 because bitmaps here have 1, 4 and 8 bits but not 2, and grey with alpha becomes
    // 32-bit colour with alpha.
    const struct {
        const char *name;
        int colourType, depth, bpp;
    } cases[] = {
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, 32}, {"rgb", PNG_COLOR_TYPE_RGB, 8, 24},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, 24},     {"pal1", PNG_COLOR_TYPE_PALETTE, 1, 1},
        {"pal2", PNG_COLOR_TYPE_PALETTE, 2, 8},    {"pal4", PNG_COLOR_TYPE_PALETTE, 4, 4},
        {"pal8", PNG_COLOR_TYPE_PALETTE, 8, 8},    {"grey2", PNG_COLOR_TYPE_GRAY, 2, 8},
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, 8},      {"greyA", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 32},
    };
    for (const auto &c : cases) {
        // The largest index the depth can hold: 1, 3, 15 or 255 for depths 1, 2, 4 and 8. The cap
        // at 8 keeps the 16-bit case at 255, which fits a byte and the 256-entry palette sliced
        // below.
        const int maxIndex = (1 << std::min(c.depth, 8)) - 1;
        // PNG does not allow more palette entries than the depth can address, so the palette is
        // cut to fit: 4 entries, or 12 bytes, at depth 2.
        const std::vector<uint8_t> pal(palette.begin(), palette.begin() + 3 * (maxIndex + 1));
        const std::string path = dir.File(std::string(c.name) + ".png");
        support::WriteFile(path, support::MakePng(9, 5, c.colourType, c.depth,
                                                    [&](int x, int y, uint8_t *o) {
                                                        // The first sample serves as palette index, grey
                                                        // level or red, depending on the colour type. The
                                                        // callback writes four samples whatever the type, so
                                                        // the buffer it is given needs room for four. At (3,
                                                        // 2) the RGBA picture gets 5, 60, 80, 75, which the
                                                        // checks after the loop use.
                                                        o[0] = uint8_t((x + y) & maxIndex);
                                                        o[1] = uint8_t(x * 20);
                                                        o[2] = uint8_t(y * 40);
                                                        o[3] = uint8_t(x * 25);
                                                    },
                                                    PaletteOptions(c.colourType == PNG_COLOR_TYPE_PALETTE ? pal : std::vector<uint8_t>{})));
        KitImage image;
        ASSERT_TRUE(image.Load(path.c_str())) << c.name;
        EXPECT_EQ(image.BitsPerPixel(), c.bpp) << c.name;
        EXPECT_EQ(image.Width(), 9);
        if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
            // Pixel (3, 1) has index 4 & maxIndex; its colour comes through.
            const unsigned index = 4u & unsigned(maxIndex);
            const uint8_t *row = image.Row(1);
            // Packed pixels start at the high end of a byte. At 4 bits, pixels 2 and 3 share byte
            // 1 and the odd one is the low half; at 1 bit, pixel 3 is bit 4 of byte 0. The
            // expected index is 4 for depths 4 and 8, and 0 for depths 1 and 2.
            const unsigned got = c.bpp == 8 ? row[3] : c.bpp == 4 ? (row[1] & 0x0Fu) : (row[0] >> 4) & 1u;
            EXPECT_EQ(got, index) << c.name;
            // The file's palette is red, green, blue, while RGBQUAD begins with blue, so blue
            // comes from the third byte of the triple: 28 for index 4.
            EXPECT_EQ(image.Palette()[index].rgbBlue, palette[3 * index + 2]) << c.name;
            EXPECT_EQ(image.Palette()[index].rgbReserved, 255) << c.name;
        }
    }
    KitImage rgba;
    ASSERT_TRUE(rgba.Load(dir.File("rgba.png").c_str()));
    EXPECT_EQ(rgba.Row(2)[4 * 3 + 3], 75);  // alpha of x = 3 kept
    EXPECT_EQ(rgba.Row(2)[4 * 3 + 0], 80);  // blue = third sample
    KitImage grey2;
    ASSERT_TRUE(grey2.Load(dir.File("grey2.png").c_str()));
    EXPECT_EQ(grey2.Row(0)[3], 255);  // grey level 3 of 3 widened to 255
}

TEST(Png, AlphaSurvivesARoundTrip) {
    TempDir dir;
    KitImage image, back;
    ASSERT_TRUE(image.Create(6, 4, 32));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            uint8_t *p = image.Row(y) + 4 * x;
            // The colours do not depend on alpha, so premultiplying would show: pixel (0, 0) has
            // alpha 0 and must still give back its 7. The largest alpha is 5 * 50 + 3 = 253, so
            // nothing wraps.
            p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 60), p[2] = 7, p[3] = uint8_t(x * 50 + y);
        }
    ASSERT_TRUE(image.Save(dir.File("a.png").c_str(), 0));
    ASSERT_TRUE(back.Load(dir.File("a.png").c_str()));
    ASSERT_EQ(back.BitsPerPixel(), 32);
    // Rows of 6 pixels take 24 bytes, a multiple of four, so the blocks can be compared whole
    // without padding getting in the way.
    EXPECT_EQ(std::memcmp(back.Bits(), image.Bits(), image.BitsSize()), 0);
}

TEST(Gif, LoadsTheFirstFrameOnly) {
    TempDir dir;
    // The first frame counts 0 to 95, so each pixel has its own index and a shifted row would
    // show. The second is 9 throughout, so loading it instead, or drawing it over the first, fails
    // at pixel 0.
    std::vector<uint8_t> first(12 * 8), second(12 * 8, 9);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i);
    support::WriteFile(dir.File("anim.gif"), support::MakeGif(12, 8, {first, second}, Palette256()));
    KitImage image;
    ASSERT_TRUE(image.Load(dir.File("anim.gif").c_str()));
    ASSERT_EQ(image.BitsPerPixel(), 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(image.Row(y)[x], first[size_t(y) * 12 + size_t(x)]);
    EXPECT_EQ(image.Palette()[10].rgbRed, 10);
    EXPECT_EQ(image.Palette()[10].rgbGreen, 245);
    EXPECT_EQ(image.Palette()[10].rgbBlue, 70);

    // Written back (8-bit keeps its palette; 24-bit is quantised).
    ASSERT_TRUE(image.Save(dir.File("copy.gif").c_str(), 0));
    KitImage copy;
    ASSERT_TRUE(copy.Load(dir.File("copy.gif").c_str()));
    EXPECT_EQ(std::memcmp(copy.Bits(), image.Bits(), image.BitsSize()), 0);
    KitImage rgb;
    ASSERT_TRUE(rgb.Create(30, 20, 24));
    // Fills the 90 pixel bytes (30 * 3) of each row with one value, giving two flat greys: dark in
    // rows 0 to 9, light in rows 10 to 19.
    for (int32_t y = 0; y < 20; ++y)
        std::memset(rgb.Row(y), y < 10 ? 0x20 : 0xE0, 90);
    ASSERT_TRUE(rgb.Save(dir.File("rgb.gif").c_str(), 0));
    // The object still holds the 12 x 8 picture from before, so this load also has to replace its
    // size and palette.
    ASSERT_TRUE(copy.Load(dir.File("rgb.gif").c_str()));
    // The quantiser is free to number its colours as it likes, so the test looks the colours up
    // through the palette and does not compare indices.
    const RGBQUAD top = copy.Palette()[copy.Row(0)[0]], bottom = copy.Palette()[copy.Row(19)[0]];
    EXPECT_NEAR(top.rgbRed, 0x20, 8);
    EXPECT_NEAR(bottom.rgbRed, 0xE0, 8);
}

TEST(Tiff, ThirtyTwoBitOnlyWithAlpha) {
    TempDir dir;
    support::WriteFile(dir.File("rgb.tif"), support::MakeTiff(7, 5, 3, Gradient));
    // A single opaque pixel among half-transparent ones shows that alpha is read for each pixel
    // and not set to one value for the page.
    support::WriteFile(dir.File("rgba.tif"), support::MakeTiff(7, 5, 4, [](int x, int y, uint8_t *o) {
                            o[0] = 255, o[1] = 0, o[2] = 0, o[3] = uint8_t(x == 0 && y == 0 ? 255 : 128);
                        }));
    KitImage rgb, rgba;
    ASSERT_TRUE(rgb.Load(dir.File("rgb.tif").c_str()));
    EXPECT_EQ(rgb.BitsPerPixel(), 24);
    EXPECT_EQ(rgb.Row(2)[3 * 4 + 2], 16);  // red of (4, 2)
    EXPECT_EQ(rgb.Row(2)[3 * 4 + 0], 6);   // blue
    ASSERT_TRUE(rgba.Load(dir.File("rgba.tif").c_str()));
    EXPECT_EQ(rgba.BitsPerPixel(), 32);
    EXPECT_EQ(rgba.Row(0)[3], 255);
    EXPECT_EQ(rgba.Row(1)[3], 128);

    ASSERT_TRUE(rgb.Save(dir.File("back.tiff").c_str(), 0));
    KitImage back;
    ASSERT_TRUE(back.Load(dir.File("back.tiff").c_str()));
    EXPECT_EQ(std::memcmp(back.Bits(), rgb.Bits(), rgb.BitsSize()), 0);
}

// Plain RGB and grey pages, in strips or tiles, compressed or not, with
// partial tiles and strips at the edges, give the pixels libtiff's RGBA
// interface gives; a page from the bottom up goes through that interface.
TEST(Tiff, StripsAndTilesGiveTheRgbaInterfacesPixels) {
    struct Case {
        const char *name;
        uint16_t samples, photometric, compression, orientation;
        uint32_t tile;  // 0: strips of 3 rows
    };
    const Case cases[] = {
        {"rgb", 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_TOPLEFT, 0},
        {"rgb-lzw", 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, ORIENTATION_TOPLEFT, 0},
        {"grey-packbits", 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, ORIENTATION_TOPLEFT, 0},
        {"rgb-tiled", 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_TOPLEFT, 16},
        {"grey-tiled-deflate", 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT, 16},
        {"rgb-bottom-up", 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_BOTLEFT, 0},
    };
    // Neither side is a multiple of 16, so tiles make a 3 x 2 grid whose last column holds 5
    // picture columns (32 to 36) and whose last row holds 5 picture rows (16 to 20).
    const uint32_t width = 37, height = 21;
    TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".tif");
        TIFF *pOut = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(pOut, nullptr);
        // TIFFSetField takes its values as variadic arguments, so their types must be what libtiff
        // reads: sizes as 32-bit numbers, while the 16-bit tags are promoted to int.
        TIFFSetField(pOut, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(pOut, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(pOut, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(pOut, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(pOut, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(pOut, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(pOut, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(pOut, TIFFTAG_ORIENTATION, c.orientation);
        // Columns, rows and channels step by different amounts, and the exclusive or breaks up the
        // regular slope, so pixels taken from the wrong place show. Sums wrap at 256: the last
        // channel at (36, 20) is 252 + 260 + 100 + 48 = 660, stored as 148.
        auto sample = [&](uint32_t x, uint32_t y, uint32_t s) { return uint8_t(x * 7 + y * 13 + s * 50 + (x ^ y)); };
        if (c.tile) {
            TIFFSetField(pOut, TIFFTAG_TILEWIDTH, c.tile);
            TIFFSetField(pOut, TIFFTAG_TILELENGTH, c.tile);
            // The size follows from the tags set so far, so they must come first: 16 * 16 * 3 =
            // 768 bytes for colour, 256 for grey.
            std::vector<uint8_t> tile(size_t(TIFFTileSize(pOut)));
            for (uint32_t ty = 0; ty < height; ty += c.tile)
                for (uint32_t tx = 0; tx < width; tx += c.tile) {
                    // TIFF stores edge tiles at full size, so the part beyond the picture is
                    // filled too. For tx = 32, columns 37 to 47 hold real-looking values that a
                    // reader has to drop.
                    for (uint32_t y = 0; y < c.tile; ++y)
                        for (uint32_t x = 0; x < c.tile; ++x)
                            for (uint32_t s = 0; s < c.samples; ++s)
                                tile[(size_t(y) * c.tile + x) * c.samples + s] = sample(tx + x, ty + y, s);
                    ASSERT_GE(TIFFWriteTile(pOut, tile.data(), tx, ty, 0, 0), 0);
                }
        } else {
            TIFFSetField(pOut, TIFFTAG_ROWSPERSTRIP, 3);
            std::vector<uint8_t> row(size_t(width) * c.samples);
            // Rows are written in file order, which compressed strips need. In the bottom-up case
            // this means that stored row 0 is the lowest row of the picture and is shown as row
            // 20.
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x)
                    for (uint32_t s = 0; s < c.samples; ++s)
                        row[size_t(x) * c.samples + s] = sample(x, y, s);
                ASSERT_GE(TIFFWriteScanline(pOut, row.data(), y, 0), 0);
            }
        }
        // Closing writes out the last data and the directory, so it has to happen before the file
        // is opened for reading.
        TIFFClose(pOut);

        TIFF *pIn = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(pIn, nullptr);
        std::vector<uint32_t> rgba(size_t(width) * height);
        // Asking for a top-left raster puts the top row first, matching Row(0); libtiff's plain
        // RGBA call starts from the bottom. The final 1 makes it stop at a read error, so a broken
        // file cannot serve as the reference.
        ASSERT_TRUE(TIFFReadRGBAImageOriented(pIn, width, height, rgba.data(), ORIENTATION_TOPLEFT, 1));
        TIFFClose(pIn);
        KitImage image;
        ASSERT_TRUE(image.Load(path.c_str())) << c.name;
        // Grey pages are expected as 24-bit too, unlike grey JPEGs, which stay at 8 bits.
        ASSERT_EQ(image.BitsPerPixel(), 24) << c.name;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = rgba[size_t(y) * width + x];
                const uint8_t *q = image.Row(int32_t(y)) + size_t(x) * 3;
                ASSERT_EQ(q[0], TIFFGetB(p)) << c.name << " at " << x << "," << y;
                ASSERT_EQ(q[1], TIFFGetG(p)) << c.name << " at " << x << "," << y;
                ASSERT_EQ(q[2], TIFFGetR(p)) << c.name << " at " << x << "," << y;
            }
    }
}

// Our own writers and readers give back every byte, at every depth they
// take, whatever the TGA flag.
TEST(BmpTga, RoundTrips) {
    TempDir dir;
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        KitImage image;
        ASSERT_TRUE(image.Create(11, 6, bpp));
        // Bytes that hold pixels, with the bits rounded up: 11 pixels take 2 bytes at 1 bit, 6 at
        // 4 bits and 33 at 24 bits. Filling and comparing both stop there, so padding has no say
        // in the result.
        const size_t used = (size_t(bpp) * 11 + 7) / 8;
        for (int32_t y = 0; y < 6; ++y)
            for (size_t b = 0; b < used; ++b)
                image.Row(y)[b] = uint8_t(b < 4 ? 0x5A : y * 31 + b * 7);  // some runs, some not
        // Depths without a palette return null here. Entry 1 is moved off its default so that a
        // reader that ignores the stored palette is noticed; RGBQUAD starts with blue, so this is
        // blue 10, green 20, red 30.
        if (image.Palette())
            image.Palette()[1] = RGBQUAD{10, 20, 30, 0};
        std::vector<std::string> names = {"p.bmp"};
        // The TGA files join in from 8 bits up; 1-bit and 4-bit pictures go through BMP alone.
        if (bpp >= 8)
            names.insert(names.end(), {"raw.tga", "rle.tga", "q80.tga", "zero.tga"});
        // Runs in step with names: p.bmp gets 0, raw.tga -1, rle.tga 1, q80.tga 80 and zero.tga 0.
        // A name added to one list needs its flag at the same place in the other.
        const int flags[] = {0, -1, 1, 80, 0};
        for (size_t n = 0; n < names.size(); ++n) {
            const std::string path = dir.File(std::to_string(bpp) + names[n]);
            ASSERT_TRUE(image.Save(path.c_str(), flags[n])) << path;
            KitImage back;
            ASSERT_TRUE(back.Load(path.c_str())) << path;
            ASSERT_EQ(back.BitsPerPixel(), bpp) << path;
            for (int32_t y = 0; y < 6; ++y)
                ASSERT_EQ(std::memcmp(back.Row(y), image.Row(y), used), 0) << path << " row " << y;
            if (image.Palette()) {
                EXPECT_EQ(back.Palette()[1].rgbGreen, 20) << path;
            }
        }
    }
}

TEST(Bmp, KeepsFiveSixFiveMasks) {
    TempDir dir;
    // With BI_BITFIELDS the three masks follow the 40-byte header directly, where a colour table
    // would otherwise start. Keeping them together in one struct gives that layout, so its address
    // can be passed as a BITMAPINFO.
    struct {
        BITMAPINFOHEADER h;
        uint32_t masks[3];
    } dib{};
    dib.h = BITMAPINFOHEADER{40, 4, 4, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    dib.masks[0] = 0xF800, dib.masks[1] = 0x07E0, dib.masks[2] = 0x001F;
    KitImage image, back;
    ASSERT_TRUE(image.CreateFromDib(reinterpret_cast<BITMAPINFO *>(&dib)));
    image.Row(0)[0] = 0xE0;  // pure green 0x07E0
    image.Row(0)[1] = 0x07;
    ASSERT_TRUE(image.Save(dir.File("m.bmp").c_str(), 0));
    ASSERT_TRUE(back.Load(dir.File("m.bmp").c_str()));
    // Without the masks the same bytes would mean another colour: read as 5-5-5, 0x07E0 is full
    // green plus the lowest bit of red.
    EXPECT_EQ(back.Header().biCompression, BI_BITFIELDS);
    EXPECT_EQ(back.Masks()[0], 0xF800u);
    EXPECT_EQ(back.Masks()[1], 0x07E0u);
    EXPECT_EQ(back.Row(0)[1], 0x07);
}

TEST(Bmp, PaletteFollowsTheHeaderAndItsColourCount) {
    // An 8-bit bitmap that stores only 2 colours (biClrUsed = 2), pixels
    // right behind them.
    support::Bytes file(14 + 40 + 8 + 4, 0);
    file[0] = 'B', file[1] = 'M';
    // Where the pixels start: 14 bytes of file header, 40 of info header and two 4-byte palette
    // entries, 62 in all.
    file[10] = 14 + 40 + 8;
    uint8_t *h = &file[14];
    // Low bytes of little-endian fields: header size 40, width 2, height 1, one plane, 8 bits a
    // pixel, and 2 colours used at offset 32.
    h[0] = 40, h[4] = 2, h[8] = 1, h[12] = 1, h[14] = 8, h[32] = 2;
    file[54] = 0x11, file[58] = 0x22;          // entries 0 and 1: blue
    file[62] = 1, file[63] = 0;                // pixels 1, 0
    TempDir dir;
    support::WriteFile(dir.File("few.bmp"), file);
    KitImage image;
    ASSERT_TRUE(image.Load(dir.File("few.bmp").c_str()));
    EXPECT_EQ(image.Palette()[1].rgbBlue, 0x22);
    // A reader that took 256 entries regardless would find entry 2 at 54 + 2 * 4 = 62, on the
    // first pixel, and give blue 1 instead of 2.
    EXPECT_EQ(image.Palette()[2].rgbBlue, 2);  // untouched ramp, not pixel bytes
    EXPECT_EQ(image.Row(0)[0], 1);
}

TEST(Tga, ReadsBottomUpRunLengthAcrossRows) {
    // 3 x 2, 24-bit, type 10, bottom-left origin: one repeat packet of 4
    // pixels crossing the row end, then 2 literal pixels.
    support::Bytes file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0,
                            0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    TempDir dir;
    support::WriteFile(dir.File("r.tga"), file);
    KitImage image;
    ASSERT_TRUE(image.Load(dir.File("r.tga").c_str()));
    // Packet 0x83 repeats 1, 2, 3 for 3 + 1 = 4 pixels: three fill the bottom row, which comes
    // first in the file, and the fourth opens the top row. Packet 0x01 then supplies the two
    // literal pixels that complete it.
    const uint8_t bottom[9] = {1, 2, 3, 1, 2, 3, 1, 2, 3}, top[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(image.Row(1), bottom, 9), 0);
    EXPECT_EQ(std::memcmp(image.Row(0), top, 9), 0);
}

TEST(Gif, DeepPicturesKeepUpTo256ColoursExactly) {
    // 256 distinct colours on the 5-bit grid: median cut gives each its
    // own entry, so the picture comes back unchanged.
    auto level = [](int l) { return uint8_t((l * 255 + 15) / 31); };
    KitImage image;
    ASSERT_TRUE(image.Create(32, 8, 24));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Splits the pixel number into 8 blues, 8 greens and 4 reds, 8 * 8 * 4 = 256 colours,
            // each used once. Pixel (13, 2) is number 77: blue level 20, green level 4 and red
            // level 8, or bytes 165, 33 and 66.
            const int i = y * 32 + x;
            uint8_t *p = image.Row(y) + 3 * x;
            p[0] = level(i % 8 * 4), p[1] = level(i / 8 % 8 * 4), p[2] = level(i / 64 * 8);
        }
    TempDir dir;
    ASSERT_TRUE(image.Save(dir.File("deep.gif").c_str(), 0));
    KitImage back;
    ASSERT_TRUE(back.Load(dir.File("deep.gif").c_str()));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const RGBQUAD c = back.Palette()[back.Row(y)[x]];
            const uint8_t *p = image.Row(y) + 3 * x;
            ASSERT_EQ(c.rgbBlue, p[0]) << x << "," << y;
            ASSERT_EQ(c.rgbGreen, p[1]) << x << "," << y;
            ASSERT_EQ(c.rgbRed, p[2]) << x << "," << y;
        }
}

TEST(Tga, FiveSixFivePicturesAreWrittenAsFiveFiveFive) {
    struct {
        BITMAPINFOHEADER h;
        uint32_t masks[3];
    } dib{};
    dib.h = BITMAPINFOHEADER{40, 2, 1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    dib.masks[0] = 0xF800, dib.masks[1] = 0x07E0, dib.masks[2] = 0x001F;
    KitImage image, back;
    ASSERT_TRUE(image.CreateFromDib(reinterpret_cast<BITMAPINFO *>(&dib)));
    // Pixels are little-endian, low byte first: 0xF800 is stored as 00 F8 and 0x07E0 as E0 07.
    image.Row(0)[0] = 0x00, image.Row(0)[1] = 0xF8;  // pure red
    image.Row(0)[2] = 0xE0, image.Row(0)[3] = 0x07;  // pure green
    TempDir dir;
    ASSERT_TRUE(image.Save(dir.File("565.tga").c_str(), 1));
    ASSERT_TRUE(back.Load(dir.File("565.tga").c_str()));
    EXPECT_EQ(back.Masks()[0], 0x7C00u);
    // Red keeps its five bits but moves down one place, from 0xF800 to 0x7C00. Green drops its
    // lowest bit, full scale 63 becoming 31, so 0x07E0 turns into 0x03E0.
    EXPECT_EQ(back.Row(0)[0] | back.Row(0)[1] << 8, 0x7C00);
    EXPECT_EQ(back.Row(0)[2] | back.Row(0)[3] << 8, 0x03E0);
}
