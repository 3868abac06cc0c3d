// KitImage::ResizeSmooth against a floating-point model of the Lanczos-3
// filter, the load at a reduced scale for a target size, and
// KitImage::Orient on a picture whose every pixel differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "TestPictures.h"
#include "TestSupport.h"
#include "KitImage.h"

using kit::KitImage;

namespace {

uint8_t Sample(int x, int y, int c) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    // Edges and noise, so overshoot and clipping both happen.
    const int base = ((x / 3 + y / 2) % 2) ? 30 : 220;
    // The noise runs from -30 to 30, so dark blocks hold 0 to 60 and light ones 190 to 250. Blocks
    // are 3 pixels wide and 2 high.
    return uint8_t(std::clamp(base + int((h >> 24) % 61) - 30, 0, 255));
}

// A flat picture gets 17, 77, 137 and 197 in its channels, so a mix-up between channels shows even
// where there is no detail.
void Fill(KitImage &image, int channels, bool flat) {
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            for (int c = 0; c < channels; ++c)
                image.Row(y)[x * channels + c] = flat ? uint8_t(17 + 60 * c) : Sample(x, y, c);
}

// The Lanczos-3 kernel: a sinc windowed by a sinc three times as wide, and zero from a distance of
// 3 on. The test for v == 0 avoids dividing zero by zero at the centre.
double Lanczos(double x) {
    auto sinc = [](double v) { return v == 0 ? 1.0 : std::sin(M_PI * v) / (M_PI * v); };
    return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0;
}

// The normalised weights of every source pixel for target pixel i.
std::vector<double> ModelWeights(int inSize, int outSize, int i) {
    // Shrinking stretches the kernel by the scale so that it averages over more source pixels;
    // enlarging leaves it at its own width. From 64 to 32 the scale is 2 and the kernel reaches 6
    // source pixels to each side.
    const double scale = double(inSize) / outSize, widen = std::max(scale, 1.0);
    // Positions are measured between pixel centres, hence the halves. From 64 to 32, target pixel
    // 0 is centred at 1.0, and source pixels 0 and 1 lie at -0.25 and 0.25 after widening.
    const double centre = (i + 0.5) * scale;
    std::vector<double> w(size_t(inSize), 0.0);
    double sum = 0;
    for (int s = 0; s < inSize; ++s) {
        const double d = (s + 0.5 - centre) / widen;
        w[size_t(s)] = Lanczos(d);
        sum += w[size_t(s)];
    }
    // Near an edge part of the kernel falls outside the picture, so the raw sum varies from pixel
    // to pixel. Dividing by it makes the weights add up to 1, which keeps flat areas flat up to
    // the border.
    for (double &v : w)
        v /= sum;
    return w;
}

struct Case {
    int inW, inH, outW, outH;
};

// Holds no state of its own; it only hands each Case of the list below to the test.
class SmoothModel : public ::testing::TestWithParam<Case> {};

TEST_P(SmoothModel, WithinOneLevelOfTheExactSumAndFlatStaysFlat) {
    const Case k = GetParam();
    for (int bpp : {8, 24, 32}) {
        const int channels = bpp / 8;
        for (bool flat : {false, true}) {
            KitImage image;
            ASSERT_TRUE(image.Create(k.inW, k.inH, bpp));
            Fill(image, channels, flat);
            KitImage source;
            ASSERT_TRUE(source.CopyFrom(image));
            ASSERT_TRUE(image.ResizeSmooth(k.outW, k.outH));
            ASSERT_EQ(image.Width(), k.outW);
            ASSERT_EQ(image.Height(), k.outH);
            ASSERT_EQ(image.BitsPerPixel(), bpp);
            int worst = 0;
            for (int y = 0; y < k.outH; ++y) {
                const std::vector<double> wy = ModelWeights(k.inH, k.outH, y);
                for (int x = 0; x < k.outW; ++x) {
                    const std::vector<double> wx = ModelWeights(k.inW, k.outW, x);
                    for (int c = 0; c < channels; ++c) {
                        double sum = 0;
                        for (int sy = 0; sy < k.inH; ++sy)
                            for (int sx = 0; sx < k.inW; ++sx)
                                sum += wy[size_t(sy)] * wx[size_t(sx)] *
                                       source.Row(sy)[sx * channels + c];
                        const int model = int(std::clamp(std::lround(sum), 0L, 255L));
                        const int got = image.Row(y)[x * channels + c];
                        if (flat) {
                            ASSERT_EQ(got, 17 + 60 * c) << x << "," << y;
                        }
                        worst = std::max(worst, std::abs(got - model));
                    }
                }
            }
            EXPECT_LE(worst, 1) << k.inW << "x" << k.inH << " -> " << k.outW << "x" << k.outH
                                << " at " << bpp << " bits";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmoothModel,
                         ::testing::Values(Case{37, 23, 10, 7},   // odd shrink
                                           Case{64, 48, 32, 24},  // by two
                                           Case{200, 9, 3, 2},    // large factor
                                           Case{5, 4, 13, 11},    // enlarging
                                           Case{40, 3, 7, 9},     // one axis each way
                                           Case{1, 1, 5, 3},      // from one pixel
                                           Case{17, 13, 1, 1},    // to one pixel
                                           Case{9, 1, 4, 1},      // one row
                                           Case{30, 20, 30, 7}));  // one axis unchanged

TEST(SmoothResize, OtherLayoutsBecomeTwentyFourBitsWithTheirColours) {
    // An 8-bit picture with a colour palette, filtered as colours.
    KitImage image;
    ASSERT_TRUE(image.Create(8, 8, 8));
    // One coloured entry is enough to stop the palette being grey. RGBQUAD is stored blue, green,
    // red, so the bytes expected below are 10, 120, 250, or 0a 78 fa. Blending the indices instead
    // would give meaningless colours.
    image.Palette()[3] = RGBQUAD{10, 120, 250, 0};
    for (int y = 0; y < 8; ++y)
        std::memset(image.Row(y), 3, 8);
    ASSERT_TRUE(image.ResizeSmooth(3, 5));
    ASSERT_EQ(image.BitsPerPixel(), 24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0, std::memcmp(image.Row(y) + 3 * x, "\x0a\x78\xfa", 3));

    // A 16-bit picture: 5-5-5 white stays white.
    KitImage wide;
    // White in 5-5-5 is 0x7FFF, stored low byte first as FF 7F.
    ASSERT_TRUE(wide.Create(6, 2, 16));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            wide.Row(y)[2 * x] = 0xFF, wide.Row(y)[2 * x + 1] = 0x7F;
    ASSERT_TRUE(wide.ResizeSmooth(2, 3));
    ASSERT_EQ(wide.BitsPerPixel(), 24);
    // Byte 5 of row 2 is the last colour byte of the last pixel in the 2 x 3 result, so the filter
    // has to reach the far corner.
    EXPECT_EQ(wide.Row(2)[5], 255);
}

TEST(SmoothResize, RefusedSizesLeaveThePictureAsItWas) {
    KitImage image;
    ASSERT_TRUE(image.Create(4, 4, 8));  // grey palette, stays 8 bits
    image.Row(1)[2] = 99;
    // A zero side, a negative side, a side of 65536, and a pair whose sides are each smaller than
    // that but which together ask for 1,600,000,000 pixels.
    for (auto size : {std::pair<int, int>{0, 3}, {3, -1}, {65536, 2}, {40000, 40000}}) {
        EXPECT_FALSE(image.ResizeSmooth(size.first, size.second));
        EXPECT_EQ(image.Width(), 4);
        EXPECT_EQ(image.Row(1)[2], 99);
    }
    EXPECT_TRUE(image.ResizeSmooth(4, 4));  // its own size: unchanged
    EXPECT_EQ(image.Row(1)[2], 99);
    EXPECT_TRUE(image.ResizeSmooth(2, 2));
    EXPECT_EQ(image.BitsPerPixel(), 8);
}

// Mostly smooth, so that a reduced decode can come close to the full one. The second channel is a
// ramp made for a width of 1000, reaching 254 at x = 999; the third carries noise of 0 to 15
// levels.
void PhotoLike(int x, int y, uint8_t *o) {
    const double wave = std::sin(x * 0.031) * std::cos(y * 0.047);
    o[0] = uint8_t(std::clamp(120 + int(90 * wave) + (x / 50 + y / 40) % 2 * 30, 0, 255));
    o[1] = uint8_t(x * 255 / 1000);
    o[2] = uint8_t(std::clamp(200 - y / 3 + Sample(x, y, 0) / 16, 0, 255));
}

TEST(LoadForSize, LargestReductionThatKeepsTwiceTheTarget) {
    support::TempDir dir;
    const std::string jpg = dir.File("photo.jpg");
    support::WriteFile(jpg, support::MakeJpeg(1000, 601, 3, 90, PhotoLike));
    struct Want {
        int width, height, gotWidth, gotHeight;
    };
    const Want table[] = {
        {1, 1, 125, 76},      // 1/8, sides rounded up
        {62, 38, 125, 76},    // exactly twice at 1/8
        {63, 38, 250, 151},   // one more: 1/4
        {100, 60, 250, 151},  // 1/4
        {200, 150, 500, 301}, // 1/2
        {251, 100, 1000, 601},// too large for 1/2: in full
        {640, 480, 1000, 601},
        {0, 100, 1000, 601},  // no target
        {100, -1, 1000, 601},
    };
    for (const Want &w : table) {
        KitImage image;
        ASSERT_TRUE(image.LoadForSize(jpg.c_str(), w.width, w.height));
        EXPECT_EQ(image.Width(), w.gotWidth) << w.width << "x" << w.height;
        EXPECT_EQ(image.Height(), w.gotHeight) << w.width << "x" << w.height;
        if (w.width > 0 && w.height > 0) {
            EXPECT_GE(image.Width(), std::min(2 * w.width, 1000));
            EXPECT_GE(image.Height(), std::min(2 * w.height, 601));
        }
    }
    // Other formats always load in full.
    const std::string png = dir.File("photo.png");
    support::WriteFile(png, support::MakePng(300, 200, 2, 8, PhotoLike));
    KitImage image;
    ASSERT_TRUE(image.LoadForSize(png.c_str(), 10, 10));
    EXPECT_EQ(image.Width(), 300);
}

TEST(LoadForSize, ShrunkOnLoadThenStretchedIsCloseToTheFullLoad) {
    support::TempDir dir;
    const std::string jpg = dir.File("photo.jpg");
    support::WriteFile(jpg, support::MakeJpeg(1000, 601, 3, 95, PhotoLike));
    KitImage full, reduced;
    ASSERT_TRUE(full.Load(jpg.c_str()));
    ASSERT_TRUE(reduced.LoadForSize(jpg.c_str(), 120, 72));
    ASSERT_LT(reduced.Width(), 1000);
    ASSERT_TRUE(full.ResizeSmooth(120, 72));
    ASSERT_TRUE(reduced.ResizeSmooth(120, 72));
    double total = 0;
    int worst = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 360; ++x) {
            const int d = std::abs(full.Row(y)[x] - reduced.Row(y)[x]);
            total += d;
            worst = std::max(worst, d);
        }
    EXPECT_LT(total / (72 * 360), 1.5);
    EXPECT_LE(worst, 24);
}

// The smooth load in planes against the float Lanczos-3 model of the full
// decode, beside the load at a reduced size followed by the filter in
// colour. Its luma (which the planes carry whole) is as close to the
// model's as that path's; its colours, whose planes it filters from their
// stored samples (the full decode interpolates them first), stay close. A
// plane out of place by a sample would miss by far more. Every JPEG layout
// it takes, reduced by the DCT and not, and one it leaves to the colour
// path.
TEST(LoadSmooth, InPlanesIsAsCloseToTheFullPictureAsTheColourPath) {
    support::TempDir dir;
    const std::string jpg = dir.File("photo.jpg");
    // A scan a component, sequential; or progressive with the last bit of
    // every coefficient left out (which libjpeg smooths, so the decode's
    // own loop leaves such a picture to libjpeg's).
    const std::vector<support::JpegScan> separate = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0},
                                                     {1, {2}, 0, 63, 0, 0}};
    const std::vector<support::JpegScan> unrefined = {{3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 1, 63, 0, 1},
                                                      {1, {1}, 1, 63, 0, 1}, {1, {2}, 1, 63, 0, 1}};
    struct Layout {
        const char *name;
        int components, h0, v0;
        bool progressive;
        const std::vector<support::JpegScan> *pScans;
    };
    const Layout layouts[] = {{"4:2:0", 3, 2, 2, false, nullptr}, {"4:2:2", 3, 2, 1, false, nullptr},
                              {"4:4:4", 3, 1, 1, false, nullptr}, {"4:4:0", 3, 1, 2, false, nullptr},
                              {"4:2:0 progressive", 3, 2, 2, true, nullptr},
                              {"4:2:0 in separate scans", 3, 2, 2, false, &separate},
                              {"4:2:0 unrefined", 3, 2, 2, false, &unrefined},
                              {"grey", 1, 1, 1, false, nullptr}, {"CMYK", 4, 1, 1, false, nullptr}};
    struct Target {
        int w, h;
    };
    // For a 1001 x 601 picture: reduced to about a quarter, 3/8 x 5/8 and
    // a half; full scale; one enlargement.
    const Target targets[] = {{120, 72}, {300, 100}, {240, 150}, {640, 480}, {1203, 700}};
    for (const Layout &layout : layouts) {
        support::JpegOptions options;
        options.lumaSampling[0] = layout.h0;
        options.lumaSampling[1] = layout.v0;
        options.progressive = layout.progressive;
        if (layout.pScans)
            options.scans = *layout.pScans;
        const int components = layout.components;
        support::WriteFile(jpg, support::MakeJpeg(1001, 601, components, 95,
                                                  [components](int x, int y, uint8_t *o) {
                                                      uint8_t v[3];
                                                      PhotoLike(x, y, v);
                                                      for (int c = 0; c < components; ++c)
                                                          o[c] = v[c % 3];
                                                  },
                                                  options));
        KitImage full;
        ASSERT_TRUE(full.Load(jpg.c_str()));
        for (const Target &t : targets) {
            const std::string what = std::string(layout.name) + " to " + std::to_string(t.w) + "x" +
                                     std::to_string(t.h);
            KitImage planes, colour;
            int32_t sourceWidth = 0, sourceHeight = 0;
            ASSERT_TRUE(planes.LoadSmooth(jpg.c_str(), t.w, t.h, &sourceWidth, &sourceHeight)) << what;
            EXPECT_EQ(sourceWidth, 1001);
            EXPECT_EQ(sourceHeight, 601);
            ASSERT_EQ(planes.Width(), t.w);
            ASSERT_EQ(planes.Height(), t.h);
            ASSERT_TRUE(colour.LoadForSize(jpg.c_str(), t.w, t.h));
            ASSERT_TRUE(colour.ResizeSmooth(t.w, t.h));
            ASSERT_EQ(planes.BitsPerPixel(), colour.BitsPerPixel()) << what;
            if (components == 4) {  // left to the colour path
                ASSERT_EQ(planes.BitsSize(), colour.BitsSize());
                EXPECT_EQ(std::memcmp(planes.Bits(), colour.Bits(), planes.BitsSize()), 0) << what;
                continue;
            }
            const int channels = planes.BitsPerPixel() / 8;
            // The model: the full decode through the exact filter, at every
            // eleventh row and column (enough to see a shift or a blur).
            auto weights = [](int inSize, int outSize, int i, int *pFirst) {
                std::vector<double> w = ModelWeights(inSize, outSize, i);
                int first = 0, last = inSize - 1;
                while (first < last && w[size_t(first)] == 0)
                    ++first;
                while (last > first && w[size_t(last)] == 0)
                    --last;
                *pFirst = first;
                return std::vector<double>(w.begin() + first, w.begin() + last + 1);
            };
            auto luma = [channels](const double *v) {
                return channels == 1 ? v[0] : 0.114 * v[0] + 0.587 * v[1] + 0.299 * v[2];
            };
            double planesLuma = 0, colourLuma = 0, planesColour = 0;
            int count = 0;
            for (int y = 0; y < t.h; y += 11) {
                int y0 = 0;
                const std::vector<double> wy = weights(601, t.h, y, &y0);
                for (int x = 0; x < t.w; x += 11) {
                    int x0 = 0;
                    const std::vector<double> wx = weights(1001, t.w, x, &x0);
                    double model[3] = {0, 0, 0}, a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
                    for (int c = 0; c < channels; ++c) {
                        for (size_t j = 0; j < wy.size(); ++j)
                            for (size_t i = 0; i < wx.size(); ++i)
                                model[c] += wy[j] * wx[i] * full.Row(y0 + int(j))[(x0 + int(i)) * channels + c];
                        model[c] = std::clamp(model[c], 0.0, 255.0);
                        a[c] = planes.Row(y)[x * channels + c];
                        b[c] = colour.Row(y)[x * channels + c];
                        planesColour += std::fabs(a[c] - model[c]) / channels;
                    }
                    planesLuma += std::fabs(luma(a) - luma(model));
                    colourLuma += std::fabs(luma(b) - luma(model));
                    ++count;
                }
            }
            // The planes are rounded to levels at the target and converted
            // after, the colour path rounds once: a fifth of a level more.
            EXPECT_LE(planesLuma / count, colourLuma / count + 0.2) << what;
            EXPECT_LT(planesColour / count, 1.5) << what;
        }
    }
}

TEST(LoadSmooth, FailsWhereLoadFailsAndKeepsTheImage) {
    support::TempDir dir;
    const std::string cut = dir.File("cut.jpg");
    support::Bytes file = support::MakeJpeg(300, 200, 3, 90, PhotoLike);
    file.resize(file.size() / 2);
    support::WriteFile(cut, file);
    KitImage image;
    ASSERT_TRUE(image.Create(5, 4, 24));
    image.Row(0)[0] = 42;
    int32_t width = -1, height = -1;
    EXPECT_FALSE(image.LoadSmooth(cut.c_str(), 20, 10, &width, &height));
    EXPECT_FALSE(image.LoadSmooth(dir.File("missing.jpg").c_str(), 20, 10, &width, &height));
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Row(0)[0], 42);
    EXPECT_EQ(width, -1);
    // Another format loads, then filters.
    const std::string png = dir.File("p.png");
    support::WriteFile(png, support::MakePng(30, 20, 2, 8, PhotoLike));
    KitImage expected;
    ASSERT_TRUE(expected.Load(png.c_str()));
    ASSERT_TRUE(expected.ResizeSmooth(13, 41));
    ASSERT_TRUE(image.LoadSmooth(png.c_str(), 13, 41, &width, &height));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    ASSERT_EQ(image.BitsSize(), expected.BitsSize());
    EXPECT_EQ(std::memcmp(image.Bits(), expected.Bits(), image.BitsSize()), 0);
}

// Where the stored top-left, top-right and bottom-left pixels show for
// each orientation, as corners of the upright picture: 0 top-left, 1
// top-right, 2 bottom-left, 3 bottom-right.
struct Corners {
    // Orientation 6 is {1, 3, 0}: the stored top-left shows at the top right, top-right at the
    // bottom right and bottom-left at the top left, a quarter turn clockwise. Bit 0 of a corner
    // number means right, bit 1 means bottom.
    int orientation, topLeft, topRight, bottomLeft;
};

TEST(Orient, EachOrientationPutsTheCornersWhereTheTagSays) {
    const Corners table[] = {{1, 0, 1, 2}, {2, 1, 0, 3}, {3, 3, 2, 1}, {4, 2, 3, 0},
                             {5, 0, 2, 1}, {6, 1, 3, 0}, {7, 3, 1, 2}, {8, 2, 0, 3}};
    // The sides differ, so a turn that fails to swap them is noticed. The pixel values run from 1
    // to 24 without repeating.
    constexpr int W = 4, H = 3;
    for (const Corners &t : table) {
        for (int bpp : {8, 24, 32}) {
            const int bytes = bpp / 8;
            KitImage image;
            ASSERT_TRUE(image.Create(W, H, bpp));
            // Only the horizontal resolution is set; after a quarter turn it has to appear as the
            // vertical one.
            image.Header().biXPelsPerMeter = 100;
            // Pixel (x, y) holds 10 * y + x + 1 in every byte.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    std::memset(image.Row(y) + x * bytes, 10 * y + x + 1, size_t(bytes));
            ASSERT_TRUE(image.Orient(t.orientation));
            // Orientations 5 to 8 exchange rows and columns, so width and height swap.
            const bool turned = t.orientation >= 5;
            const int w = turned ? H : W, h = turned ? W : H;
            ASSERT_EQ(image.Width(), w);
            ASSERT_EQ(image.Height(), h);
            EXPECT_EQ(turned ? image.Header().biYPelsPerMeter : image.Header().biXPelsPerMeter, 100);
            // The corners fix the whole map: it is linear in x and y.
            auto at = [&](int corner, int *px, int *py) {
                *px = corner & 1 ? w - 1 : 0;
                *py = corner & 2 ? h - 1 : 0;
            };
            int x0, y0, x1, y1, x2, y2;
            at(t.topLeft, &x0, &y0);
            at(t.topRight, &x1, &y1);
            at(t.bottomLeft, &x2, &y2);
            for (int sy = 0; sy < H; ++sy)
                for (int sx = 0; sx < W; ++sx) {
                    // The corner differences are 0 or a whole side less one, so the divisions are
                    // exact. For orientation 6, stored pixel (1, 2) gives dx = 2 + 0 - 2 * 2 / 2 =
                    // 0 and dy = 0 + 3 * 1 / 3 + 0 = 1, and its value 22 is looked for at (0, 1).
                    const int dx = x0 + (x1 - x0) * sx / (W - 1) + (x2 - x0) * sy / (H - 1);
                    const int dy = y0 + (y1 - y0) * sx / (W - 1) + (y2 - y0) * sy / (H - 1);
                    for (int b = 0; b < bytes; ++b)
                        ASSERT_EQ(image.Row(dy)[dx * bytes + b], 10 * sy + sx + 1)
                            << "orientation " << t.orientation << " pixel " << sx << "," << sy;
                }
        }
    }
}

TEST(Orient, RefusesWhatItCannotTurn) {
    KitImage image;
    EXPECT_FALSE(image.Orient(6));  // empty
    ASSERT_TRUE(image.Create(3, 2, 24));
    // Values on both sides of the valid range 1 to 8; the width checked afterwards shows the
    // picture was not turned.
    for (int o : {0, 9, -1})
        EXPECT_FALSE(image.Orient(o));
    EXPECT_EQ(image.Width(), 3);
    KitImage bits;
    // At 4 bits two pixels share a byte, and turning is refused. Orientation 1 still succeeds, as
    // it moves nothing.
    ASSERT_TRUE(bits.Create(3, 2, 4));
    EXPECT_FALSE(bits.Orient(6));
    EXPECT_TRUE(bits.Orient(1));
}

}  // namespace
