// The fit of a picture into the size asked for: exact, within, no-enlarge.
#include "OutputSize.h"

#include "AppSettings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(OutputSize, FitsByTheModeAndRounds)
{
    const struct {
        int32_t w, h;        // the source
        int32_t bw, bh;      // the box
        int32_t nFit;
        bool bNoEnlarge;
        int32_t ow, oh;      // the size expected
    } cases[] = {
        // exact: the box, whatever the proportions
        {5640, 3172, 640, 480, FitExact, false, 640, 480},
        {100, 50, 640, 480, FitExact, false, 640, 480},
        // exact, no-enlarge: each side the smaller of box and source
        {100, 50, 640, 480, FitExact, true, 100, 50},
        {800, 300, 640, 480, FitExact, true, 640, 300},
        {300, 800, 640, 480, FitExact, true, 300, 480},
        {5640, 3172, 640, 480, FitExact, true, 640, 480},
        // within: the width meets the box first, or the height, or both
        {5640, 3172, 640, 480, FitWithin, false, 640, 360},   // 359.9 rounds up
        {3172, 5640, 640, 480, FitWithin, false, 270, 480},   // 269.96
        {4000, 3000, 640, 480, FitWithin, false, 640, 480},   // the same proportions
        {1001, 500, 640, 480, FitWithin, false, 640, 320},    // 319.68
        {3, 2, 2, 100, FitWithin, false, 2, 1},               // 1.33 rounds down
        {2, 3, 100, 1, FitWithin, false, 1, 1},               // 0.67 rounds up to 1
        {4, 1, 1, 100, FitWithin, false, 1, 1},               // 0.25: never below 1
        {65535, 1, 640, 480, FitWithin, false, 640, 1},       // 0.0098: still 1
        {1, 65535, 640, 480, FitWithin, false, 1, 480},
        {8, 3, 16, 100, FitWithin, false, 16, 6},             // enlarged
        {2, 1, 3, 100, FitWithin, false, 3, 2},               // 1.5: a half rounds up
        // within, no-enlarge: a picture inside the box keeps its size
        {8, 3, 16, 100, FitWithin, true, 8, 3},
        {640, 480, 640, 480, FitWithin, true, 640, 480},
        {641, 100, 640, 480, FitWithin, true, 640, 100},      // 99.84: shrunk as without it
        {5640, 3172, 640, 480, FitWithin, true, 640, 360},
        // an unknown fit reads as exact
        {5640, 3172, 640, 480, 9, false, 640, 480},
        // the largest sides: no overflow in the products
        {65535, 65534, 65535, 65535, FitWithin, false, 65535, 65534},
        {INT32_MAX, INT32_MAX - 1, INT32_MAX, 7, FitWithin, false, 7, 7},
    };
    for (const auto &c : cases) {
        OutputBox box;
        box.nWidth = c.bw;
        box.nHeight = c.bh;
        box.nFit = c.nFit;
        box.bNoEnlarge = c.bNoEnlarge;
        int32_t w = -1, h = -1;
        ASSERT_TRUE(FitOutputSize(c.w, c.h, box, &w, &h)) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh << " fit " << c.nFit
                           << (c.bNoEnlarge ? " no-enlarge" : "");
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh << " fit " << c.nFit
                           << (c.bNoEnlarge ? " no-enlarge" : "");
    }
}

TEST(OutputSize, RefusesEmptySizesAndTakesTheBoxOfItsPage)
{
    OutputBox box;
    box.nWidth = 640;
    box.nHeight = 480;
    int32_t w = 7, h = 7;
    EXPECT_FALSE(FitOutputSize(0, 10, box, &w, &h));
    EXPECT_FALSE(FitOutputSize(10, -1, box, &w, &h));
    EXPECT_FALSE(FitOutputSize(10, 10, box, nullptr, &h));
    box.nHeight = 0;
    EXPECT_FALSE(FitOutputSize(10, 10, box, &w, &h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);

    AppSettingsRecord settings;
    ResetSettings(&settings);
    settings.Width = 100;
    settings.Height = 90;
    settings.OneNewWidth = 30;
    settings.OneNewHeight = 20;
    settings.Fit = FitWithin;
    settings.NoEnlarge = true;
    const OutputBox batch = OutputBoxOf(settings, false);
    const OutputBox one = OutputBoxOf(settings, true);
    EXPECT_EQ(batch.nWidth, 100);
    EXPECT_EQ(batch.nHeight, 90);
    EXPECT_EQ(one.nWidth, 30);
    EXPECT_EQ(one.nHeight, 20);
    EXPECT_EQ(one.nFit, FitWithin);
    EXPECT_TRUE(one.bNoEnlarge);
}

} // namespace
