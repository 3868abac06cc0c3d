// Every broken picture file of the fault corpus must load or fail with 0 and
// leave everything it touched in order; under the sanitizer build the same
// run proves that no file makes a memory error, undefined behaviour or a
// leak. A file that goes wrong is kept in ./fault-failures/ of the test's
// working directory, ready to join tests/crashers/.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "AllocWatch.h"
#include "FaultMutations.h"
#include "ConversionPath.h"
#include "Rastrel.h"
#include "SeedImages.h"
#include "TestSupport.h"

namespace faults {
namespace {

using support::WriteBytes;

// A small file that claims a huge picture may make the decoders allocate a
// row or two, never a picture.
constexpr size_t kLargestAllowedForRefused = 64u << 20;

// Names the file that was being read when the watchdog fires: a hang is a
// fault like a crash, and this says which file to keep.
char g_current[512];

void OnHang(int) {
    const char msg[] = "fault corpus: no answer within the watchdog's time for ";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    ignored = write(2, g_current, strlen(g_current));
    ignored = write(2, "\n", 1);
    (void)ignored;
    std::abort();
}

void KeepFailure(const Fault &fault) {
    std::string name = fault.name;
    for (char &c : name)
        if (c == '/') c = '_';
    mkdir("fault-failures", 0755);
    WriteBytes("fault-failures/" + name + "." + fault.ext, fault.bytes);
}

struct Tally {
    int tried = 0, loaded = 0;
};

TEST(FaultCorpus, EveryBrokenFileLoadsOrFailsWithNothingLost) {
    support::TempDir dir;
    std::signal(SIGALRM, OnHang);
    std::map<std::string, Tally> byFormat;
    std::map<FaultKind, Tally> byKind;
    int tried = 0, loaded = 0, refusedOverLimit = 0;
    for (const Fault &fault : MakeAllFaults()) {
        const std::string path = dir.File("case." + fault.ext);
        ASSERT_TRUE(WriteBytes(path, fault.bytes)) << path;
        std::snprintf(g_current, sizeof g_current, "%s", fault.name.c_str());
        alarm(120);
        AllocWatch_Reset();
        const ConversionResult r = RunConversionPath(path, fault.ext, dir.Path(), static_cast<uint32_t>(tried) * 2654435761u);
        const size_t largest = AllocWatch_Largest();
        alarm(0);

        ++tried;
        ++byFormat[fault.ext].tried;
        ++byKind[fault.kind].tried;
        if (r.loaded) {
            ++loaded;
            ++byFormat[fault.ext].loaded;
            ++byKind[fault.kind].loaded;
        }
        bool bad = false;
        if (!r.problem.empty()) {
            ADD_FAILURE() << fault.name << ": " << r.problem;
            bad = true;
        }
        if (fault.mustFail && r.loaded) {
            ADD_FAILURE() << fault.name << ": a header past the size limit or without pixels loaded as "
                          << r.width << "x" << r.height;
            bad = true;
        }
        if (fault.mustFail && AllocWatch_Available() && largest > kLargestAllowedForRefused) {
            ADD_FAILURE() << fault.name << ": refused, but only after allocating " << largest << " bytes at once";
            bad = true;
        }
        if (fault.mustFail && !r.loaded) ++refusedOverLimit;
        if (bad) KeepFailure(fault);
    }
    std::printf("fault corpus: %d files tried, %d loaded, %d refused, none crashed\n", tried, loaded,
                tried - loaded);
    for (const auto &[ext, t] : byFormat) std::printf("  %-4s %6d tried, %5d loaded\n", ext.c_str(), t.tried, t.loaded);
    for (const auto &[kind, t] : byKind)
        std::printf("  %-20s %6d tried, %5d loaded\n", FaultKindName(kind), t.tried, t.loaded);
    std::printf("  headers without pixels or past the size limit: %d refused%s\n", refusedOverLimit,
                AllocWatch_Available() ? ", each before any allocation over 64 MiB" : "");
}

TEST(FaultCorpus, EverySeedRunsTheWholePath) {
    support::TempDir dir;
    int loaded = 0, tried = 0;
    for (const Seed &seed : MakeAllSeeds()) {
        const std::string path = dir.File(seed.name + "." + seed.ext);
        ASSERT_TRUE(WriteBytes(path, seed.bytes));
        const ConversionResult r = RunConversionPath(path, seed.ext, dir.Path(), 12345u + static_cast<uint32_t>(tried));
        EXPECT_EQ(r.problem, "") << seed.ext << "/" << seed.name;
        ++tried;
        loaded += r.loaded ? 1 : 0;
    }
    std::printf("seeds: %d of %d valid files loaded\n", loaded, tried);
}

// One picture per format whose header asks for too much, made by hand so the
// case reads plainly: each must fail without a large allocation. The same
// header one step inside the limit must not be refused for its size.
struct LimitCase {
    const char *name;
    const char *ext;
    Bytes bytes;
    bool expectLoad;
};

Bytes Bmp24(int32_t width, int32_t height) {
    Bytes b = MakeBmp(2, 2, 24);
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * i));
        b[22 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
    }
    return b;
}

Bytes Tga24(uint16_t width, uint16_t height) {
    Bytes b = MakeTga(2, 2, 2, 24);
    b[12] = static_cast<uint8_t>(width);
    b[13] = static_cast<uint8_t>(width >> 8);
    b[14] = static_cast<uint8_t>(height);
    b[15] = static_cast<uint8_t>(height >> 8);
    return b;
}

TEST(SizeLimit, HeadersPastTheLimitFailBeforeAnyLargeAllocation) {
    support::TempDir dir;
    const LimitCase cases[] = {
        {"bmp 65536 x 1", "bmp", Bmp24(65536, 1), false},
        {"bmp 1 x 65536", "bmp", Bmp24(1, 65536), false},
        {"bmp 20000 x 20000 (1.1 GiB)", "bmp", Bmp24(20000, 20000), false},
        {"bmp 65535 x 65535", "bmp", Bmp24(65535, 65535), false},
        {"bmp 2^31-1 x 2^31-1", "bmp", Bmp24(0x7FFFFFFF, 0x7FFFFFFF), false},
        {"bmp 65535 x 1, one row short of data", "bmp", Bmp24(65535, 1), true},
        {"bmp 1 x 65535, rows missing", "bmp", Bmp24(1, 65535), true},
        {"tga 65535 x 65535", "tga", Tga24(65535, 65535), false},
    };
    for (const LimitCase &c : cases) {
        const std::string path = dir.File(std::string("limit.") + c.ext);
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        AllocWatch_Reset();
        ImageHandle h = Rastrel_CreateEmptyImageObject();
        ASSERT_NE(h, nullptr);
        const int32_t loaded = Rastrel_ImageObjectLoad(h, path.c_str());
        const size_t largest = AllocWatch_Largest();
        Rastrel_DestroyImageObject(h);
        if (c.expectLoad) {
            EXPECT_EQ(loaded, 1) << c.name;
        } else {
            EXPECT_EQ(loaded, 0) << c.name;
            if (AllocWatch_Available()) {
                EXPECT_LE(largest, kLargestAllowedForRefused) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace faults
