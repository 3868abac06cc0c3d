// The memory budget holds against pictures whose headers could say less
// than their decode needs: a TIFF that gives its size twice (one reading
// for the estimate, the header size and the load), and a BigTIFF, whose
// header the estimate cannot read. The peak resident memory of the real program is
// measured in its own process, against one picture converted alone.
#include "CliHarness.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

class BudgetTest : public CliTest {
protected:
    void SetUp() override
    {
#if defined(PELORIN_TEST_UNDER_ASAN)
        GTEST_SKIP() << "the sanitizer's allocator holds freed memory in quarantine";
#endif
        CliTest::SetUp();
    }

    // Runs the program to its end; the peak resident memory it reached, in
    // bytes, or 0 when it did not end with status 0.
    long long PeakOf(const Args &args)
    {
        const pid_t pid = Start(args);
        int status = 0;
        struct rusage usage {};
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        const std::string err = ReadFile(BinDir() + "/.stderr");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1024LL * usage.ru_maxrss : 0;
    }

    // n copies of bytes, named stem0.tif ...; their paths.
    Args Copies(const support::Bytes &bytes, const std::string &stem, int n)
    {
        Args paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(PathOf(stem + std::to_string(i) + ".tif"));
            EXPECT_TRUE(support::WriteBytes(paths.back(), bytes));
        }
        return paths;
    }

    // The peak of converting the first of paths alone, then of all of them
    // under budget on four threads.
    std::pair<long long, long long> Peaks(const Args &paths, const std::string &budget)
    {
        EXPECT_FALSE(paths.empty());
        MakeDir("out");
        Args one = {"--jobs", "4", "--memory", budget, "--output", "out", paths[0]};
        Args all = {"--jobs", "4", "--memory", budget, "--output", "out"};
        all.insert(all.end(), paths.begin(), paths.end());
        return {PeakOf(one), PeakOf(all)};
    }
};

support::Bytes FlatTiff(int width, int height, bool bigTiff)
{
    support::TiffOptions options;
    options.compression = COMPRESSION_ADOBE_DEFLATE;
    options.rowsPerStrip = 64;
    options.bigTiff = bigTiff;
    return support::MakeTiff(width, height, 3, 8, PHOTOMETRIC_RGB,
                             {[](int x, int y, uint8_t *o) { o[0] = o[1] = o[2] = uint8_t((x / 64 + y / 64) * 40); }},
                             options);
}

// 4000 x 4000 said first (libtiff's reading), 40 x 10 after it: each copy
// is costed at its 4000 x 4000 and, being above the budget, converted
// alone. Before, the estimate read 40 x 10 and all four ran at once.
// (Pictures of more than 32 MiB, which the allocator hands back to the
// system when they are freed, so that the peak shows what was held at once.)
TEST_F(BudgetTest, TiffsGivingTheirSizeTwiceAreCostedAtTheSizeTheyDecode)
{
    const support::Bytes lying = support::WithTiffSizeRepeated(FlatTiff(4000, 4000, false), 40, 10);
    ASSERT_FALSE(lying.empty());
    const long long picture = 4000LL * 4000 * 3;
    const auto peaks = Peaks(Copies(lying, "lying", 4), "24M");
    ASSERT_GT(peaks.first, picture);
    EXPECT_LT(peaks.second, peaks.first + picture / 2) << peaks.first << " alone, " << peaks.second << " for four";
    // The nearest and the smooth path write the size the header gives.
    for (const char *resample : {"nearest", "smooth"}) {
        const RunResult run = Run({"--resample", resample, "--fit", "within", "--width", "200", "--height", "100",
                                   "--output", "out", "lying0.tif"});
        EXPECT_EQ(run.status, 0) << run.err;
        int width = 0, height = 0;
        ASSERT_TRUE(support::ReadJpegSize(PathOf("out/lying0_small.jpg"), width, height));
        EXPECT_EQ(width, 100) << resample;
        EXPECT_EQ(height, 100) << resample;
    }
}

// A BigTIFF has no estimate (its header is not read for one): the run
// costs it as a picture of unknown size and holds it to what it reserved,
// so one at a time is under way in the budget of 100 MiB. Before, each
// cost nothing and all four ran at once. (Pictures of more than 32 MiB,
// which the allocator hands back to the system when they are freed, so
// that the peak shows what was held at once.)
TEST_F(BudgetTest, APictureWithoutAnEstimateStaysWithinTheBudget)
{
    const long long picture = 4000LL * 3000 * 3;
    const auto peaks = Peaks(Copies(FlatTiff(4000, 3000, true), "big", 4), "100M");
    ASSERT_GT(peaks.first, picture);
    EXPECT_LT(peaks.second, peaks.first + picture / 2) << peaks.first << " alone, " << peaks.second << " for four";
    EXPECT_EQ(ListDir(PathOf("out")).size(), 4u);
}

}  // namespace
