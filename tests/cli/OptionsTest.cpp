// pelorin-batch's options: help and version, every refusal and bad value,
// and where the defaults come from.
#include "CliHarness.h"

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// One command line that must be refused. The name only labels failures, and message is matched as
// a part of the error output, so it need not be the whole line.
struct RefusalCase {
    const char *name;
    Args args;
    const char *message;
    const char *absent;  // a message that must not appear (an earlier check wins), or nullptr
};

std::vector<RefusalCase> RefusalCases()
{
    return {
        {"width 10", {"--width", "10", "a.jpg"}, "The width of new picture is too small.", nullptr},
        {"negative width", {"--width", "-3", "a.jpg"}, "The width of new picture is too small.", nullptr},
        {"height 10", {"--height=10", "a.jpg"}, "The height of the new picture is too small.", nullptr},
        {"width before height", {"--width", "5", "--height", "5", "a.jpg"},
         "The width of new picture is too small.", "height"},
        {"empty appended text", {"--append", "", "a.jpg"}, "Invalid appended text for the new picture name.",
         nullptr},
        {"appended text too long", {"--append", std::string(32, 'x'), "a.jpg"}, "longer than 31 bytes", nullptr},
        {"appended text leading out of the folder", {"--output", "empty", "--append", "/../../escape", "a.jpg"},
         "pelorin-batch: the appended text /../../escape of --append holds a \"/\"", nullptr},
        {"appended text naming a folder", {"--append", "_x/y", "a.jpg"}, "holds a \"/\"", nullptr},
        {"missing output directory", {"--output", "nowhere", "a.jpg"},
         "Invalid output directory, please specify an existed directory.", nullptr},
        {"output is a file", {"--output", "a.jpg", "a.jpg"},
         "Invalid output directory, please specify an existed directory.", nullptr},
        {"letters for a number", {"--width", "abc", "a.jpg"}, "invalid value 'abc' for --width", nullptr},
        {"digits then letters", {"--height", "640px", "a.jpg"}, "invalid value '640px' for --height", nullptr},
        {"number out of range", {"--width", "99999999999", "a.jpg"}, "invalid value '99999999999'", nullptr},
        {"missing value", {"a.jpg", "--width"}, "option '--width' needs a value", nullptr},
        {"quality above 100", {"--quality", "101", "a.jpg"}, "between 0 and 100", nullptr},
        {"quality below 0", {"--quality=-1", "a.jpg"}, "between 0 and 100", nullptr},
        {"no jobs", {"--jobs", "0", "a.jpg"}, "at least 1", nullptr},
        {"memory of an unknown unit", {"--memory", "2T", "a.jpg"}, "invalid value '2T' for --memory", nullptr},
        {"memory without digits", {"--memory=M", "a.jpg"}, "invalid value 'M' for --memory", nullptr},
        {"memory out of range", {"--memory", "9999999999G", "a.jpg"}, "invalid value '9999999999G'", nullptr},
        {"size with a unit word", {"--max-size", "40KB", "a.jpg"}, "invalid value '40KB' for --max-size", nullptr},
        {"size in gigabytes", {"--max-size", "1G", "a.jpg"}, "invalid value '1G' for --max-size", nullptr},
        {"negative size", {"--max-size=-1", "a.jpg"}, "invalid value '-1' for --max-size", nullptr},
        {"size without digits", {"--max-size", "K", "a.jpg"}, "invalid value 'K' for --max-size", nullptr},
        {"size past 2^31 - 1", {"--max-size", "2048M", "a.jpg"}, "invalid value '2048M' for --max-size", nullptr},
        {"value for --progressive", {"--progressive=1", "a.jpg"}, "option '--progressive' takes no value",
         nullptr},
        {"unknown long option", {"--colour", "red", "a.jpg"}, "unknown option '--colour'", nullptr},
        {"unknown short option", {"-w", "640", "a.jpg"}, "unknown option '-w'", nullptr},
        {"value for a flag", {"--help=yes"}, "option '--help' takes no value", nullptr},
        {"no path", {"--width", "640"}, "no PATH given", nullptr},
        {"only a missing file", {"missing.jpg"}, "There is no picture file listed in the table.", nullptr},
        {"directory without pictures", {"empty"}, "There is no picture file listed in the table.", nullptr},
    };
}

// Runs the whole table in one directory. That works only because a refused run leaves nothing
// behind, which is verified after each row.
TEST_F(CliTest, RefusesBadOptionsAndValuesWithoutWriting)
{
    // The rows about options name this real picture, so that the refusal comes from the option
    // under test and not from a lack of pictures. The names "nowhere" and "missing.jpg" are
    // deliberately not created.
    WriteJpeg(PathOf("a.jpg"), 24, 16, 1);
    MakeDir("empty");
    // Taken after the inputs exist and before the first run, so any later difference is something
    // a run wrote or removed.
    const std::vector<std::string> before = ListDir(Dir());
    for (const RefusalCase &c : RefusalCases()) {
        SCOPED_TRACE(c.name);
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Only rows about the order of checks set this; searching for a null pointer would be
        // undefined.
        if (c.absent) {
            EXPECT_EQ(run.err.find(c.absent), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ListDir(Dir()), before);
        // This directory is itself an argument of one row, so it is checked for new files as well.
        EXPECT_EQ(ListDir(Dir() + "/empty"), std::vector<std::string>());
    }
}

TEST_F(CliTest, HelpAndVersionPrintOnStandardOutput)
{
    WriteJpeg(PathOf("a.jpg"), 24, 16, 1);
    const RunResult help = Run({"a.jpg", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: pelorin-batch [options] PATH...", 0), 0u) << help.out;
    for (const char *option : {"--width", "--height", "--quality", "--append", "--output", "--jobs", "--memory",
                               "--progressive", "--max-size", "--resample nearest|smooth", "--fit exact|within",
                               "--no-enlarge", "--auto-orient", "--keep-metadata", "--format jpeg|webp|avif|jxl",
                               "--lossless", "--no-colour-convert"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_FALSE(FileExists(PathOf("a_small.jpg")));

    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pelorin-batch ", 0), 0u) << version.out;
}

// The accepting side of the limits in RefusalCases: 10 is refused there and 11 must work here. It
// also mixes "--name=value" with "--name value" and uses a small k as the memory unit.
TEST_F(CliTest, AcceptsTheSmallestSizesAndBothValueForms)
{
    WriteJpeg(PathOf("a.jpg"), 40, 30, 2);
    const RunResult run =
        Run({"--width=11", "--height", "11", "--quality", "0", "--jobs=1", "--memory=1k", "a.jpg"});
    EXPECT_EQ(run.status, 0) << run.err;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(PathOf("a_small.jpg"), width, height));
    // 40 by 30 becomes a square, so both sides are taken as given and the proportions are not
    // kept.
    EXPECT_EQ(width, 11);
    EXPECT_EQ(height, 11);
}

TEST_F(CliTest, DefaultsComeFromTheSettingsFileWhichStaysUntouched)
{
    WriteJpeg(PathOf("a.jpg"), 64, 48, 3);

    // No settings file: the program's own defaults.
    RunResult run = Run({"a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(PathOf("a_small.jpg"), width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_FALSE(FileExists(BinDir() + "/pelorin.ini"));

    const std::string iniOut = MakeDir("ini out");
    const std::string ini = "[Options]\r\nWidth=40\r\nHeight=30\r\nQuality=50\r\nAppendText=_ini\r\n"
                            "OutputPath=" + iniOut + "\r\n";
    WriteFile(BinDir() + "/pelorin.ini", ini);
    const std::vector<std::string> binBefore = ListDir(BinDir());

    run = Run({"a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(ReadJpegSize(iniOut + "/a_ini.jpg", width, height));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);

    // Options win over the file; an empty --output writes next to the source.
    run = Run({"--width", "20", "--append", "_cli", "--output", "", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(ReadJpegSize(PathOf("a_cli.jpg"), width, height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 30);

    // A value of the file is checked like a typed one.
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nWidth=7\n");
    run = Run({"a.jpg"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("The width of new picture is too small."), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(BinDir() + "/pelorin.ini"), "[Options]\nWidth=7\n");

    // So is the appended text: one leading out of the folder is refused.
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nAppendText=/../escape\n");
    run = Run({"a.jpg"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("pelorin-batch: the appended text /../escape of the settings file holds a \"/\""),
              std::string::npos)
        << run.err;

    WriteFile(BinDir() + "/pelorin.ini", ini);
    run = Run({"--height", "12", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(BinDir() + "/pelorin.ini"), ini);
    EXPECT_EQ(ListDir(BinDir()), binBefore);
}

} // namespace
