// pelorin-batch's --progressive and --max-size, and the settings file's
// Progressive and MaxSize keys.
#include "CliHarness.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The RGB pixels of a JPEG file; empty when it does not decode.
support::Bytes DecodeRgb(const std::string &file)
{
    return support::DecodeJpeg(support::Bytes(file.begin(), file.end()));
}

// Walks the marker segments to the frame header: SOF2 is progressive.
bool IsProgressive(const std::string &file)
{
    size_t i = 2;
    while (i + 4 <= file.size() && static_cast<unsigned char>(file[i]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(file[i + 1]);
        if (marker == 0xC2)
            return true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xDA)
            return false;
        i += 2 + (static_cast<size_t>(static_cast<unsigned char>(file[i + 2])) << 8 |
                  static_cast<unsigned char>(file[i + 3]));
    }
    return false;
}

} // namespace

TEST_F(CliTest, ProgressiveGivesTheSamePixels)
{
    WriteJpeg(PathOf("a.jpg"), 200, 150, 5);
    const Args size = {"--width", "200", "--height", "150"};
    Args args = size;
    args.push_back("a.jpg");
    ASSERT_EQ(Run(args).status, 0);
    const std::string baseline = ReadFile(PathOf("a_small.jpg"));
    args.insert(args.begin(), "--progressive");
    const RunResult run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string progressive = ReadFile(PathOf("a_small.jpg"));
    EXPECT_FALSE(IsProgressive(baseline));
    EXPECT_TRUE(IsProgressive(progressive));
    ASSERT_FALSE(DecodeRgb(baseline).empty());
    EXPECT_EQ(DecodeRgb(progressive), DecodeRgb(baseline));
}

TEST_F(CliTest, MaxSizeKeepsEveryFileWithinTheLimit)
{
    WriteJpeg(PathOf("a.jpg"), 64, 48, 3);
    ASSERT_EQ(Run({"a.jpg"}).status, 0);
    const std::string full = ReadFile(PathOf("a_small.jpg"));
    ASSERT_GT(full.size(), 8000u);

    // At the limit: the very file of a run without it.
    RunResult run = Run({"--max-size", std::to_string(full.size()), "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(PathOf("a_small.jpg")), full);

    // Below it: within the limit, and the suffix counts KiB.
    const size_t kib = full.size() / 2 / 1024;
    run = Run({"--max-size=" + std::to_string(kib) + "k", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string half = ReadFile(PathOf("a_small.jpg"));
    EXPECT_LE(half.size(), kib * 1024);
    EXPECT_GT(half.size(), kib * 1024 / 2);
    run = Run({"--max-size", std::to_string(kib * 1024), "a.jpg"});
    EXPECT_EQ(ReadFile(PathOf("a_small.jpg")), half);

    // No quality fits: the picture fails with the reason and nothing is
    // written; the others go on.
    WriteJpeg(PathOf("b.jpg"), 64, 48, 4);
    ASSERT_EQ(unlink(PathOf("a_small.jpg").c_str()), 0);
    run = Run({"--max-size", "300", "--jobs", "1", "a.jpg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("failed (write: over the size limit even at quality 1): a.jpg -> a_small.jpg\n"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("0 pictures converted successfully."), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(PathOf("a_small.jpg")));
}

TEST_F(CliTest, SettingsFileKeysAndTheirOverrides)
{
    WriteJpeg(PathOf("a.jpg"), 64, 48, 3);
    ASSERT_EQ(Run({"a.jpg"}).status, 0);
    const std::string full = ReadFile(PathOf("a_small.jpg"));

    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nProgressive=1\nMaxSize=" +
                                               std::to_string(full.size() / 2) + "\n");
    RunResult run = Run({"a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string file = ReadFile(PathOf("a_small.jpg"));
    EXPECT_TRUE(IsProgressive(file));
    EXPECT_LE(file.size(), full.size() / 2);

    // --max-size 0 lifts the file's limit.
    run = Run({"--max-size", "0", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    file = ReadFile(PathOf("a_small.jpg"));
    EXPECT_TRUE(IsProgressive(file));
    EXPECT_EQ(DecodeRgb(file), DecodeRgb(full));
}
