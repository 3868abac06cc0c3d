// The memory budget of a run: the pictures under way never pass it, a
// picture above it runs alone, and every picture is still converted; and the
// header sizes the budget is fed with.
#include "CliHarness.h"

#include "BatchRunner.h"
#include "PictureCost.h"


#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(MemoryBudget, PicturesUnderWayNeverPassTheBudget)
{
    const unsigned long long budget = 100;
    // 150 and 101 are above the whole budget: each must run alone.
    const std::vector<unsigned long long> costs = {30, 50, 10, 70, 20, 150, 40, 60, 0, 90, 35,
                                                   101, 25, 45, 5, 80, 15, 55, 65, 10, 100, 20};
    std::vector<BatchJob> jobs(costs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i].source = "/nonexistent/job" + std::to_string(i) + ".jpg";
    MemoryLimit limit;
    limit.nBudget = budget;
    limit.cost = [&](size_t index) { return costs[index]; };

    for (const int nThreads : {2, 5, 16}) {
        SCOPED_TRACE(nThreads);
        std::mutex mutex;
        unsigned long long inFlight = 0;
        int running = 0;
        std::vector<std::string> faults;
        std::vector<int> done(jobs.size(), 0);
        RunBatchJobs(jobs, nThreads, [&](size_t index) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                inFlight += costs[index];
                ++running;
                if (inFlight > budget && running > 1)
                    faults.push_back("job " + std::to_string(index) + " started with " +
                                     std::to_string(inFlight) + " bytes in flight");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard<std::mutex> lock(mutex);
            inFlight -= costs[index];
            --running;
            ++done[index];
        }, nullptr, &limit);
        EXPECT_EQ(faults, std::vector<std::string>());
        EXPECT_EQ(done, std::vector<int>(jobs.size(), 1));
    }
}

TEST(MemoryBudget, PicturesThatFitRunTogether)
{
    // Four jobs of 10 in a budget of 100 on four threads: all four must be
    // admitted at once, which the first three prove by waiting for the
    // fourth (with a time-out, so that a fault fails rather than hangs).
    std::vector<BatchJob> jobs(4);
    MemoryLimit limit;
    limit.nBudget = 100;
    limit.cost = [](size_t) { return 10ULL; };
    std::mutex mutex;
    std::condition_variable arrived;
    int running = 0;
    bool bAllMet = true;
    RunBatchJobs(jobs, 4, [&](size_t) {
        std::unique_lock<std::mutex> lock(mutex);
        ++running;
        arrived.notify_all();
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return running >= 4; }))
            bAllMet = false;
    }, nullptr, &limit);
    EXPECT_TRUE(bAllMet);
}

std::string Le16(unsigned v) { return {char(v & 255), char(v >> 8)}; }
std::string Le32(unsigned v) { return Le16(v & 0xffff) + Le16(v >> 16); }
std::string Be32(unsigned v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

void WriteProgressiveJpeg(const std::string &path, int width, int height)
{
    support::JpegOptions options;
    options.progressive = true;
    WriteFile(path, support::MakeJpeg(width, height, 1, 80, [](int, int, uint8_t *out) { out[0] = 128; }, options));
}

TEST_F(CliTest, ReadsTheDecodedSizeFromTheHeader)
{
    WriteJpeg(PathOf("a.JPG"), 321, 123, 1);
    WriteProgressiveJpeg(PathOf("p.jpeg"), 160, 80);
    // An APP segment before the frame, as cameras write one.
    std::string jpeg = ReadFile(PathOf("a.JPG"));
    jpeg.insert(2, std::string("\xff\xe1\x00\x06" "Exif", 8));
    WriteFile(PathOf("exif.jpg"), jpeg);
    WriteFile(PathOf("a.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + Be32(4000) + Be32(3000));
    WriteFile(PathOf("a.gif"), "GIF89a" + Le16(640) + Le16(480));
    WriteFile(PathOf("a.bmp"), "BM" + std::string(12, '\0') + Le32(40) + Le32(200) + Le32(0xffffff9c));
    WriteFile(PathOf("a.tga"), std::string(12, '\0') + Le16(77) + Le16(66) + std::string(2, '\0'));
    // Little-endian TIFF: one directory with ImageWidth (SHORT) and ImageLength (LONG).
    WriteFile(PathOf("a.tif"), std::string("II*\0", 4) + Le32(8) + Le16(2) + Le16(256) + Le16(3) + Le32(1) +
                                    Le32(16384) + Le16(257) + Le16(4) + Le32(1) + Le32(9000) + Le32(0));
    WriteFile(PathOf("cut.png"), "\x89PNG\r\n");
    WriteFile(PathOf("text.jpg"), "not a picture at all");
    WriteJpeg(PathOf("pic.txt"), 20, 20, 1);

    const struct {
        const char *name;
        long long width, height;
        int bytesPerPixel;
    } cases[] = {
        {"a.JPG", 321, 123, 3}, {"exif.jpg", 321, 123, 3}, {"p.jpeg", 160, 80, 3}, {"a.png", 4000, 3000, 4},
        {"a.gif", 640, 480, 2}, {"a.bmp", 200, 100, 4},     {"a.tga", 77, 66, 4},   {"a.tif", 16384, 9000, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PictureHeader header;
        ASSERT_TRUE(ReadPictureHeader(PathOf(c.name), header));
        EXPECT_EQ(header.nWidth, c.width);
        EXPECT_EQ(header.nHeight, c.height);
        EXPECT_EQ(header.nBytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(header.nDecoderBytes > 0, std::string(c.name) == "p.jpeg");
    }
    for (const char *name : {"cut.png", "text.jpg", "pic.txt", "missing.jpg"}) {
        PictureHeader header;
        EXPECT_FALSE(ReadPictureHeader(PathOf(name), header)) << name;
        EXPECT_EQ(ConversionBytesOf(PathOf(name), 640, 480), 0u) << name;
    }

    // The picture, the decoder's buffers and the new picture; a part the
    // library refuses before allocating costs nothing.
    PictureHeader header;
    header.nWidth = 1000;
    header.nHeight = 2000;
    header.nBytesPerPixel = 3;
    header.nDecoderBytes = 5;
    EXPECT_EQ(ConversionBytes(header, 100, 10), 6000000u + 5 + 3000);
    EXPECT_EQ(ConversionBytes(header, 60000, 60000), 6000000u + 5);
    header.nWidth = 70000;
    EXPECT_EQ(ConversionBytes(header, 100, 10), 0u);
    EXPECT_GT(DefaultMemoryBudget(), 0u);
}

} // namespace

// A JPEG resized smoothly is decoded reduced, and costs its reduced size:
// the largest of 1/2, 1/4, 1/8 keeping both sides twice the larger new side.
TEST(MemoryBudget, ASmoothlyResizedJpegCostsItsReducedSize)
{
    PictureHeader header;
    header.nWidth = 4000;
    header.nHeight = 3000;
    header.nBytesPerPixel = 3;
    const unsigned long long nNew = 640ULL * 480 * 3;
    const struct {
        int w, h;
        unsigned long long decodedW, decodedH;
    } cases[] = {
        {640, 480, 2000, 1500},  // 1/4 would leave 750, below 2 x 640
        {150, 100, 500, 375},    // 1/8
        {200, 100, 1000, 750},   // 1/8 would leave 375, below 2 x 200
        {1600, 1200, 4000, 3000},  // no reduction keeps 3200
        {480, 640, 2000, 1500},  // either way round: the same
    };
    for (const auto &c : cases) {
        const unsigned long long nOut = static_cast<unsigned long long>(c.w) * c.h * 3;
        const unsigned long long nMiddle = static_cast<unsigned long long>(c.w) * std::max<unsigned long long>(c.decodedH, c.h) * 3;
        EXPECT_EQ(SmoothConversionBytes(header, true, c.w, c.h), c.decodedW * c.decodedH * 3 + nMiddle + nOut)
            << c.w << "x" << c.h;
    }
    // Other formats are decoded in full.
    EXPECT_EQ(SmoothConversionBytes(header, false, 640, 480), 4000ULL * 3000 * 3 + 640ULL * 3000 * 3 + nNew);
    EXPECT_LT(SmoothConversionBytes(header, true, 640, 480), ConversionBytes(header, 640, 480));
    header.nWidth = 70000;  // refused by the library before decoding
    EXPECT_EQ(SmoothConversionBytes(header, true, 640, 480), 0u);
}
