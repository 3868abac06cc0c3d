// Saving JPEGs: optimised tables, progressive files and the size limit of
// Rastrel_SaveImageObjectEx, as a caller sees them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "TestPictures.h"
#include "TestSupport.h"
#include "Rastrel.h"

using support::Bytes;
using support::TempDir;

namespace {

// Smooth fields, edges and noise: a file whose size falls steadily with the
// quality, as a photo's does.
void PhotoLike(int x, int y, uint8_t *o) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    const int noise = int((h >> 24) % 29) - 14;
    const double wave = std::sin(x * 0.05) * std::cos(y * 0.07);
    const int base = (x / 40 + y / 30) % 2 ? 60 : 150;
    o[0] = uint8_t(std::clamp(base + int(70 * wave) + noise, 0, 255));
    o[1] = uint8_t(std::clamp(x * 255 / 320 + noise, 0, 255));
    o[2] = uint8_t(std::clamp(200 - y / 2 + int(30 * wave) + noise / 2, 0, 255));
}

constexpr int kWidth = 320, kHeight = 240;

// The picture as an image object holding exactly PhotoLike's samples.
ImageHandle LoadPhoto(const TempDir &dir) {
    const std::string png = dir.File("photo.png");
    support::WriteFile(png, support::MakePng(kWidth, kHeight, 2 /* RGB */, 8, PhotoLike));
    return Rastrel_CreateImageObjectByFile(png.c_str());
}

// Walks the marker segments to the frame header: SOF2 is progressive.
bool IsProgressive(const Bytes &file) {
    size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF) {
        const uint8_t marker = file[i + 1];
        if (marker == 0xC2)
            return true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xDA)
            return false;
        i += 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
    }
    return false;
}

struct Saved {
    int32_t ok = 0;
    int32_t result = 0;
    Bytes file;
};

Saved SaveEx(ImageHandle h, const std::string &path, int quality, int options, int32_t maxBytes) {
    Saved s;
    s.ok = Rastrel_SaveImageObjectEx(h, path.c_str(), quality, options, maxBytes, &s.result);
    if (s.ok)
        s.file = support::ReadBytes(path);
    return s;
}

}  // namespace

// Every writer of JPEGs gives the pixels of libjpeg's standard tables, in
// fewer bytes; progressive ones too.
TEST(SaveChoices, SamePixelsAsStandardTablesInFewerBytes) {
    TempDir dir;
    ImageHandle h = LoadPhoto(dir);
    ASSERT_NE(h, nullptr);
    const Bytes standard = support::MakeJpeg(kWidth, kHeight, 3, 80, PhotoLike);
    const Bytes expected = support::DecodeJpeg(standard);
    ASSERT_FALSE(expected.empty());

    ASSERT_EQ(Rastrel_SaveImageObject(h, dir.File("plain.jpg").c_str(), 80), 1);
    const Saved progressive = SaveEx(h, dir.File("prog.jpg"), 80, RASTREL_SAVE_PROGRESSIVE, 0);
    ASSERT_EQ(progressive.ok, 1);
    EXPECT_EQ(progressive.result, 80);
    // The capture of a surface holding the same pixels.
    std::vector<uint8_t> surface(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t rgb[3];
            PhotoLike(x, y, rgb);
            uint8_t *p = &surface[(size_t(y) * kWidth + x) * 4];
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0], p[3] = 0xFF;
        }
    RastrelDeviceContext dc{};
    dc.pBits = surface.data();
    dc.nWidth = kWidth;
    dc.nHeight = kHeight;
    dc.nStride = kWidth * 4;
    dc.nBitsPerPixel = 32;
    ASSERT_EQ(Rastrel_CaptureDCToJPEG(&dc, RastrelRect{0, 0, kWidth, kHeight}, dir.File("cap.jpg").c_str(), 80), 1);

    const std::map<std::string, bool> files = {{"plain.jpg", false}, {"prog.jpg", true}, {"cap.jpg", false}};
    for (const auto &[name, wantProgressive] : files) {
        const Bytes file = support::ReadBytes(dir.File(name));
        EXPECT_EQ(support::DecodeJpeg(file), expected) << name;
        EXPECT_LT(file.size(), standard.size()) << name;
        EXPECT_EQ(IsProgressive(file), wantProgressive) << name;
    }
    Rastrel_DestroyImageObject(h);
}

// With a limit, the file is the one a plain save writes at the highest
// quality that fits: never over the limit, and one quality more would not
// fit (or the setting is reached). One that does not fit at quality 1 is
// refused and the old file kept.
TEST(SaveChoices, SizeLimitTakesTheHighestQualityThatFits) {
    TempDir dir;
    ImageHandle h = LoadPhoto(dir);
    ASSERT_NE(h, nullptr);
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const int options = progressive ? RASTREL_SAVE_PROGRESSIVE : 0;
        const int setting = 85;
        std::vector<size_t> sizeAt(setting + 1);
        for (int q = 1; q <= setting; ++q) {
            const Saved s = SaveEx(h, dir.File("ref.jpg"), q, options, 0);
            ASSERT_EQ(s.ok, 1);
            sizeAt[size_t(q)] = s.file.size();
        }
        ASSERT_LT(sizeAt[1] * 4, sizeAt[setting]);

        std::vector<int64_t> budgets = {int64_t(sizeAt[setting]), int64_t(sizeAt[setting]) - 1,
                                        int64_t(sizeAt[1]), int64_t(sizeAt[10]) - 1,
                                        int64_t(sizeAt[50]), int64_t(sizeAt[50]) + 1, INT32_MAX};
        for (int i = 1; i < 16; ++i)  // spread between the smallest and the largest file
            budgets.push_back(int64_t(sizeAt[1]) + (int64_t(sizeAt[setting]) - int64_t(sizeAt[1])) * i / 16);
        for (const int64_t budget : budgets) {
            SCOPED_TRACE("budget " + std::to_string(budget));
            const Saved s = SaveEx(h, dir.File("fit.jpg"), setting, options, int32_t(budget));
            ASSERT_EQ(s.ok, 1);
            const int q = s.result;
            ASSERT_GE(q, 1);
            ASSERT_LE(q, setting);
            EXPECT_LE(int64_t(s.file.size()), budget);
            EXPECT_EQ(s.file.size(), sizeAt[size_t(q)]);  // the plain save's file at q
            if (q < setting) {
                EXPECT_GT(int64_t(sizeAt[size_t(q) + 1]), budget);
            }
            EXPECT_EQ(IsProgressive(s.file), progressive);
        }

        // Already under the limit: the very file of a save without it.
        const Saved plain = SaveEx(h, dir.File("a.jpg"), setting, options, 0);
        const Saved roomy = SaveEx(h, dir.File("b.jpg"), setting, options, int32_t(sizeAt[setting] * 2));
        EXPECT_EQ(roomy.result, setting);
        EXPECT_EQ(roomy.file, plain.file);

        // No quality fits: refused, the old file kept, nothing left behind.
        const std::string old = dir.File("old.jpg");
        support::WriteFile(old, Bytes{1, 2, 3});
        const size_t before = support::ListDir(dir.Path()).size();
        const Saved none = SaveEx(h, old, setting, options, int32_t(sizeAt[1] - 1));
        EXPECT_EQ(none.ok, 0);
        EXPECT_EQ(none.result, -1);
        EXPECT_EQ(support::ReadBytes(old), (Bytes{1, 2, 3}));
        EXPECT_EQ(support::ListDir(dir.Path()).size(), before);
    }
    Rastrel_DestroyImageObject(h);
}

// The quality written never passes the setting, which is taken into 1..100
// as a plain save takes it.
TEST(SaveChoices, QualityIsNeverAboveTheSetting) {
    TempDir dir;
    ImageHandle h = LoadPhoto(dir);
    ASSERT_NE(h, nullptr);
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {40, 40}, {100, 100}, {250, 100}};
    for (const auto &[setting, written] : cases) {
        const Saved s = SaveEx(h, dir.File("q.jpg"), setting, 0, INT32_MAX);
        ASSERT_EQ(s.ok, 1) << setting;
        EXPECT_EQ(s.result, written) << setting;
        ASSERT_EQ(Rastrel_SaveImageObject(h, dir.File("plain.jpg").c_str(), setting), 1);
        EXPECT_EQ(s.file, support::ReadBytes(dir.File("plain.jpg"))) << setting;
    }
    Rastrel_DestroyImageObject(h);
}

TEST(SaveChoices, BadArgumentsAndOtherFormats) {
    TempDir dir;
    ImageHandle h = LoadPhoto(dir);
    ImageHandle empty = Rastrel_CreateEmptyImageObject();
    ASSERT_NE(h, nullptr);
    const std::string jpg = dir.File("x.jpg");
    int32_t result = 7;
    EXPECT_EQ(Rastrel_SaveImageObjectEx(nullptr, jpg.c_str(), 80, 0, 0, &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Rastrel_SaveImageObjectEx(empty, jpg.c_str(), 80, 0, 0, &result), 0);
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, nullptr, 80, 0, 0, &result), 0);
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, jpg.c_str(), 80, 2, 0, &result), 0);   // unknown choice
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, jpg.c_str(), 80, 0, -1, &result), 0);  // negative limit
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, dir.File("no/x.jpg").c_str(), 80, 0, 100000, &result), 0);
    EXPECT_EQ(result, 0);
    // The choices are JPEG's; without them another format saves plainly.
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, dir.File("x.png").c_str(), 80, RASTREL_SAVE_PROGRESSIVE, 0, &result), 0);
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, dir.File("x.bmp").c_str(), 80, 0, 1000000, &result), 0);
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, dir.File("x.bmp").c_str(), 80, 0, 0, nullptr), 1);
    // ... and counts as a success like a JPEG's: errno is not handed a
    // failure's reason (a failed save turns a stray EINVAL into EIO). Over
    // a file that is there no step of the save sets errno.
    errno = EINVAL;
    EXPECT_EQ(Rastrel_SaveImageObjectEx(h, dir.File("x.bmp").c_str(), 80, 0, 0, nullptr), 1);
    EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
    ASSERT_EQ(Rastrel_SaveImageObject(h, dir.File("y.bmp").c_str(), 80), 1);
    EXPECT_EQ(support::ReadBytes(dir.File("x.bmp")), support::ReadBytes(dir.File("y.bmp")));
    std::vector<std::string> names = support::ListDir(dir.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"photo.png", "x.bmp", "y.bmp"}));
    Rastrel_DestroyImageObject(empty);
    Rastrel_DestroyImageObject(h);
}

// Rastrel_SaveImageObjectAt writes into the folder the caller holds, by
// descriptor: the files of the path-named saves, in any format, even after
// the folder was renamed; bad names are refused, and the usual refusals of
// a save hold.
TEST(SaveChoices, ASaveIntoAHeldFolderWritesThereWhateverItIsCalledNow) {
    TempDir dir;
    ImageHandle image = LoadPhoto(dir);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(mkdir(dir.File("held").c_str(), 0755), 0);
    const int fd = open(dir.File("held").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(rename(dir.File("held").c_str(), dir.File("moved").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), dir.File("held").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
    for (const char *name : {"a.jpg", "a.png", "a.bmp", "a.tga", "a.tif", "a.gif"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Rastrel_SaveImageObject(image, dir.File(std::string("ref-") + name).c_str(), 75), 1);
        int32_t result = 0;
        ASSERT_EQ(Rastrel_SaveImageObjectAt(image, fd, name, 75, 0, 0, &result), 1);
        EXPECT_EQ(result, 75);
        EXPECT_EQ(support::ReadBytes(dir.File(std::string("moved/") + name)),
                  support::ReadBytes(dir.File(std::string("ref-") + name)));
    }
    // The choices of the save with choices.
    int32_t result = 0;
    ASSERT_EQ(Rastrel_SaveImageObjectAt(image, fd, "p.jpg", 90, RASTREL_SAVE_PROGRESSIVE, 20000, &result), 1);
    EXPECT_TRUE(IsProgressive(support::ReadBytes(dir.File("moved/p.jpg"))));
    EXPECT_LE(support::ReadBytes(dir.File("moved/p.jpg")).size(), 20000u);
    EXPECT_EQ(Rastrel_SaveImageObjectAt(image, fd, "tiny.jpg", 90, 0, 10, &result), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(support::ListDir(dir.File("elsewhere")), std::vector<std::string>());

    // A folder at the name is no regular file.
    ASSERT_EQ(mkdir(dir.File("moved/sub.jpg").c_str(), 0755), 0);
    errno = 0;
    EXPECT_EQ(Rastrel_SaveImageObjectAt(image, fd, "sub.jpg", 75, 0, 0, nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
    // Names that would be looked up as paths, and other bad arguments.
    for (const char *name : {"../up.jpg", "sub/x.jpg", "/tmp/x.jpg", ""})
        EXPECT_EQ(Rastrel_SaveImageObjectAt(image, fd, name, 75, 0, 0, nullptr), 0) << name;
    EXPECT_EQ(Rastrel_SaveImageObjectAt(image, fd, nullptr, 75, 0, 0, nullptr), 0);
    EXPECT_EQ(Rastrel_SaveImageObjectAt(nullptr, fd, "b.jpg", 75, 0, 0, nullptr), 0);
    EXPECT_EQ(Rastrel_SaveImageObjectAt(image, -5, "b.jpg", 75, 0, 0, nullptr), 0);
    EXPECT_EQ(Rastrel_SaveImageObjectAt(image, fd, "b.png", 75, RASTREL_SAVE_PROGRESSIVE, 0, nullptr), 0);
    close(fd);
    Rastrel_DestroyImageObject(image);
}
