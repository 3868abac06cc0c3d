// What a file's header alone tells: the stored size
// (Rastrel_GetImageHeaderSize) and what a load costs, counted the way each
// load decodes (Rastrel_EstimateLoadMemory); and Rastrel_ReleaseThreadMemory,
// which gives back what a thread keeps between decodes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <png.h>

#include "Rastrel.h"
#include "TestPictures.h"
#include "TestSupport.h"

using support::Bytes;

namespace {

std::string Le16(unsigned v) { return {char(v & 255), char(v >> 8)}; }
std::string Le32(unsigned v) { return Le16(v & 0xffff) + Le16(v >> 16); }
std::string Be32(unsigned v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string Png(unsigned width, unsigned height)
{
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + Be32(width) + Be32(height);
}

// Little-endian TIFF: one directory with ImageWidth (SHORT) and ImageLength (LONG).
std::string Tiff(unsigned width, unsigned height)
{
    return std::string("II*\0", 4) + Le32(8) + Le16(2) + Le16(256) + Le16(3) + Le32(1) + Le32(width) +
           Le16(257) + Le16(4) + Le32(1) + Le32(height) + Le32(0);
}

void WriteColourJpeg(const std::string &path, int width, int height, bool progressive)
{
    support::JpegOptions options;
    options.progressive = progressive;
    support::WriteBytes(path, support::MakeJpeg(width, height, 3, 85, [](int x, int y, uint8_t *o) {
        o[0] = uint8_t(x);
        o[1] = uint8_t(y);
        o[2] = uint8_t(x ^ y);
    }, options));
}

// The estimate, or 0 when the call says it cannot tell.
uint64_t Estimate(const std::string &path, int32_t use, int32_t width = 0, int32_t height = 0)
{
    uint64_t bytes = 0;
    return Rastrel_EstimateLoadMemory(path.c_str(), use, width, height, &bytes) ? bytes : 0;
}

class LoadEstimate : public ::testing::Test {
protected:
    support::TempDir m_dir;
    std::string PathOf(const std::string &name) const { return m_dir.File(name); }
};

// Formats read from their headers: the picture at the bytes a pixel each
// load holds, a file read whole counted too, then the stretched picture at
// the decoded depth (32 bits stay 32 through a stretch).
TEST_F(LoadEstimate, EachFormatCountsItsPictureFromTheHeader)
{
    support::WriteFile(PathOf("a.png"), Png(4000, 3000));
    support::WriteFile(PathOf("a.gif"), "GIF89a" + Le16(640) + Le16(480));
    const std::string bmp = "BM" + std::string(12, '\0') + Le32(40) + Le32(200) + Le32(0xffffff9c);
    support::WriteFile(PathOf("a.bmp"), bmp);  // -100 high: top-down
    const std::string tga = std::string(2, '\0') + '\x02' + std::string(9, '\0') + Le16(77) + Le16(66) +
                            std::string(2, '\0');  // image type 2, true colour
    support::WriteFile(PathOf("a.TGA"), tga);
    support::WriteFile(PathOf("a.tif"), Tiff(16384, 9000));
    const uint64_t stretched = 640ULL * 480;  // pixels
    const struct {
        const char *name;
        uint64_t picture;
        uint64_t stretchedBytes;  // a pixel
    } cases[] = {
        {"a.png", 4000ULL * 3000 * 4, 4},
        {"a.gif", 640ULL * 480 * 2, 2},
        {"a.bmp", 200ULL * 100 * 4 + bmp.size(), 4},
        {"a.TGA", 77ULL * 66 * 4 + tga.size(), 4},
        {"a.tif", 16384ULL * 9000 * 7, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Estimate(PathOf(c.name), RASTREL_LOAD_PROBE), c.picture);
        EXPECT_EQ(Estimate(PathOf(c.name), RASTREL_LOAD_STRETCH, 640, 480), c.picture + stretched * c.stretchedBytes);
        // Only JPEG decodes any other way.
        EXPECT_EQ(Estimate(PathOf(c.name), RASTREL_LOAD_STRETCHED, 640, 480),
                  c.picture + stretched * c.stretchedBytes);
    }
    // The smooth stretch keeps a middle picture of the new width by the
    // larger height.
    EXPECT_EQ(Estimate(PathOf("a.png"), RASTREL_LOAD_SMOOTH, 640, 480),
              4000ULL * 3000 * 4 + 640ULL * 3000 * 4 + stretched * 4);
}

// For every format the header gives the size the size probe decodes.
TEST_F(LoadEstimate, TheHeaderGivesTheSizeOfTheDecodedPicture)
{
    const auto grey = [](int x, int y, uint8_t *o) { o[0] = o[1] = o[2] = uint8_t(x + y); o[3] = 255; };
    WriteColourJpeg(PathOf("a.jpg"), 123, 45, false);
    WriteColourJpeg(PathOf("p.jpeg"), 77, 300, true);
    support::WriteBytes(PathOf("a.png"), support::MakePng(90, 31, PNG_COLOR_TYPE_RGB, 8, grey));
    support::WriteBytes(PathOf("a.gif"), support::MakeGif(33, 17, {std::vector<uint8_t>(33 * 17, 1)}, std::vector<uint8_t>(256 * 3, 9)));
    support::WriteBytes(PathOf("a.tif"), support::MakeTiff(40, 22, 3, grey));
    // Sizes given twice: every reading takes the first, as libtiff does.
    support::WriteBytes(PathOf("twice.tif"), support::WithTiffSizeRepeated(support::MakeTiff(40, 22, 3, grey), 4, 2));
    // A logical screen with a zero side takes the first frame's size.
    support::GifFrame frame;
    frame.left = 3, frame.top = 2, frame.width = 20, frame.height = 10;
    frame.indices.assign(20 * 10, 1);
    support::WriteBytes(PathOf("zero-screen.gif"), support::MakeGif(0, 0, 1, {0, 0, 0, 255, 255, 255}, {frame}));
    EXPECT_EQ(Estimate(PathOf("zero-screen.gif"), RASTREL_LOAD_PROBE), 20ULL * 10 * 2);  // rows of 40 bytes
    ImageHandle image = Rastrel_CreateImageObject(51, 29, 24);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(Rastrel_SaveImageObject(image, PathOf("a.bmp").c_str(), 0), 1);
    ASSERT_EQ(Rastrel_SaveImageObject(image, PathOf("a.tga").c_str(), 0), 1);
    Rastrel_DestroyImageObject(image);
    for (const char *name : {"a.jpg", "p.jpeg", "a.png", "a.gif", "zero-screen.gif", "a.tif", "twice.tif", "a.bmp",
                             "a.tga"}) {
        SCOPED_TRACE(name);
        int32_t header[2] = {0, 0}, probe[2] = {-1, -1};
        ASSERT_EQ(Rastrel_GetImageHeaderSize(PathOf(name).c_str(), header), 1);
        ASSERT_EQ(Rastrel_GetImageSize(PathOf(name).c_str(), probe), 1);
        EXPECT_EQ(header[0], probe[0]);
        EXPECT_EQ(header[1], probe[1]);
    }
    EXPECT_EQ(Estimate(PathOf("twice.tif"), RASTREL_LOAD_PROBE), 40u * 22 * 7);

    // Only the header is read: a JPEG cut in its data still has a size.
    WriteColourJpeg(PathOf("whole.jpg"), 300, 200, false);
    Bytes jpeg = support::ReadBytes(PathOf("whole.jpg"));
    jpeg.resize(jpeg.size() * 3 / 4);
    support::WriteBytes(PathOf("cut.jpg"), jpeg);
    int32_t size[2] = {0, 0};
    EXPECT_EQ(Rastrel_GetImageHeaderSize(PathOf("cut.jpg").c_str(), size), 1);
    EXPECT_EQ(size[0], 300);

    // Headers the loads would refuse, or that say nothing.
    support::WriteFile(PathOf("wide.png"), Png(70000, 10));
    support::WriteFile(PathOf("none.tif"), Tiff(0, 0));
    support::WriteFile(PathOf("big.tif"), std::string("II+\0", 4) + Le16(8) + Le16(0) + Le32(16) + Le32(0));
    support::WriteFile(PathOf("text.jpg"), "not a picture at all");
    mkdir(PathOf("folder.jpg").c_str(), 0755);
    for (const char *name : {"wide.png", "none.tif", "big.tif", "text.jpg", "folder.jpg", "missing.jpg", "a.txt"}) {
        int32_t untouched[2] = {7, 7};
        EXPECT_EQ(Rastrel_GetImageHeaderSize(PathOf(name).c_str(), untouched), 0) << name;
        EXPECT_EQ(untouched[0], 7) << name;
    }
    EXPECT_EQ(Rastrel_GetImageHeaderSize(nullptr, size), 0);
    EXPECT_EQ(Rastrel_GetImageHeaderSize(PathOf("a.jpg").c_str(), nullptr), 0);
}

TEST_F(LoadEstimate, AJpegCostsWhatItsLoadDecodes)
{
    WriteColourJpeg(PathOf("b.jpg"), 2000, 1500, false);
    WriteColourJpeg(PathOf("p.jpg"), 2000, 1500, true);
    const std::string b = PathOf("b.jpg");
    const uint64_t full = 2000ULL * 1500 * 3;

    // The probe decodes at 1/8 (rows of 750 bytes padded to 752, as an
    // image object's); a full load and its stretch hold both pictures.
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_PROBE), 752ULL * 188);
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_STRETCH, 640, 480), full + 640ULL * 480 * 3);

    // The load for a size decodes at the largest reduction that keeps twice
    // the size asked: none for 640, 1/2 for 300 (1/4 would leave 375 x 500).
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_SMOOTH, 640, 640), full + 640ULL * 1500 * 3 + 640ULL * 640 * 3);
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_SMOOTH, 300, 300),
              1000ULL * 750 * 3 + 300ULL * 750 * 3 + 300ULL * 300 * 3);

    // The sampled decode holds block rows and the result, never the picture;
    // at the picture's own size the full decode runs instead.
    const uint64_t sampled = Estimate(b, RASTREL_LOAD_STRETCHED, 640, 480);
    EXPECT_GT(sampled, 640ULL * 480 * 3);
    EXPECT_LT(sampled, 640ULL * 480 * 3 + 400000);
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_STRETCHED, 2000, 1500), full + full);

    // A turn between load and stretch holds a second copy of the decoded
    // picture; only those two loads have a turn in between.
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_STRETCH | RASTREL_LOAD_TURNED, 640, 480), full + full + 640ULL * 480 * 3);
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_SMOOTH | RASTREL_LOAD_TURNED, 300, 300),
              2 * 1000ULL * 750 * 3 + 300ULL * 750 * 3 + 300ULL * 300 * 3);
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_STRETCHED | RASTREL_LOAD_TURNED, 640, 480), 0u);
    EXPECT_EQ(Estimate(b, RASTREL_LOAD_PROBE | RASTREL_LOAD_TURNED), 0u);

    // A progressive picture keeps its coefficients, 2 bytes each, one for
    // every stored sample (4:2:0: 1.5 a pixel, rounded up to whole MCUs).
    const std::string p = PathOf("p.jpg");
    const uint64_t coefficients = 2 * (2000ULL * 1504 + 2 * 1000ULL * 752);
    EXPECT_EQ(Estimate(p, RASTREL_LOAD_STRETCHED, 640, 480), sampled + coefficients);
    EXPECT_EQ(Estimate(p, RASTREL_LOAD_STRETCH, 640, 480), full + coefficients + 640ULL * 480 * 3);
    EXPECT_EQ(Estimate(p, RASTREL_LOAD_PROBE), 752ULL * 188 + coefficients);
}

TEST_F(LoadEstimate, WhatNoLoadWouldDecodeHasNoEstimate)
{
    support::WriteFile(PathOf("cut.png"), "\x89PNG\r\n");
    support::WriteFile(PathOf("text.jpg"), "not a picture at all");
    support::WriteFile(PathOf("wide.png"), Png(70000, 10));
    support::WriteFile(PathOf("huge.tif"), Tiff(65535, 65535));  // over 1 GiB
    support::WriteFile(PathOf("none.tif"), Tiff(0, 0));
    WriteColourJpeg(PathOf("pic.txt"), 20, 20, false);  // a format by its extension only
    mkdir(PathOf("folder.jpg").c_str(), 0755);
    for (const char *name : {"cut.png", "text.jpg", "wide.png", "huge.tif", "none.tif", "pic.txt",
                             "folder.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        for (const int32_t use : {RASTREL_LOAD_PROBE, RASTREL_LOAD_STRETCH, RASTREL_LOAD_STRETCHED,
                                  RASTREL_LOAD_SMOOTH}) {
            uint64_t bytes = 12345;
            EXPECT_EQ(Rastrel_EstimateLoadMemory(PathOf(name).c_str(), use, 64, 48, &bytes), 0);
            EXPECT_EQ(bytes, 12345u);
        }
    }

    // Arguments the call refuses; a good header still parses after them.
    const std::string good = PathOf("good.png");
    support::WriteFile(good, Png(10, 10));
    uint64_t bytes = 0;
    EXPECT_EQ(Rastrel_EstimateLoadMemory(nullptr, RASTREL_LOAD_PROBE, 0, 0, &bytes), 0);
    EXPECT_EQ(Rastrel_EstimateLoadMemory(good.c_str(), RASTREL_LOAD_PROBE, 0, 0, nullptr), 0);
    EXPECT_EQ(Rastrel_EstimateLoadMemory(good.c_str(), -1, 64, 48, &bytes), 0);
    EXPECT_EQ(Rastrel_EstimateLoadMemory(good.c_str(), RASTREL_LOAD_SMOOTH + 1, 64, 48, &bytes), 0);
    EXPECT_EQ(Rastrel_EstimateLoadMemory(good.c_str(), RASTREL_LOAD_STRETCH, 0, 48, &bytes), 0);
    EXPECT_EQ(Rastrel_EstimateLoadMemory(good.c_str(), RASTREL_LOAD_SMOOTH, 64, -1, &bytes), 0);
    EXPECT_EQ(Rastrel_EstimateLoadMemory(good.c_str(), RASTREL_LOAD_PROBE, 0, 0, &bytes), 1);
    EXPECT_EQ(bytes, 400u);

    // Only the header is read: a JPEG cut inside its data still has one.
    WriteColourJpeg(PathOf("whole.jpg"), 300, 200, false);
    Bytes jpeg = support::ReadBytes(PathOf("whole.jpg"));
    jpeg.resize(jpeg.size() * 3 / 4);
    support::WriteBytes(PathOf("cut.jpg"), jpeg);
    // Rows of 114 bytes, padded to 116.
    EXPECT_EQ(Estimate(PathOf("cut.jpg"), RASTREL_LOAD_PROBE), 116ULL * 25);
}

} // namespace

// AddressSanitizer's allocator keeps freed memory in quarantine: gcc says
// so by __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define RASTREL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RASTREL_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

// Resident bytes of this process (unused where the sanitizer skips the test).
[[maybe_unused]] uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// The coefficients a thread keeps after a progressive picture go when it
// gives its memory back, and the next decode still works.
TEST_F(LoadEstimate, AThreadGivesBackTheCoefficientsItKeeps)
{
#if defined(RASTREL_TEST_UNDER_ASAN)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory in quarantine";
#else
    // 4400 x 3000 at 4:2:0: about 40 MB of coefficients, well past the size
    // the allocator ever keeps in its arenas.
    const std::string path = PathOf("big.jpg");
    WriteColourJpeg(path, 4400, 3000, true);
    ImageHandle image = Rastrel_CreateEmptyImageObject();
    ASSERT_NE(image, nullptr);
    int32_t source[2] = {0, 0};
    ASSERT_EQ(Rastrel_ImageObjectLoadStretched(image, path.c_str(), 64, 48, source), 1);
    const uint64_t kept = ResidentBytes();
    EXPECT_EQ(Rastrel_ReleaseThreadMemory(), 1);
    EXPECT_LT(ResidentBytes() + (30u << 20), kept);
    ASSERT_EQ(Rastrel_ImageObjectLoadStretched(image, path.c_str(), 64, 48, source), 1);
    EXPECT_EQ(source[0], 4400);
    EXPECT_EQ(Rastrel_ReleaseThreadMemory(), 1);
    EXPECT_EQ(Rastrel_ReleaseThreadMemory(), 1);  // nothing kept: nothing to do
    Rastrel_DestroyImageObject(image);
#endif
}

} // namespace

namespace {

// A thread's allowance bounds what its image objects hold together: an
// operation that would pass it fails before it allocates, and the need it
// had is told; blocks given back count off; other threads are free.
TEST_F(LoadEstimate, AThreadsAllowanceRefusesWhatWouldPassItAndTellsTheNeed)
{
    WriteColourJpeg(PathOf("a.jpg"), 200, 100, false);
    const std::string file = PathOf("a.jpg");
    const uint64_t picture = 200 * 3 * 100;  // rows of 600 bytes
    uint64_t need = 0;
    EXPECT_EQ(Rastrel_GetThreadAllowanceNeed(&need), 0);  // none set yet

    ImageHandle image = Rastrel_CreateEmptyImageObject();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(Rastrel_SetThreadAllowance(picture - 1), 1);
    EXPECT_EQ(Rastrel_ImageObjectLoad(image, file.c_str()), 0);
    ASSERT_EQ(Rastrel_GetThreadAllowanceNeed(&need), 1);
    EXPECT_EQ(need, picture);
    EXPECT_EQ(Rastrel_GetThreadAllowanceNeed(nullptr), 0);

    // Within it, then a stretch that would hold the old and the new picture.
    ASSERT_EQ(Rastrel_SetThreadAllowance(picture), 1);
    EXPECT_EQ(Rastrel_GetThreadAllowanceNeed(&need), 0);
    ASSERT_EQ(Rastrel_ImageObjectLoad(image, file.c_str()), 1);
    EXPECT_EQ(Rastrel_StretchImageObject(image, 400, 200), 0);
    ASSERT_EQ(Rastrel_GetThreadAllowanceNeed(&need), 1);
    EXPECT_EQ(need, picture + 4 * picture);

    // What is destroyed counts off: the same load fits again and again.
    ASSERT_EQ(Rastrel_SetThreadAllowance(picture), 1);
    for (int i = 0; i < 3; ++i) {
        ImageHandle again = Rastrel_CreateImageObjectByFile(file.c_str());
        EXPECT_NE(again, nullptr) << i;
        Rastrel_DestroyImageObject(again);
    }
    EXPECT_EQ(Rastrel_GetThreadAllowanceNeed(&need), 0);

    // Nothing at all, for this thread only.
    ASSERT_EQ(Rastrel_SetThreadAllowance(0), 1);
    EXPECT_EQ(Rastrel_CreateImageObject(1, 1, 24), nullptr);
    ImageHandle elsewhere = nullptr;
    std::thread other([&] { elsewhere = Rastrel_CreateImageObjectByFile(file.c_str()); });
    other.join();
    EXPECT_NE(elsewhere, nullptr);
    Rastrel_DestroyImageObject(elsewhere);

    ASSERT_EQ(Rastrel_SetThreadAllowance(RASTREL_NO_ALLOWANCE), 1);
    EXPECT_EQ(Rastrel_ImageObjectLoad(image, file.c_str()), 1);
    EXPECT_EQ(Rastrel_StretchImageObject(image, 400, 200), 1);
    EXPECT_EQ(Rastrel_GetThreadAllowanceNeed(&need), 0);
    Rastrel_DestroyImageObject(image);
}

}  // namespace
