// File sizes as typed: what reads, what is refused, and the text written back.
#include "FileSizeText.h"

#include <gtest/gtest.h>

TEST(FileSizeText, ReadsBytesKibAndMibAndRefusesTheRest)
{
    // The upper limit is INT32_MAX after the unit is applied: 2047M is 2047 * 1048576 = 2146435072
    // and fits, while 2048M is 2147483648, one too many.
    const struct {
        const char *text;
        bool bReads;
        int32_t nBytes;
    } cases[] = {
        {"0", true, 0},           {"40960", true, 40960},  {"40K", true, 40960},
        {"40k", true, 40960},     {"2M", true, 2097152},   {"2047M", true, 2146435072},
        {"2147483647", true, INT32_MAX},
        {"2048M", false, 0},      {"2147483648", false, 0}, {"99999999999K", false, 0},
        {"", false, 0},           {"K", false, 0},          {"-1", false, 0},
        {"+5", false, 0},         {"40KB", false, 0},       {"40 K", false, 0},
        {"1G", false, 0},         {" 40", false, 0},        {"4.5M", false, 0},
    };
    for (const auto &c : cases) {
        // A refused text must leave the caller's number alone, which the -7 shows.
        int32_t nBytes = -7;
        EXPECT_EQ(ReadFileSize(c.text, &nBytes), c.bReads) << c.text;
        EXPECT_EQ(nBytes, c.bReads ? c.nBytes : -7) << c.text;
    }
}

TEST(FileSizeText, WritesTheLargestUnitThatReadsBack)
{
    // 41000 is no multiple of 1024, so it has to stay in bytes, while 3 * 1048576 + 1024 is 3073
    // KiB but no whole number of MiB. Rounding to a larger unit would break the way back.
    for (const int32_t nBytes : {1, 1000, 1024, 40960, 41000, 1048576, 3 * 1048576 + 1024, INT32_MAX}) {
        int32_t nBack = 0;
        ASSERT_TRUE(ReadFileSize(FileSizeText(nBytes), &nBack)) << nBytes;
        EXPECT_EQ(nBack, nBytes);
    }
    EXPECT_EQ(FileSizeText(40960), "40K");
    EXPECT_EQ(FileSizeText(2097152), "2M");
    EXPECT_EQ(FileSizeText(1000), "1000");
    EXPECT_EQ(FileSizeText(0), "0");
    EXPECT_EQ(FileSizeText(-3), "0");
}
