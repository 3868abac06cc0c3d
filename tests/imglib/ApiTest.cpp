// The exported C interface of libRastrel.so, as a caller sees it.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "TestPictures.h"
#include "Rastrel.h"

using support::Bytes;
using support::TempDir;

namespace {

// Deterministic filler for the test pictures: each byte follows from the position alone and wraps
// at 256 by the cast. At x = 10, y = 2 the bytes are 32 ^ 2 = 34, 10 - 10 = 0 and 20 >> 3 = 2. The
// steady change between neighbours gives the encoders real detail, which the file size checks
// below depend on.
void Photo(int x, int y, uint8_t *o) {
    o[0] = uint8_t((x * 3 + y) ^ (x >> 2));
    o[1] = uint8_t(y * 5 - x);
    o[2] = uint8_t((x * y) >> 3);
}

// A size of -1 by -1 stands for a refused call, so a test can compare one member and catch a
// failure and a wrong size alike.
struct Size {
    int32_t w = -1, h = -1;
};

// Copies the numbers only when the call answers non-zero, so whatever a failed call might leave in
// the array does not reach the test.
Size SizeOfFile(const std::string &path) {
    int32_t s[2] = {-1, -1};
    Size r;
    if (Rastrel_GetImageSize(path.c_str(), s))
        r.w = s[0], r.h = s[1];
    return r;
}

Size SizeOfObject(ImageHandle h) {
    int32_t s[2] = {-1, -1};
    Size r;
    if (Rastrel_GetSizeOfImageObject(h, s))
        r.w = s[0], r.h = s[1];
    return r;
}

// Adds the bytes in use in malloc's arenas to those in blocks it mapped directly. Both are needed:
// glibc serves large requests, such as picture buffers, by mmap, and uordblks alone would miss a
// leak of those.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The files any decoder must refuse, by name, made from a good JPEG, PNG,
// GIF and TIFF and by hand.
std::vector<std::pair<std::string, Bytes>> BadFiles() {
    const Bytes jpeg = support::MakeJpeg(64, 48, 3, 90, Photo);
    const Bytes png = support::MakePng(64, 48, 2, 8, Photo);
    std::vector<uint8_t> frame(64 * 48, 3), palette(768, 0);
    const Bytes gif = support::MakeGif(64, 48, {frame}, palette);
    const Bytes tiff = support::MakeTiff(64, 48, 3, Photo);
    // Keeps the first n bytes; n must not exceed the size, as nothing checks it.
    auto cut = [](const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
    // Works on a copy and flips bits in every seventh byte from the given offset on. The bytes
    // before that offset stay good, so a decoder gets past the start of the file before it meets
    // the damage.
    auto spoil = [](Bytes b, size_t from) {
        for (size_t i = from; i < b.size(); i += 7)
            b[i] ^= 0xA5;
        return b;
    };
    // The decoder goes by the extension, so a sound PNG named .jpg and a sound JPEG named .png
    // belong here too. Taking 20 bytes off the PNG removes its 12-byte IEND chunk and 8 bytes of
    // what stands before it.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"empty.jpg", {}}, {"empty.png", {}}, {"empty.gif", {}}, {"empty.tif", {}},
        {"empty.bmp", {}}, {"empty.tga", {}},
        {"truncated.jpg", cut(jpeg, jpeg.size() / 2)},
        {"truncated.png", cut(png, png.size() - 20)},
        {"truncated.gif", cut(gif, gif.size() / 2)},
        {"truncated.tif", cut(tiff, tiff.size() / 3)},
        {"corrupt.jpg", spoil(jpeg, 700)},
        {"corrupt.png", spoil(png, 60)},
        {"text.jpg", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"png-named.jpg", png},
        {"jpeg-named.png", jpeg},
        {"header-only.bmp", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}},
    };
    // Huge dimensions in otherwise sound headers.
    {
        Bytes big = jpeg;  // SOF0: FF C0, length, precision, height, width
        // The bound is i + 8 because the patch below writes up to that offset.
        for (size_t i = 0; i + 8 < big.size(); ++i)
            if (big[i] == 0xFF && big[i + 1] == 0xC0) {
                // Height and width both become 0xFFDC = 65500, big-endian. That is the largest
                // side libjpeg itself allows, so the number alone does not make its header parser
                // give up.
                big[i + 5] = 0xFF, big[i + 6] = 0xDC, big[i + 7] = 0xFF, big[i + 8] = 0xDC;
                break;
            }
        files.push_back({"huge.jpg", big});
    }
    {
        // File header, info header and 16 bytes of pixel data; the data offset in byte 10 is 14 +
        // 40 = 54.
        Bytes bmp(14 + 40 + 16, 0);
        bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54;
        uint8_t *h = &bmp[14];
        h[0] = 40, h[12] = 1, h[14] = 24;
        // BMP numbers are little-endian: 0x00011170 = 70000. The height two lines down gets the
        // same value.
        h[4] = 0x70, h[5] = 0x11, h[6] = 0x01;  // 70000 wide
        h[8] = 0x70, h[9] = 0x11, h[10] = 0x01;
        files.push_back({"huge.bmp", bmp});
        // The same buffer is edited again, which is fine because push_back has copied the huge
        // one. The width becomes 10 and the height 0xFFFFFFF6, which is -10 as a signed number; a
        // negative height is how BMP marks rows stored from the top.
        h[4] = 10, h[5] = 0, h[6] = 0, h[8] = 0xF6, h[9] = h[10] = h[11] = 0xFF;  // top-down
        files.push_back({"topdown.bmp", bmp});
    }
    // Type 2 is uncompressed true colour; bytes 12 to 15 give 65535 by 65535.
    files.push_back({"huge.tga", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0}});
    // A 4 by 4 picture at 24 bits needs 48 bytes of pixels, and only 3 follow the header.
    files.push_back({"short.tga", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0, 1, 2, 3}});
    // Type 10 is run-length coded. The packet byte 0x05 announces 5 + 1 = 6 literal pixels where
    // the whole picture has 2, so a decoder that trusted it would write past the row.
    files.push_back({"badrun.tga", Bytes{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0x05, 1, 2, 3}});
    // The colour map claims 100 entries starting at 200. They would run to 299, beyond the 256
    // that an 8-bit index can reach.
    files.push_back({"badmap.tga", Bytes{0, 1, 1, 200, 0, 100, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0}});
    {
        Bytes gifHuge = gif;  // logical screen 65535 x 65535
        gifHuge[6] = gifHuge[7] = gifHuge[8] = gifHuge[9] = 0xFF;
        files.push_back({"huge.gif", gifHuge});
        Bytes pngHuge = png;  // IHDR width 100000
        pngHuge[16] = 0, pngHuge[17] = 0x01, pngHuge[18] = 0x86, pngHuge[19] = 0xA0;
        files.push_back({"huge.png", pngHuge});
    }
    return files;
}

}  // namespace

// Every refusal here must be an answer of 0 or a null handle, not a crash. The array starts at 7
// so that a failing call which writes to it shows up at the end.
TEST(Api, NullAndEmptyArgumentsGiveZero) {
    int32_t size[2] = {7, 7};
    EXPECT_EQ(Rastrel_IsValidImage(nullptr), 0);
    EXPECT_EQ(Rastrel_GetImageSize("x.jpg", nullptr), 0);
    EXPECT_EQ(Rastrel_GetImageSize(nullptr, size), 0);
    EXPECT_EQ(Rastrel_GetImageFileSize(nullptr, size), 0);
    EXPECT_EQ(Rastrel_GetImageFileSize("/etc/hostname", nullptr), 0);
    EXPECT_EQ(Rastrel_CreateImageObjectByFile(nullptr), nullptr);
    EXPECT_EQ(Rastrel_DestroyImageObject(nullptr), 0);
    EXPECT_EQ(Rastrel_StretchImageObject(nullptr, 5, 5), 0);
    EXPECT_EQ(Rastrel_GetSizeOfImageObject(nullptr, size), 0);
    // Twelve bits per pixel is no accepted depth; the next two lines try a zero width and one that
    // is too large.
    EXPECT_EQ(Rastrel_CreateImageObject(10, 10, 12), nullptr);
    EXPECT_EQ(Rastrel_CreateImageObject(0, 10, 24), nullptr);
    EXPECT_EQ(Rastrel_CreateImageObject(70000, 10, 24), nullptr);

    // An empty object is a real handle without a picture: calls that need a picture answer 0 on
    // it, yet it must still be destroyed.
    ImageHandle empty = Rastrel_CreateEmptyImageObject();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Rastrel_GetSizeOfImageObject(empty, size), 0);
    EXPECT_EQ(Rastrel_StretchImageObject(empty, 5, 5), 0);
    EXPECT_EQ(Rastrel_SaveImageObject(empty, "/tmp/never.jpg", 80), 0);
    EXPECT_EQ(Rastrel_ImageObjectLoad(empty, nullptr), 0);
    EXPECT_EQ(Rastrel_GetImageObjectSubBlock(empty, nullptr, RastrelRect{0, 0, 1, 1}), 0);
    ImageHandle full = Rastrel_CreateImageObject(4, 4, 24);
    EXPECT_EQ(Rastrel_GetImageObjectSubBlock(empty, full, RastrelRect{0, 0, 1, 1}), 0);
    // Source and destination may not be the same object, even when it holds a picture.
    EXPECT_EQ(Rastrel_GetImageObjectSubBlock(full, full, RastrelRect{0, 0, 1, 1}), 0);
    EXPECT_EQ(Rastrel_SaveImageObject(full, nullptr, 80), 0);
    EXPECT_EQ(size[0], 7);
    EXPECT_EQ(Rastrel_DestroyImageObject(full), 1);
    EXPECT_EQ(Rastrel_DestroyImageObject(empty), 1);
}

// Walks one picture through the calls of a conversion in order: probe, load, cut, stretch, save,
// and probe the result.
TEST(Api, ConversionPath) {
    TempDir dir;
    support::WriteFile(dir.File("src.jpg"), support::MakeJpeg(300, 200, 3, 90, Photo));
    EXPECT_EQ(Rastrel_IsValidImage(dir.File("src.jpg").c_str()), 1);
    const Size probed = SizeOfFile(dir.File("src.jpg"));
    EXPECT_EQ(probed.w, 300);
    EXPECT_EQ(probed.h, 200);

    ImageHandle h = Rastrel_CreateEmptyImageObject();
    ASSERT_EQ(Rastrel_ImageObjectLoad(h, dir.File("src.jpg").c_str()), 1);
    ImageHandle part = Rastrel_CreateEmptyImageObject();
    // The rectangle reaches past the 300 by 200 picture and is clipped to it, not refused: 300 -
    // 250 = 50 wide and 200 - 150 = 50 high.
    ASSERT_EQ(Rastrel_GetImageObjectSubBlock(h, part, RastrelRect{250, 150, 400, 400}), 1);
    EXPECT_EQ(SizeOfObject(part).w, 50);
    EXPECT_EQ(SizeOfObject(part).h, 50);
    Rastrel_DestroyImageObject(part);

    // The stretch no-ops still answer 1.
    for (auto wh : {std::pair<int, int>{0, 100}, {100, 0}, {300, 200}, {-1, -1}}) {
        // A zero or negative side, or the size it already has, leaves the picture alone and still
        // counts as success, so a caller cannot tell from the answer whether anything was scaled.
        EXPECT_EQ(Rastrel_StretchImageObject(h, wh.first, wh.second), 1);
        EXPECT_EQ(SizeOfObject(h).w, 300);
    }
    ASSERT_EQ(Rastrel_StretchImageObject(h, 64, 48), 1);
    ASSERT_EQ(Rastrel_SaveImageObject(h, dir.File("out.jpg").c_str(), 80), 1);
    Rastrel_DestroyImageObject(h);
    EXPECT_EQ(SizeOfFile(dir.File("out.jpg")).w, 64);
    // Nothing but the two pictures is left in the directory.
    auto names = support::ListDir(dir.Path());
    // A directory listing has no promised order, so it is sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.jpg", "src.jpg"}));
}

// Every file holds the same good JPEG, so only the name can decide the outcome. Case does not
// matter, and the last extension counts: d.jpg.bak is refused.
TEST(Api, ExtensionsSelectTheFormat) {
    TempDir dir;
    const Bytes jpeg = support::MakeJpeg(8, 8, 3, 90, Photo);
    for (const char *name : {"a.JPG", "b.Jpeg", "c.jpeg"}) {
        support::WriteFile(dir.File(name), jpeg);
        EXPECT_EQ(SizeOfFile(dir.File(name)).w, 8) << name;
    }
    for (const char *name : {"d.jpg.bak", "noext", "e.pcx", "f.ico", "g.psd", "h.xpm", "i.oxo"}) {
        support::WriteFile(dir.File(name), jpeg);
        EXPECT_EQ(Rastrel_IsValidImage(dir.File(name).c_str()), 0) << name;
        EXPECT_EQ(SizeOfFile(dir.File(name)).w, -1) << name;
    }
}

TEST(Api, QualityChangesTheFileSize) {
    TempDir dir;
    support::WriteFile(dir.File("src.jpg"), support::MakeJpeg(200, 150, 3, 100, Photo));
    ImageHandle h = Rastrel_CreateImageObjectByFile(dir.File("src.jpg").c_str());
    ASSERT_NE(h, nullptr);
    // The checks below pick the sizes by position in this list: 0 and 1 are the values -50 and 0,
    // 2 and 3 are 10 and 95, 4 and 5 are 100 and 1000. Adding a quality in the middle shifts them.
    const int qualities[] = {-50, 0, 10, 95, 100, 1000};
    std::vector<size_t> sizes;
    for (int q : qualities) {
        const std::string path = dir.File("q" + std::to_string(q) + ".jpg");
        ASSERT_EQ(Rastrel_SaveImageObject(h, path.c_str(), q), 1) << q;
        sizes.push_back(support::ReadBytes(path).size());
    }
    Rastrel_DestroyImageObject(h);
    EXPECT_LT(sizes[2] * 2, sizes[3]);    // 10 markedly smaller than 95
    EXPECT_EQ(sizes[0], sizes[1]);        // below 0 is taken as 0 ...
    EXPECT_LE(sizes[1], sizes[2]);        // ... the smallest
    EXPECT_EQ(sizes[4], sizes[5]);        // above 100 is taken as 100
}

// The loaded object must not depend on its file any more once the save replaces that file.
TEST(Api, SavesOverTheFileItLoaded) {
    TempDir dir;
    const std::string path = dir.File("same.jpg");
    support::WriteFile(path, support::MakeJpeg(120, 90, 3, 90, Photo));
    chmod(path.c_str(), 0640);
    ImageHandle h = Rastrel_CreateImageObjectByFile(path.c_str());
    ASSERT_EQ(Rastrel_StretchImageObject(h, 30, 20), 1);
    ASSERT_EQ(Rastrel_SaveImageObject(h, path.c_str(), 80), 1);
    Rastrel_DestroyImageObject(h);
    EXPECT_EQ(SizeOfFile(path).w, 30);
    // One entry means that no temporary file stayed beside the picture.
    EXPECT_EQ(support::ListDir(dir.Path()).size(), 1u);
}

TEST(Api, FailedSaveLeavesTheOldFileAndNoLeftovers) {
    TempDir dir;
    // A 4-bit picture is a valid object that some formats cannot store, which gives a save that
    // fails for the picture's sake and not the path's.
    ImageHandle h = Rastrel_CreateImageObject(16, 16, 4);
    ASSERT_NE(h, nullptr);
    const std::string old = dir.File("old.tga");
    support::WriteFile(old, Bytes{1, 2, 3});
    EXPECT_EQ(Rastrel_SaveImageObject(h, old.c_str(), -1), 0);  // TGA takes no 4-bit pictures
    EXPECT_EQ(support::ReadBytes(old), (Bytes{1, 2, 3}));
    // Three failures that lie in the path: the target is a directory, its parent does not exist,
    // and the extension names no known format.
    mkdir(dir.File("taken.jpg").c_str(), 0755);
    EXPECT_EQ(Rastrel_SaveImageObject(h, dir.File("taken.jpg").c_str(), 80), 0);
    EXPECT_EQ(Rastrel_SaveImageObject(h, dir.File("missing/x.jpg").c_str(), 80), 0);
    EXPECT_EQ(Rastrel_SaveImageObject(h, dir.File("x.pcx").c_str(), 80), 0);
    Rastrel_DestroyImageObject(h);
    auto names = support::ListDir(dir.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old.tga", "taken.jpg"}));
}

// A disk that fills part way through a save: every writer reports it, with
// the system's reason, the old file keeps its bytes and no temporary file is
// left. The file-size limit makes every write past 4 KiB fail.
TEST(Api, EveryWriterFailsWholeOnAFullDisk) {
    TempDir dir;
    const std::string source = dir.File("photo.jpg");
    support::WriteFile(source, support::MakeJpeg(256, 256, 3, 95, Photo));
    ImageHandle h = Rastrel_CreateImageObjectByFile(source.c_str());
    ASSERT_NE(h, nullptr);
    const Bytes old{1, 2, 3};
    std::vector<std::string> expected{"photo.jpg"};
    for (const char *ext : {"jpg", "png", "gif", "tif", "bmp", "tga"}) {
        const std::string name = std::string("out.") + ext;
        const std::string path = dir.File(name);
        // The unrestricted save proves that the format works and that its file passes 4096 bytes.
        // Without that the limit might never be reached and the failure below would test nothing.
        ASSERT_EQ(Rastrel_SaveImageObject(h, path.c_str(), 95), 1) << ext;
        ASSERT_GT(support::ReadBytes(path).size(), 4096u) << ext;
        support::WriteFile(path, old);

        struct rlimit before;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with EFBIG instead.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        // Only the soft limit is lowered; the hard one stays, so the process may raise it again
        // afterwards.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int32_t saved = Rastrel_SaveImageObject(h, path.c_str(), 95);
        // Taken at once, as any later call may change errno.
        const int error = errno;
        char reason[128];
        const int32_t code = Rastrel_GetLastError(reason, sizeof reason);
        // The limit and the handler go back before the checks, because the limit holds for the
        // whole process and would also cut off a test log written to a file.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(saved, 0) << ext;
        // The system's reason for the write that failed, not the codec's
        // words for what followed (libjpeg's "Output file write error ---
        // out of disk space?").
        EXPECT_EQ(error, EFBIG) << ext;
        EXPECT_EQ(code, RASTREL_ERR_WRITE) << ext;
        EXPECT_STREQ(reason, std::strerror(EFBIG)) << ext;
        EXPECT_EQ(support::ReadBytes(path), old) << ext;
        expected.push_back(name);
    }
    Rastrel_DestroyImageObject(h);
    auto names = support::ListDir(dir.Path());
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(Api, SavedFilesGetTheUsualMode) {
    TempDir dir;
    // Under this mask a file created in the ordinary way gets 0666 & ~027 = 0640. A temporary
    // file's private 0600, carried over to the result, would fail the check. The mask belongs to
    // the process, so it is put back.
    const mode_t old = umask(027);
    ImageHandle h = Rastrel_CreateImageObject(8, 8, 24);
    ASSERT_EQ(Rastrel_SaveImageObject(h, dir.File("m.png").c_str(), 0), 1);
    Rastrel_DestroyImageObject(h);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(dir.File("m.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// One object of 5 by 3 lives through every failed load and must keep its picture each time.
TEST(Api, EveryBadFileFailsAndKeepsTheObject) {
    TempDir dir;
    mkdir(dir.File("folder.jpg").c_str(), 0755);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // blocking open would hang the test.
    mkfifo(dir.File("fifo.jpg").c_str(), 0644);  // must not block the open
    auto files = BadFiles();
    // These two exist already, so their contents are placeholders and the loop skips writing them;
    // writing to the FIFO would block as well.
    files.push_back({"folder.jpg", {}});
    files.push_back({"fifo.jpg", {}});
    ImageHandle h = Rastrel_CreateImageObject(5, 3, 24);
    for (const auto &file : files) {
        const std::string path = dir.File(file.first);
        if (file.first != "folder.jpg" && file.first != "fifo.jpg")
            support::WriteFile(path, file.second);
        EXPECT_EQ(Rastrel_IsValidImage(path.c_str()), 0) << file.first;
        // A value no call would report, to show that a refused probe leaves the caller's array
        // untouched.
        int32_t size[2] = {-7, -7};
        EXPECT_EQ(Rastrel_GetImageSize(path.c_str(), size), 0) << file.first;
        EXPECT_EQ(size[0], -7);
        EXPECT_EQ(Rastrel_ImageObjectLoad(h, path.c_str()), 0) << file.first;
        EXPECT_EQ(SizeOfObject(h).w, 5) << file.first;
        EXPECT_EQ(Rastrel_CreateImageObjectByFile(path.c_str()), nullptr) << file.first;
    }
    EXPECT_EQ(Rastrel_ImageObjectLoad(h, dir.File("missing.jpg").c_str()), 0);
    Rastrel_DestroyImageObject(h);
}

// The probe must judge the picture data and not just the header: the later cuts leave the header
// whole, and both calls still have to refuse the file. Baseline and progressive files are both
// tried, as their scans are laid out differently.
TEST(Api, ProbeAndLoadAgreeOnDamagedJpegs) {
    TempDir dir;
    for (bool progressive : {false, true}) {
        support::JpegOptions options;
        options.progressive = progressive;
        const Bytes jpeg = support::MakeJpeg(256, 192, 3, 90, Photo, options);
        // Starts at 200 bytes and moves on by a ninth of the file, always stopping short of the
        // full length.
        for (size_t keep = 200; keep < jpeg.size(); keep += jpeg.size() / 9) {
            const std::string path = dir.File("t" + std::to_string(keep) + ".jpg");
            support::WriteFile(path, Bytes(jpeg.begin(), jpeg.begin() + long(keep)));
            ImageHandle h = Rastrel_CreateImageObjectByFile(path.c_str());
            EXPECT_EQ(Rastrel_IsValidImage(path.c_str()), h ? 1 : 0) << keep << " " << progressive;
            EXPECT_EQ(h, nullptr) << keep << " " << progressive;
            // The handle is null when the test passes; destroying null just answers 0.
            Rastrel_DestroyImageObject(h);
        }
    }
    // Stray bytes before a marker are a harmless warning: both accept.
    Bytes padded = support::MakeJpeg(256, 192, 3, 90, Photo);
    // The last two bytes are the end-of-image marker, so the stray pair lands right before it,
    // after all the picture data.
    padded.insert(padded.end() - 2, {0x12, 0x34});
    support::WriteFile(dir.File("padded.jpg"), padded);
    ImageHandle h = Rastrel_CreateImageObjectByFile(dir.File("padded.jpg").c_str());
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(Rastrel_IsValidImage(dir.File("padded.jpg").c_str()), 1);
    Rastrel_DestroyImageObject(h);
}

// The size call takes any regular file, not only pictures; a missing file and a directory are
// refused and leave the number alone.
TEST(Api, FileSize) {
    TempDir dir;
    support::WriteFile(dir.File("t.txt"), Bytes(1234, 'x'));
    int32_t size = -1;
    EXPECT_EQ(Rastrel_GetImageFileSize(dir.File("t.txt").c_str(), &size), 1);
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(unlink(dir.File("t.txt").c_str()), 0);  // not held open
    size = -1;
    EXPECT_EQ(Rastrel_GetImageFileSize(dir.File("t.txt").c_str(), &size), 0);
    EXPECT_EQ(Rastrel_GetImageFileSize(dir.Path().c_str(), &size), 0);
    EXPECT_EQ(size, -1);
    // Past 2 GiB a 32-bit size would be wrong: refused (a sparse file).
    const std::string big = dir.File("big.bin");
    support::WriteFile(big, support::Bytes{});
    // 2147483648 + 5 bytes, which cut to 32 bits would read as -2147483643.
    ASSERT_EQ(truncate(big.c_str(), (int64_t(1) << 31) + 5), 0);
    EXPECT_EQ(Rastrel_GetImageFileSize(big.c_str(), &size), 0);
    // The largest size that still fits, 2147483647, must be accepted, which pins the limit
    // exactly.
    ASSERT_EQ(truncate(big.c_str(), INT32_MAX), 0);
    EXPECT_EQ(Rastrel_GetImageFileSize(big.c_str(), &size), 1);
    EXPECT_EQ(size, INT32_MAX);
}

TEST(Api, ThreadsOnSeparateObjectsGiveTheSameFiles) {
    TempDir dir;
    support::WriteFile(dir.File("src.jpg"), support::MakeJpeg(400, 300, 3, 90, Photo));
    // A start marker and a frame header that breaks off, so decoding it takes the error path.
    support::WriteFile(dir.File("bad.jpg"), Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 3});
    // Runs on several threads at once, each with its own object and output file; only the two
    // inputs are shared, and they are just read. Results are not checked here but after the join,
    // from the files.
    auto convert = [&](int id, int rounds) {
        for (int r = 0; r < rounds; ++r) {
            ImageHandle h = Rastrel_CreateImageObjectByFile(dir.File("src.jpg").c_str());
            // Even ids make pictures 97 wide and odd ids 98, so threads with different work
            // overlap and a mix-up of shared state would show in the output.
            Rastrel_StretchImageObject(h, 97 + id % 2, 61);
            Rastrel_SaveImageObject(h, dir.File("out" + std::to_string(id) + ".jpg").c_str(), 75);
            Rastrel_DestroyImageObject(h);
            Rastrel_IsValidImage(dir.File("bad.jpg").c_str());  // error exits meanwhile
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 6; ++id)
        threads.emplace_back(convert, id, 15);
    for (auto &t : threads)
        t.join();
    // Files 0 and 1 serve as the references for the even and the odd ids; the other four must
    // match theirs byte for byte.
    for (int id = 2; id < 6; ++id)
        EXPECT_EQ(support::ReadBytes(dir.File("out" + std::to_string(id) + ".jpg")),
                  support::ReadBytes(dir.File("out" + std::to_string(id % 2) + ".jpg")))
            << id;
}

TEST(Api, ThousandsOfConversionsDoNotGrowTheHeap) {
    TempDir dir;
    support::WriteFile(dir.File("src.jpg"), support::MakeJpeg(96, 64, 3, 90, Photo));
    const std::string src = dir.File("src.jpg"), out = dir.File("out.jpg");
    auto round = [&] {
        ImageHandle h = Rastrel_CreateEmptyImageObject();
        Rastrel_ImageObjectLoad(h, src.c_str());
        Rastrel_StretchImageObject(h, 40, 30);
        Rastrel_SaveImageObject(h, out.c_str(), 80);
        Rastrel_DestroyImageObject(h);
    };
    // The first rounds let buffers that are allocated once and kept reach their final size, so
    // they do not count as growth.
    for (int i = 0; i < 50; ++i)
        round();
    const size_t before = HeapInUse();
    for (int i = 0; i < 2000; ++i)
        round();
    const size_t after = HeapInUse();
    // The allowance of 16384 bytes over 2000 rounds is about 8 bytes a round, so even a small
    // block lost each time fails the test.
    EXPECT_LT(after, before + 16 * 1024) << before << " -> " << after;
    // The rounds ignore their return values, so this confirms that they really converted
    // something.
    EXPECT_EQ(SizeOfFile(out).w, 40);
}
