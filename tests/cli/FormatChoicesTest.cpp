// pelorin-batch's --format, --lossless and --no-colour-convert, their
// settings keys, and what cannot go together.
#include "CliHarness.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Takes args by value, so a list used for several runs stays as it is. The path goes last, after
// the options.
Args With(Args args, const std::string &path)
{
    args.push_back(path);
    return args;
}

support::Bytes BytesOf(const std::string &text)
{
    return support::Bytes(text.begin(), text.end());
}

} // namespace

// The new file ends in the format's extension, in the dry run's names too;
// --format jpeg is the default's very file, and the settings file's Format
// gives what the flag gives.
TEST_F(CliTest, TheFormatNamesAndWritesTheNewFiles)
{
    WriteJpeg(PathOf("a.jpg"), 64, 48, 1);
    const Args box = {"--width", "32", "--height", "24"};
    ASSERT_EQ(Run(With(box, "a.jpg")).status, 0);
    const std::string plain = ReadFile(PathOf("a_small.jpg"));
    // Starts again from the shared size options, since the box must be the same for the files to
    // be comparable byte by byte.
    Args args = box;
    args.insert(args.end(), {"--format", "jpeg", "a.jpg"});
    ASSERT_EQ(Run(args).status, 0);
    EXPECT_EQ(ReadFile(PathOf("a_small.jpg")), plain);

    // Each format is known by a signature at a fixed offset: WebP and AVIF have a size field or
    // container tag before it, while a bare JPEG XL stream begins with it.
    const struct {
        const char *name;
        const char *magic;
        size_t at;
    } formats[] = {{"webp", "WEBP", 8}, {"avif", "ftypavif", 4}, {"jxl", "\xFF\x0A", 0}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.name);
        const std::string output = PathOf(std::string("a_small.") + f.name);
        args = box;
        args.insert(args.end(), {"--format", f.name, "-v", "a.jpg"});
        RunResult run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(std::string("--format ") + f.name + " (command line)"), std::string::npos) << run.err;
        const std::string written = ReadFile(output);
        // strlen gives the length to compare, so a signature in the table must not contain a zero
        // byte.
        EXPECT_EQ(written.compare(f.at, std::strlen(f.magic), f.magic), 0);

        // The same choice now comes from the settings file alone, and must give the same bytes
        // under the same name.
        WriteFile(BinDir() + "/pelorin.ini", std::string("[Options]\nFormat=") + f.name + "\n");
        run = Run(With(box, "a.jpg"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(output), written);
        run = Run({"--dry-run", "a.jpg"});
        EXPECT_EQ(run.out, std::string("convert: a.jpg -> a_small.") + f.name + "\n");
        // Clears the format, so that the next round tests its flag without help from the settings
        // file.
        WriteFile(BinDir() + "/pelorin.ini", "[Options]\n");
    }
}

TEST_F(CliTest, RefusesFormatChoicesThatCannotGoTogether)
{
    WriteJpeg(PathOf("a.jpg"), 24, 16, 1);
    // ini is added below the [Options] line, and an empty one leaves the section bare. Format
    // names are case-sensitive, so "JPEG" is refused. The last case exits with 1 where the others
    // exit with 2.
    const struct {
        Args args;
        const char *ini;
        int status;
        const char *message;
    } cases[] = {
        {{"--format", "png"}, "", 2, "invalid value 'png' for --format: jpeg, webp, avif or jxl is expected"},
        {{"--format=JPEG"}, "", 2, "invalid value 'JPEG' for --format"},
        {{"--format="}, "", 2, "invalid value '' for --format"},
        {{"--progressive", "--format", "webp"}, "", 2,
         "--progressive writes progressive JPEG files: it cannot go with --format webp"},
        {{"--lossless", "--width", "100"}, "", 2, "--lossless stores each picture as it is"},
        {{"--fit", "within", "--lossless"}, "", 2, "--fit cannot go with it"},
        {{"--quality", "90"}, "Lossless=1\n", 2, "Lossless=1 of the settings file stores each picture as it is"},
        {{"--lossless=1"}, "", 2, "option '--lossless' takes no value"},
        {{"--lossless", "--format", "avif"}, "", 1,
         "stores no avif file without loss; --lossless takes --format jpeg, webp or jxl"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(BinDir() + "/pelorin.ini", std::string("[Options]\n") + c.ini);
        const RunResult run = Run(With(c.args, "a.jpg"));
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Nothing but the source and the bin folder may be there, so a refused command leaves no
        // output behind.
        EXPECT_EQ(ListDir(Dir()), (std::vector<std::string>{"a.jpg", "bin"}));
    }
    // The opposite flag lifts the settings file's choice.
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nLossless=1\n");
    // With Lossless=1 in force, --quality 90 is refused, as the table shows; success here means
    // that the flag has outranked the file.
    EXPECT_EQ(Run({"--no-lossless", "--quality", "90", "a.jpg"}).status, 0);
}

// Without loss: a JPEG in JPEG XL gives the very JPEG back, in JPEG the
// same pixels at its own size (the settings' size plays no part); a PNG has
// no lossless way into JPEG, and fails alone.
TEST_F(CliTest, LosslessKeepsEveryPictureAsItIs)
{
    WriteJpeg(PathOf("a.jpg"), 64, 48, 2);
    // The factors keep the colours within a byte: at most 19 * 12 = 228 across and 9 * 20 = 180
    // down.
    WriteFile(PathOf("b.png"), support::MakePng(20, 10, 2, 8, [](int x, int y, uint8_t *out) {
        out[0] = uint8_t(x * 12);
        out[1] = uint8_t(y * 20);
        out[2] = 7;
    }));
    // A size in the settings file is set aside, whereas --width beside --lossless is refused. The
    // 64 by 48 checked at the end shows that these values had no effect.
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nWidth=5\nHeight=5\n");

    RunResult run = Run({"--lossless", "--format", "jxl", "a.jpg", "b.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string back = PathOf("back.jpg");
    // Needs the djxl tool on the PATH. For a .jpg output it rebuilds the original JPEG from the
    // data stored in the JPEG XL file, so the files can be compared byte by byte.
    ASSERT_EQ(std::system(("djxl " + PathOf("a_small.jxl") + " " + back + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(ReadFile(back), ReadFile(PathOf("a.jpg")));
    EXPECT_TRUE(FileExists(PathOf("b_small.jxl")));

    run = Run({"--lossless", "a.jpg", "b.png"});
    // One failed picture makes the status 1, yet a.jpg must still be converted.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("failed (lossless"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 picture converted successfully."), std::string::npos) << run.err;
    int width = 0, height = 0;
    // Decoded pixels are compared, not files, because a lossless JPEG may be stored with different
    // bytes.
    EXPECT_EQ(support::DecodeJpeg(BytesOf(ReadFile(PathOf("a_small.jpg"))), &width, &height),
              support::DecodeJpeg(BytesOf(ReadFile(PathOf("a.jpg")))));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_FALSE(FileExists(PathOf("b_small.jpg")));
}

// The colour choice reaches the run, and a picture without a colour profile
// is the same file either way.
TEST_F(CliTest, NoColourConvertIsAChoiceOfTheRun)
{
    WriteJpeg(PathOf("a.jpg"), 64, 48, 3);
    RunResult run = Run({"-v", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("--colour-convert on (default)"), std::string::npos) << run.err;
    // Kept as the measure for the run with the conversion off, which writes to the same name.
    const std::string converted = ReadFile(PathOf("a_small.jpg"));
    run = Run({"-v", "--no-colour-convert", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("--colour-convert off (command line)"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(PathOf("a_small.jpg")), converted);
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nColourConvert=0\n");
    // "On" is the default too, so the source in brackets matters: it shows that the flag has
    // outranked the file's ColourConvert=0.
    run = Run({"-v", "--colour-convert", "a.jpg"});
    EXPECT_NE(run.err.find("--colour-convert on (command line)"), std::string::npos) << run.err;
}
