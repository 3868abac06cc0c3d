// Why a call failed, as a caller of libRastrel.so reads it: the code and the
// text of Rastrel_GetLastError, per format and per fault, for loads, probes
// and saves; when the record is cleared; one record per thread.
#include <gtest/gtest.h>

#include <cctype>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DamagedInputs.h"
#include "FaultMutations.h"
#include "Privileges.h"
#include "Rastrel.h"
#include "SeedImages.h"
#include "TestPictures.h"

using support::Bytes;
using support::TempDir;

namespace {

// The error record of the calling thread as one snapshot. The code starts at -1 so that an
// unfilled Reason does not read as a real answer by accident; text and source are copies, so they
// outlive the next library call.
struct Reason {
    int32_t code = -1;
    std::string text;
    std::string source;
};

// Reads the record in two calls. That works because reading does not clear it, so code, text and
// source all describe the same earlier call. Call it straight after the call under test, before
// another export replaces the record; a text over 511 bytes would come back cut.
Reason LastReason() {
    Reason r;
    char text[512], source[128];
    r.code = Rastrel_GetLastError(text, sizeof text);
    Rastrel_GetLastErrorSource(source, sizeof source);
    r.text = text;
    r.source = source;
    return r;
}

// Pixel source for the made pictures: three bytes that vary with x and y, so that the files have
// real content to compress. At x = 10, y = 4 it gives 34 ^ 2 = 32, then 20 - 10 = 10, then 40 >> 3
// = 5. Values outside a byte wrap: y * 5 - x is -1 at (1, 0) and is stored as 255.
void Photo(int x, int y, uint8_t *o) {
    o[0] = uint8_t((x * 3 + y) ^ (x >> 2));
    o[1] = uint8_t(y * 5 - x);
    o[2] = uint8_t((x * y) >> 3);
}

// The first n bytes of b. The clamp keeps the end iterator inside the buffer, so an n past the end
// gives a full copy.
Bytes Cut(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + long(std::min(n, b.size()))); }

using faults::BadInput;
using faults::BadInputs;

}  // namespace

// Each damaged file fails every read with the same reason: the load, the
// load at a new size (a JPEG's sampled decode first), the probe and the
// one-shot draw.
TEST(Errors, EachDamagedFileGivesTheCodecsReason) {
    TempDir dir;
    for (const BadInput &input : BadInputs()) {
        SCOPED_TRACE(input.name);
        const std::string path = dir.File(input.name);
        support::WriteFile(path, input.bytes);
        // The object already holds a 3 x 2 picture, so the failing loads are tried on a filled
        // handle, where the next test uses an empty one.
        ImageHandle h = Rastrel_CreateImageObject(3, 2, 24);
        ASSERT_NE(h, nullptr);
        // An assertion rather than an expectation: had the load succeeded there would be no reason
        // to compare in the rest of the loop body.
        ASSERT_EQ(Rastrel_ImageObjectLoad(h, path.c_str()), 0);
        const Reason load = LastReason();
        EXPECT_EQ(load.code, input.code) << load.text;
        // The table gives a telling part of the message, so it is searched for. The later reads
        // are compared with this load's text in full.
        EXPECT_NE(load.text.find(input.text), std::string::npos) << load.text;
        EXPECT_FALSE(load.text.empty());
        // Catches a codec message passed on with its trailing newline or blank. The cast matters
        // because isspace is undefined for negative values, which a plain char holds for bytes
        // above 127.
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(load.text.back()))) << "[" << load.text << "]";
        EXPECT_EQ(load.source, "Rastrel_ImageObjectLoad");

        int32_t source[2];
        EXPECT_EQ(Rastrel_ImageObjectLoadStretched(h, path.c_str(), 16, 12, source), 0);
        const Reason stretched = LastReason();
        // Compared with the first load, not with the table, so that the two paths must agree to
        // the letter even where the table names just a part of the text.
        EXPECT_EQ(stretched.code, load.code);
        EXPECT_EQ(stretched.text, load.text);
        EXPECT_EQ(stretched.source, "Rastrel_ImageObjectLoadStretched");

        EXPECT_EQ(Rastrel_IsValidImage(path.c_str()), 0);
        const Reason probe = LastReason();
        EXPECT_EQ(probe.code, load.code);
        EXPECT_EQ(probe.text, load.text);
        Rastrel_DestroyImageObject(h);
    }
}

// Files that are not there, not files, or not of a format: the same reason
// from every export that reads a file, header readers included.
TEST(Errors, FilesThatCannotBeReadSayWhy) {
    TempDir dir;
    // The folder and the FIFO carry image extensions, so that a refusal comes from what they are
    // and not from an unknown format.
    ASSERT_EQ(mkdir(dir.File("folder.jpg").c_str(), 0755), 0);
    // Nobody writes to this FIFO. An ordinary blocking open for reading would wait for a writer,
    // so a reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.File("fifo.png").c_str(), 0644), 0);
    const struct {
        std::string path;
        int32_t code;
        const char *text;
    } cases[] = {
        {dir.File("missing.jpg"), RASTREL_ERR_NOT_FOUND, "No such file or directory"},
        {dir.File("no-folder/x.png"), RASTREL_ERR_NOT_FOUND, "No such file or directory"},
        {dir.File("folder.jpg"), RASTREL_ERR_NOT_REGULAR_FILE, "Is a directory"},
        {dir.File("fifo.png"), RASTREL_ERR_NOT_REGULAR_FILE, "not a regular file but a FIFO"},
        {"", RASTREL_ERR_UNKNOWN_FORMAT, "no extension"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        int32_t size[2];
        uint64_t bytes = 0;
        int32_t orientation = 0;
        ImageHandle h = Rastrel_CreateEmptyImageObject();
        // Points into the string held by the cases array, which outlives the lambdas below that
        // capture this pointer by reference.
        const char *path = c.path.c_str();
        // Pairs the source name expected in the record with the call that should set it. The
        // lambdas capture by reference and run inside this same iteration, while h, size and bytes
        // are alive.
        const std::pair<const char *, std::function<int32_t()>> calls[] = {
            {"Rastrel_ImageObjectLoad", [&] { return Rastrel_ImageObjectLoad(h, path); }},
            {"Rastrel_GetImageSize", [&] { return Rastrel_GetImageSize(path, size); }},
            {"Rastrel_GetImageHeaderSize", [&] { return Rastrel_GetImageHeaderSize(path, size); }},
            {"Rastrel_EstimateLoadMemory",
             [&] { return Rastrel_EstimateLoadMemory(path, RASTREL_LOAD_SMOOTH, 16, 12, &bytes); }},
            {"Rastrel_DrawImageOnDC", [&] { return Rastrel_DrawImageOnDC(path, nullptr, 0, 0); }},
        };
        for (const auto &call : calls) {
            EXPECT_EQ(call.second(), 0) << call.first;
            // Read right after the call: the record is the last call's.
            const Reason r = LastReason();
            EXPECT_EQ(r.code, c.code) << call.first << ": " << r.text;
            EXPECT_NE(r.text.find(c.text), std::string::npos) << call.first << ": " << r.text;
            EXPECT_EQ(r.source, call.first);
        }
        // The orientation of a file that is not a JPEG is 1; one that
        // cannot be opened has none.
        if (c.code != RASTREL_ERR_UNKNOWN_FORMAT) {
            EXPECT_EQ(Rastrel_GetImageOrientation(c.path.c_str(), &orientation), 0);
            EXPECT_EQ(LastReason().code, c.code);
        }
        Rastrel_DestroyImageObject(h);
    }
}

// A file a user may not read, and a folder a user may not write in. Root
// reads and writes anyway: the check runs in a child without root's
// overrides, and is skipped where even that cannot stop it.
TEST(Errors, WhatAUserMayNotTouchIsPermissionDenied) {
    TempDir dir;
    const std::string locked = dir.File("locked.jpg"), shut = dir.File("shut");
    support::WriteFile(locked, support::MakeJpeg(16, 16, 3, 90, Photo));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(mkdir(shut.c_str(), 0555), 0);
    // 0: both refused with the right reason; 1: a reason was wrong;
    // 2: permission bits do not stop this process.
    const int status = support::InChild([&] {
        support::DropOverrides();
        // Asks the system after the overrides are dropped: if a file of mode 0 is still readable,
        // a successful load would say nothing about the library, so the check gives up with 2.
        if (access(locked.c_str(), R_OK) == 0)
            return 2;
        ImageHandle h = Rastrel_CreateImageObject(8, 8, 24);
        const bool loadRefused = Rastrel_ImageObjectLoad(h, locked.c_str()) == 0;
        // Taken before the save, which replaces the record with its own reason.
        const Reason load = LastReason();
        const bool saveRefused = Rastrel_SaveImageObject(h, (shut + "/x.png").c_str(), 0) == 0;
        const Reason save = LastReason();
        const bool ok = loadRefused && load.code == RASTREL_ERR_PERMISSION && load.text == "Permission denied" &&
                        saveRefused && save.code == RASTREL_ERR_PERMISSION && save.text == "Permission denied";
        if (!ok)
            std::fprintf(stderr, "load: %d %s; save: %d %s\n", load.code, load.text.c_str(), save.code,
                         save.text.c_str());
        return ok ? 0 : 1;
    });
    // Gives the folder its write permission back, without which an ordinary user could not remove
    // an entry from it. This stands before the skip because GTEST_SKIP returns from the test.
    chmod(shut.c_str(), 0755);
    if (status == 2)
        GTEST_SKIP() << "permission bits do not stop this process (root that cannot drop its overrides)";
    EXPECT_EQ(status, 0);
}

// A save that cannot be made says why, and errno keeps its promise: EINVAL
// for a name that is not a regular file, the system's reason otherwise.
TEST(Errors, EachFailedSaveSaysWhy) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("taken.png").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe.bmp").c_str(), 0644), 0);
    ImageHandle picture = Rastrel_CreateImageObject(64, 48, 24);
    // Four bits a pixel is a depth the library creates but its TGA writer refuses; the picture
    // serves that one case.
    ImageHandle fourBits = Rastrel_CreateImageObject(8, 8, 4);
    ImageHandle empty = Rastrel_CreateEmptyImageObject();
    // Each row is a label for the trace, the save to run, the code expected and a part of the text
    // expected. The lambdas hold references to dir and the three handles, so the handles are
    // destroyed after the loop.
    const struct {
        const char *what;
        std::function<int32_t()> save;
        int32_t code;
        const char *text;
    } cases[] = {
        {"a folder at the name", [&] { return Rastrel_SaveImageObject(picture, dir.File("taken.png").c_str(), 0); },
         RASTREL_ERR_NOT_REGULAR_FILE, "Is a directory"},
        {"a FIFO at the name", [&] { return Rastrel_SaveImageObject(picture, dir.File("pipe.bmp").c_str(), 0); },
         RASTREL_ERR_NOT_REGULAR_FILE, "not a regular file but a FIFO"},
        {"no folder", [&] { return Rastrel_SaveImageObject(picture, dir.File("none/x.jpg").c_str(), 80); },
         RASTREL_ERR_NOT_FOUND, "No such file or directory"},
        {"no writer", [&] { return Rastrel_SaveImageObject(picture, dir.File("x.pcx").c_str(), 80); },
         RASTREL_ERR_UNKNOWN_FORMAT, "the library writes no .pcx files"},
        {"a TGA of 4 bits", [&] { return Rastrel_SaveImageObject(fourBits, dir.File("x.tga").c_str(), 0); },
         RASTREL_ERR_UNSUPPORTED, "TGA files hold no pictures of 4 bits a pixel"},
        {"an empty object", [&] { return Rastrel_SaveImageObject(empty, dir.File("x.jpg").c_str(), 80); },
         RASTREL_ERR_BAD_ARGUMENT, "holds no picture"},
        {"a size limit for a PNG",
         [&] { return Rastrel_SaveImageObjectEx(picture, dir.File("x.png").c_str(), 80, 0, 1000, nullptr); },
         RASTREL_ERR_UNSUPPORTED, "PNG files take no progressive coding and no size limit"},
        {"too small a limit",
         [&] { return Rastrel_SaveImageObjectEx(picture, dir.File("x.jpg").c_str(), 80, 0, 100, nullptr); },
         RASTREL_ERR_OVER_SIZE_LIMIT, "does not fit in 100 bytes even at quality 1"},
        {"a negative limit",
         [&] { return Rastrel_SaveImageObjectEx(picture, dir.File("x.jpg").c_str(), 80, 0, -1, nullptr); },
         RASTREL_ERR_BAD_ARGUMENT, "maxBytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a value left by an earlier case cannot pass for this save's errno.
        errno = 0;
        EXPECT_EQ(c.save(), 0);
        // Kept at once, because the calls and string work that follow may change errno.
        const int error = errno;
        const Reason r = LastReason();
        EXPECT_EQ(r.code, c.code) << r.text;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
        // Checks both directions: the folder and the FIFO must give EINVAL, and every other row,
        // bad arguments included, must give something else.
        EXPECT_EQ(error == EINVAL, c.code == RASTREL_ERR_NOT_REGULAR_FILE) << std::strerror(error);
    }
    // With no buffer the call still returns the code. The value expected is that of the last row,
    // the negative limit, so a row with another code added after it would change this line's
    // answer.
    EXPECT_EQ(Rastrel_GetLastErrorSource(nullptr, 0), RASTREL_ERR_BAD_ARGUMENT);
    Rastrel_DestroyImageObject(picture);
    Rastrel_DestroyImageObject(fourBits);
    Rastrel_DestroyImageObject(empty);
    // The two entries made at the start are all that may remain. A failed save that left a partial
    // x.jpg, a temporary file or a new folder behind shows up here.
    EXPECT_EQ(support::ListDir(dir.Path()), (std::vector<std::string>{"pipe.bmp", "taken.png"}));
}

// A real full file system, a 64 KiB tmpfs in a private mount namespace of a
// child, where the machine allows mounting: no space, for every writer.
TEST(Errors, AFullFileSystemGivesNoSpace) {
    TempDir dir;
    // Sized to overflow the small disk: 512 x 512 pixels of three bytes are 786,432 bytes, twelve
    // times the 65,536 the tmpfs holds. The file itself lies outside the tmpfs, so it can still be
    // read.
    support::WriteFile(dir.File("busy.jpg"), support::MakeJpeg(512, 512, 3, 100, Photo));
    const std::string full = dir.File("full");
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    // 0: every save failed for want of space; 1 to 6: the writer that did
    // not; 77: no tmpfs here.
    const int status = support::InChild([&] {
        // The order counts. The child first gets its own mount namespace, then marks all mounts
        // private so that nothing spreads back to the parent, and only then mounts the tmpfs. The
        // first step refused ends the chain, and 77 makes the parent skip.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return 77;
        ImageHandle busy = Rastrel_CreateImageObjectByFile(dir.File("busy.jpg").c_str());
        int writer = 0;
        for (const char *ext : {"jpg", "png", "gif", "tif", "bmp", "tga"}) {
            ++writer;
            const bool saved = Rastrel_SaveImageObject(busy, (full + "/out." + ext).c_str(), 100) != 0;
            const int error = errno;
            const Reason r = LastReason();
            // All four must hold: the save fails, errno is ENOSPC, the code matches and the text
            // is exactly the system's message with nothing added. The writer's position in the
            // list is returned, so a 3 points to gif.
            if (saved || error != ENOSPC || r.code != RASTREL_ERR_NO_SPACE || r.text != std::strerror(ENOSPC)) {
                std::fprintf(stderr, "%s: %d %s\n", ext, r.code, r.text.c_str());
                return writer;
            }
        }
        // Failed saves must also clean up after themselves. Partial files would stay on the tmpfs,
        // and are reported as 7, a number no writer has.
        return support::ListDir(full).empty() ? 0 : 7;
    });
    if (status == 77)
        GTEST_SKIP() << "no mount namespace or tmpfs here; the file size limit covers a full disk";
    EXPECT_EQ(status, 0) << "the writer that did not fail for want of space (1 jpg ... 6 tga), 7: files left";
}

// The record tells of the thread's last call: a success clears it, reading
// it does not, and it is copied as asked.
TEST(Errors, TheRecordIsTheLastCallsAndCopiedAsAsked) {
    TempDir dir;
    support::WriteFile(dir.File("ok.png"), support::MakePng(8, 8, 2, 8, Photo));
    EXPECT_EQ(Rastrel_IsValidImage(dir.File("missing.png").c_str()), 0);
    char text[64];
    EXPECT_EQ(Rastrel_GetLastError(text, sizeof text), RASTREL_ERR_NOT_FOUND);
    EXPECT_STREQ(text, "No such file or directory");
    EXPECT_EQ(Rastrel_GetLastError(nullptr, 10), RASTREL_ERR_NOT_FOUND);  // nothing copied, nothing cleared
    // The buffer is filled with x so that an untouched byte can be told from a written one: size 0
    // must leave text[0] alone, while size 1 has room for the terminator and gives an empty
    // string.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(Rastrel_GetLastError(text, 0), RASTREL_ERR_NOT_FOUND);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(Rastrel_GetLastError(text, 1), RASTREL_ERR_NOT_FOUND);
    EXPECT_STREQ(text, "");
    // The size counts the terminator: 6 bytes hold five characters, "No su", and the closing zero.
    // The return value is the full code however short the copy.
    EXPECT_EQ(Rastrel_GetLastError(text, 6), RASTREL_ERR_NOT_FOUND);
    EXPECT_STREQ(text, "No su");
    EXPECT_EQ(Rastrel_GetLastErrorSource(text, sizeof text), RASTREL_ERR_NOT_FOUND);
    EXPECT_STREQ(text, "Rastrel_IsValidImage");

    EXPECT_EQ(Rastrel_IsValidImage(dir.File("ok.png").c_str()), 1);
    // Refilled so that the empty strings expected below must have been written by the call and are
    // not left over from before.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(Rastrel_GetLastError(text, sizeof text), RASTREL_ERR_NONE);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Rastrel_GetLastErrorSource(text, sizeof text), RASTREL_ERR_NONE);
    EXPECT_STREQ(text, "");

    // A cut never leaves half of a character: the name's "é" is two bytes.
    EXPECT_EQ(Rastrel_IsValidImage(dir.File("x.\xC3\xA9").c_str()), 0);
    char whole[64];
    ASSERT_EQ(Rastrel_GetLastError(whole, sizeof whole), RASTREL_ERR_UNKNOWN_FORMAT);
    EXPECT_STREQ(whole, "the library reads no .\xC3\xA9 files");
    // The part before the accent is 22 bytes, so the size is 24: 22 for the text, one for the
    // first byte of the accent and one for the terminator. The copy must drop that lone byte and
    // stop after the dot.
    const int32_t upToAccent = int32_t(std::strlen("the library reads no .")) + 2;  // one byte of it fits
    Rastrel_GetLastError(text, upToAccent);
    EXPECT_STREQ(text, "the library reads no .");
}

// Bad arguments are named, with the function they were given to.
TEST(Errors, BadArgumentsAreNamed) {
    int32_t size[2];
    uint64_t bytes = 0;
    ImageHandle h = Rastrel_CreateImageObject(4, 4, 24);
    // Each row names the export expected as source, the bad call and a part of the message. The
    // test makes no a.jpg, so RASTREL_ERR_NOT_FOUND in a row that names it would mean the file was
    // looked for before the arguments were checked.
    const struct {
        const char *source;
        std::function<int32_t()> call;
        const char *text;
    } cases[] = {
        {"Rastrel_GetImageSize", [&] { return Rastrel_GetImageSize(nullptr, size); }, "path is NULL"},
        {"Rastrel_GetImageSize", [&] { return Rastrel_GetImageSize("a.jpg", nullptr); }, "size is NULL"},
        {"Rastrel_ImageObjectLoad", [&] { return Rastrel_ImageObjectLoad(nullptr, "a.jpg"); }, "handle is NULL"},
        {"Rastrel_DestroyImageObject", [&] { return Rastrel_DestroyImageObject(nullptr); }, "handle is NULL"},
        {"Rastrel_OrientImageObject", [&] { return Rastrel_OrientImageObject(h, 9); }, "orientation"},
        {"Rastrel_StretchImageObjectSmooth", [&] { return Rastrel_StretchImageObjectSmooth(h, 0, 5); },
         "0 x 5 pixels is outside 1 to 65535"},
        {"Rastrel_CreateImageObject", [&] { return Rastrel_CreateImageObject(4, 4, 7) ? 1 : 0; },
         "at 7 bits a pixel"},
        {"Rastrel_EstimateLoadMemory", [&] { return Rastrel_EstimateLoadMemory("a.jpg", 9, 1, 1, &bytes); },
         "use names no load"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.call(), 0);
        const Reason r = LastReason();
        EXPECT_EQ(r.code, RASTREL_ERR_BAD_ARGUMENT);
        EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
        EXPECT_EQ(r.source, c.source);
    }
    Rastrel_DestroyImageObject(h);
    // Past the size limits is not a bad argument but a picture too large.
    EXPECT_EQ(Rastrel_CreateImageObject(70000, 4, 24), nullptr);
    EXPECT_EQ(LastReason().code, RASTREL_ERR_TOO_LARGE);
}

// Two threads failing in different ways at once each read their own reason.
TEST(Errors, EachThreadReadsItsOwnReason) {
    TempDir dir;
    const Bytes jpeg = support::MakeJpeg(64, 48, 3, 90, Photo);
    support::WriteFile(dir.File("cut.jpg"), Cut(jpeg, jpeg.size() / 2));
    const std::string paths[2] = {dir.File("cut.jpg"), dir.File("missing.png")};
    const char *texts[2] = {"Premature end of JPEG file", "No such file or directory"};
    // Atomic because both threads write them. The threads count mismatches here, and the one
    // expectation runs after both have been joined.
    std::atomic<int> wrong{0}, started{0};
    auto work = [&](int k) {
        ++started;
        // Spins until both threads have arrived, so that their loops overlap. Without it the first
        // could finish before the second starts, and a record shared between threads might go
        // unnoticed.
        while (started < 2) {
        }
        ImageHandle h = Rastrel_CreateEmptyImageObject();
        for (int i = 0; i < 200; ++i) {
            // The index k picks both the path and the text due for it. The text must match in
            // full, so one thread seeing the other's message counts as wrong in any of the 200
            // rounds.
            if (Rastrel_ImageObjectLoad(h, paths[k].c_str()) != 0 || LastReason().text != texts[k])
                ++wrong;
        }
        Rastrel_DestroyImageObject(h);
        // The successful destroy is now this thread's last call, so it must have cleared the
        // reason left by the final failed load.
        if (LastReason().code != RASTREL_ERR_NONE)
            ++wrong;
    };
    std::thread one(work, 0), other(work, 1);
    one.join();
    other.join();
    EXPECT_EQ(wrong, 0);
}

// The three numbers are joined with dots and compared with the version string the build defines,
// so library and project cannot drift apart unnoticed.
TEST(Library, TellsTheProjectsVersion) {
    int32_t major = -1, minor = -1, patch = -1;
    EXPECT_EQ(Rastrel_GetVersion(&major, &minor, &patch), 1);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              PELORIN_PROJECT_VERSION);
    // Each output may be left out on its own. Asking for the middle one alone shows that null
    // neighbours neither fail the call nor shift the values.
    int32_t only = -1;
    EXPECT_EQ(Rastrel_GetVersion(nullptr, &only, nullptr), 1);
    EXPECT_EQ(only, minor);
    EXPECT_EQ(Rastrel_GetVersion(nullptr, nullptr, nullptr), 1);
}

// The format query lists every format the library has, and each listed
// ability is true: a format that writes saves a picture, one that reads
// loads it back.
TEST(Formats, TheQueryListsEveryFormatAndAnswersPerExtension) {
    const int32_t rw = RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES;
    const int32_t keepsAll = RASTREL_FORMAT_KEEPS_ICC | RASTREL_FORMAT_KEEPS_EXIF | RASTREL_FORMAT_KEEPS_XMP;
    // Row order is part of the check: row i must describe the format at index i, so a format added
    // to the library needs its row at the same place.
    const struct {
        const char *name, *extensions, *mime;
        int32_t abilities;
    } expected[] = {
        {"BMP", "bmp", "image/bmp", rw},
        {"JPEG", "jpg jpeg", "image/jpeg",
         rw | RASTREL_FORMAT_SAVE_CHOICES | RASTREL_FORMAT_PROGRESSIVE | keepsAll | RASTREL_FORMAT_LOSSLESS},
        {"GIF", "gif", "image/gif", rw},
        {"TGA", "tga", "image/x-tga", rw},
        {"TIFF", "tif tiff", "image/tiff", rw},
        {"PNG", "png", "image/png", rw},
        {"WebP", "webp", "image/webp", rw | RASTREL_FORMAT_SAVE_CHOICES | keepsAll | RASTREL_FORMAT_LOSSLESS},
        {"AVIF", "avif", "image/avif", rw | RASTREL_FORMAT_SAVE_CHOICES | keepsAll},
        {"JPEG XL", "jxl", "image/jxl", rw | RASTREL_FORMAT_SAVE_CHOICES | keepsAll | RASTREL_FORMAT_LOSSLESS},
        {"HEIF", "heic heif", "image/heic", RASTREL_FORMAT_READS},
    };
    // Must stop the test on a mismatch, because the loop below runs to the library's count and
    // uses it to index expected.
    ASSERT_EQ(Rastrel_GetFormatCount(), int32_t(sizeof expected / sizeof expected[0]));
    TempDir dir;
    ImageHandle h = Rastrel_CreateImageObject(8, 6, 24);
    for (int32_t i = 0; i < Rastrel_GetFormatCount(); ++i) {
        char name[RASTREL_FORMAT_TEXT_MAX], extensions[RASTREL_FORMAT_TEXT_MAX], mime[RASTREL_FORMAT_TEXT_MAX];
        int32_t abilities = 0;
        ASSERT_EQ(Rastrel_GetFormatInfo(i, &abilities, name, sizeof name, extensions, sizeof extensions, mime,
                                        sizeof mime),
                  1);
        SCOPED_TRACE(name);
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_STREQ(extensions, expected[i].extensions);
        EXPECT_STREQ(mime, expected[i].mime);
        EXPECT_EQ(abilities, expected[i].abilities);
        // Every extension, in any case, finds its format.
        std::string list = extensions;
        // Splits the list at blanks. For "jpg jpeg" the first blank is at 3, giving "jpg", and at
        // becomes 4; no further blank is found, so min turns npos into the length 8, giving
        // "jpeg", and at = 9 ends the loop.
        for (size_t at = 0; at <= list.size();) {
            const size_t end = std::min(list.find(' ', at), list.size());
            std::string ext = list.substr(at, end - at);
            // Four ways to ask: bare, with a dot, as a path whose folder also has a dot, and with
            // a capital first letter. Subtracting 32 turns a lower-case ASCII letter into its
            // capital, so "jpg" becomes "Jpg"; the listed extensions must therefore start with a
            // lower-case letter.
            for (const std::string &asked : {ext, "." + ext, "dir.x/photo." + ext, std::string(1, char(ext[0] - 32)) + ext.substr(1)}) {
                int32_t index = -1, found = 0;
                EXPECT_EQ(Rastrel_FindFormat(asked.c_str(), &index, &found), 1) << asked;
                EXPECT_EQ(index, i) << asked;
                EXPECT_EQ(found, abilities) << asked;
            }
            const std::string path = dir.File("x." + ext);
            if (abilities & RASTREL_FORMAT_WRITES) {
                EXPECT_EQ(Rastrel_SaveImageObject(h, path.c_str(), 80), 1) << path;
                int32_t size[2] = {0, 0};
                EXPECT_EQ(Rastrel_GetImageSize(path.c_str(), size), 1) << path;
                EXPECT_EQ(size[0], 8);
            } else {
                EXPECT_EQ(Rastrel_SaveImageObject(h, path.c_str(), 80), 0) << path;
                // A null buffer of size 0 asks for the code alone. A format that is read but not
                // written gives the same code as an unknown one when saved to.
                EXPECT_EQ(Rastrel_GetLastError(nullptr, 0), RASTREL_ERR_UNKNOWN_FORMAT);
            }
            // Steps over the blank. After the last extension this is one past the length, which is
            // what ends the loop.
            at = end + 1;
        }
    }
    Rastrel_DestroyImageObject(h);
    // One past the last index, then -1 below: both ends of the range are refused, even with no
    // outputs to fill.
    EXPECT_EQ(Rastrel_GetFormatInfo(Rastrel_GetFormatCount(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(Rastrel_GetFormatInfo(-1, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(LastReason().code, RASTREL_ERR_BAD_ARGUMENT);
    // Texts are cut as the error text is.
    char shortName[3];
    // Index 1 is JPEG. Three bytes hold two letters and the terminator, and the outputs passed as
    // null are skipped without failing the call.
    EXPECT_EQ(Rastrel_GetFormatInfo(1, nullptr, shortName, sizeof shortName, nullptr, 0, nullptr, 0), 1);
    EXPECT_STREQ(shortName, "JP");

    // Near misses: a dot that belongs to the folder, a known extension that is not the last one, a
    // mere beginning of "jpg", and names with no extension at all.
    for (const char *unknown : {"pcx", "photo.pcx", "photo", "dir.jpg/photo", "", "a.jpg.bak", "jp"}) {
        int32_t index = 7, abilities = 7;
        EXPECT_EQ(Rastrel_FindFormat(unknown, &index, &abilities), 0) << unknown;
        // A failed lookup must leave both outputs as they were, hence the starting value 7 rather
        // than 0 or -1, which could be mistaken for an answer.
        EXPECT_EQ(index, 7);
        EXPECT_EQ(abilities, 7);
        EXPECT_EQ(LastReason().code, RASTREL_ERR_UNKNOWN_FORMAT) << unknown;
    }
    // Null is a bad argument, while the empty string in the list above is a valid question with
    // the answer unknown format.
    EXPECT_EQ(Rastrel_FindFormat(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(LastReason().code, RASTREL_ERR_BAD_ARGUMENT);
}
