// Two thousand conversions in one process, as a long batch makes them, with
// the picture list's probes around each: every one succeeds, no file
// descriptor stays open, and the resident memory does not grow once the
// first conversions have warmed the allocator up. Under the sanitizer build
// LeakSanitizer checks at exit that nothing was leaked at all.
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "PicFileMgr.h"
#include "SeedImages.h"
#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_TEST_SANITIZED 1
#endif
#endif

namespace {

constexpr int kConversions = 2000;
constexpr int kWarmUp = 200;
// A leak of one small picture (48 x 36 x 3 bytes) per conversion would pass
// 9 MiB over the run; allocator noise stays far below this.
constexpr long kAllowedGrowthKiB = 2048;

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors() {
    return static_cast<int>(support::ListDir("/proc/self/fd").size());
}

TEST(Memory, TwoThousandConversionsLeakNothingAndDoNotGrow) {
    ASSERT_TRUE(LoadImageLibrary());
    support::TempDir dir;
    const std::string source = dir.File("source.jpg");
    ASSERT_TRUE(support::WriteBytes(source, faults::MakeJpeg(320, 240, 3, false)));

    AppSettingsRecord settings;
    ResetSettings(&settings);
    settings.Width = 48;
    settings.Height = 36;
    settings.OneFullPic = false;
    settings.OneSelLeft = 100;
    settings.OneSelTop = 50;
    settings.OneSelWidth = 120;
    settings.OneSelHeight = 90;
    settings.OneNewWidth = 60;
    settings.OneNewHeight = 45;
    std::snprintf(settings.OutputPath, sizeof settings.OutputPath, "%s", dir.Path().c_str());

    PicFileMgr list;
    const int descriptorsBefore = OpenDescriptors();
    long warmKiB = 0;
    int failures = 0;
    for (int i = 0; i < kConversions; ++i) {
        if (i == kWarmUp) warmKiB = ResidentKiB();
        // Listed, measured, converted (batch and single-picture paths in
        // turn) and taken off the list again.
        if (!list.AddFile(source.c_str())) {
            ++failures;
            continue;
        }
        PictureEntry *pEntry = list.GetAt(0);
        if (pEntry->nWidth != 320 || !ConvertPictureWith(pEntry, i % 2 == 1, settings)) ++failures;
        list.Remove(pEntry);
    }
    const long endKiB = ResidentKiB();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    std::printf("memory: %d conversions, resident %ld KiB after %d, %ld KiB at the end\n", kConversions, warmKiB,
                kWarmUp, endKiB);
#ifndef MEMORY_TEST_SANITIZED
    ASSERT_GT(warmKiB, 0);
    EXPECT_LE(endKiB - warmKiB, kAllowedGrowthKiB);
#endif
    FreeImageLibrary();
}

}  // namespace
