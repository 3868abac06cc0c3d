// pelorin-batch's --resample, --fit, --no-enlarge, --auto-orient and
// --keep-metadata, their opposites, the settings file's keys for them, and a
// library that lacks what they need.
#include "CliHarness.h"

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// A JPEG file with an APP1 EXIF block holding only the orientation, put
// after its APP0.
std::string WithOrientation(const std::string &jpeg, int nOrientation)
{
    // The explicit length of 24 is needed because the literal holds zero bytes, at the first of
    // which the string would otherwise end. It covers the Exif mark, a big-endian TIFF header and
    // one directory entry up to its count: tag 0x0112, type SHORT, one value.
    std::string exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    // The value is a big-endian 16-bit number, so its high byte, zero, goes first.
    exif += static_cast<char>(0);
    exif += static_cast<char>(nOrientation);
    exif += std::string(6, '\0');  // the value's padding, then no next IFD
    std::string segment = "\xFF\xE1";
    // A JPEG segment's length counts its own two bytes but not the marker: 32 bytes of data give
    // 34, written as 00 22.
    segment += static_cast<char>((exif.size() + 2) >> 8);
    segment += static_cast<char>((exif.size() + 2) & 0xFF);
    segment += exif;
    // Offset 2 is just behind the start-of-image marker. If an APP0 follows, its length at bytes 4
    // and 5 counts from byte 4, so a length of 16 moves the insertion point to 20.
    size_t at = 2;
    if (jpeg.size() > 6 && static_cast<unsigned char>(jpeg[3]) == 0xE0)
        at = 4 + (static_cast<size_t>(static_cast<unsigned char>(jpeg[4])) << 8 |
                  static_cast<unsigned char>(jpeg[5]));
    return jpeg.substr(0, at) + segment + jpeg.substr(at);
}

// The ASSERT leaves only this helper, not the calling test, which carries on with its next
// statement. The path in each message tells which picture was meant.
void ExpectSize(const std::string &path, int width, int height)
{
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegSize(path, w, h)) << path;
    EXPECT_EQ(w, width) << path;
    EXPECT_EQ(h, height) << path;
}

} // namespace

TEST_F(CliTest, RefusesBadResizingValues)
{
    WriteJpeg(PathOf("a.jpg"), 24, 16, 1);
    // Values are matched exactly, so "Smooth" with a capital is refused, and an empty value after
    // "=" counts as a bad value, not as a missing one.
    const struct {
        Args args;
        const char *message;
    } cases[] = {
        {{"--resample", "lanczos", "a.jpg"}, "invalid value 'lanczos' for --resample: nearest or smooth"},
        {{"--resample=Smooth", "a.jpg"}, "invalid value 'Smooth' for --resample"},
        {{"--resample=", "a.jpg"}, "invalid value '' for --resample"},
        {{"a.jpg", "--resample"}, "option '--resample' needs a value"},
        {{"--fit", "inside", "a.jpg"}, "invalid value 'inside' for --fit: exact or within"},
        {{"--fit=1", "a.jpg"}, "invalid value '1' for --fit"},
        {{"--no-enlarge=1", "a.jpg"}, "option '--no-enlarge' takes no value"},
        {{"--auto-orient=yes", "a.jpg"}, "option '--auto-orient' takes no value"},
        {{"--keep-metadata=0", "a.jpg"}, "option '--keep-metadata' takes no value"},
    };
    for (const auto &c : cases) {
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Checked after every case, so the first one that writes a picture is noticed, although
        // later cases then fail with it.
        EXPECT_FALSE(FileExists(PathOf("a_small.jpg")));
    }
}

TEST_F(CliTest, FitNoEnlargeAndSmoothResizingSizeTheNewPictures)
{
    WriteJpeg(PathOf("a.jpg"), 400, 100, 2);
    // The source is 400 by 100 and the default box 640 by 480. Fitting within takes the smaller
    // scale, 1.6 rather than 4.8, hence 640 by 160. Without a fit, --no-enlarge limits each side
    // by itself: width 200 is used as asked while the height stays at 100 instead of growing to
    // 480.
    const struct {
        Args flags;
        int width, height;
    } cases[] = {
        {{}, 640, 480},
        {{"--fit", "exact"}, 640, 480},
        {{"--fit", "within"}, 640, 160},
        {{"--fit=within", "--no-enlarge"}, 400, 100},
        {{"--no-enlarge"}, 400, 100},
        {{"--no-enlarge", "--width", "200"}, 200, 100},
        {{"--fit", "within", "--width", "50", "--resample", "smooth"}, 50, 13},  // 12.5 rounds up
        {{"--resample", "nearest", "--width", "50", "--height", "20"}, 50, 20},
    };
    for (const auto &c : cases) {
        // A copy, since the table is const; the flags go before the path.
        Args args = c.flags;
        args.push_back("a.jpg");
        const RunResult run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Every case writes to the same name, which is why the status is asserted first: after a
        // failed run the size could be that of the previous picture.
        ExpectSize(PathOf("a_small.jpg"), c.width, c.height);
    }

    // Smooth resizing writes other pixels than the nearest pixel does.
    ASSERT_EQ(Run({"--width", "100", "--height", "25", "a.jpg"}).status, 0);
    // Must be read before the second run replaces the file. Both runs ask for 100 by 25, so the
    // resampling choice is the only difference between them.
    const std::string nearest = ReadFile(PathOf("a_small.jpg"));
    ASSERT_EQ(Run({"--width", "100", "--height", "25", "--resample", "smooth", "a.jpg"}).status, 0);
    EXPECT_NE(ReadFile(PathOf("a_small.jpg")), nearest);
}

TEST_F(CliTest, AutoOrientTurnsAPhonephotoAndTheSettingsFileGivesTheSame)
{
    WriteJpeg(PathOf("plain.jpg"), 64, 48, 3);
    WriteFile(PathOf("phone.jpg"), WithOrientation(ReadFile(PathOf("plain.jpg")), 6));
    const Args box = {"--fit", "within", "--width", "32", "--height", "32"};
    Args args = box;
    args.push_back("phone.jpg");
    ASSERT_EQ(Run(args).status, 0);
    ExpectSize(PathOf("phone_small.jpg"), 32, 24);  // not asked: as stored

    args.insert(args.begin(), "--auto-orient");
    RunResult run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSize(PathOf("phone_small.jpg"), 24, 32);
    const std::string turned = ReadFile(PathOf("phone_small.jpg"));

    WriteFile(BinDir() + "/pelorin.ini",
               "[Options]\nWidth=32\nHeight=32\nFit=1\nAutoOrient=1\nResample=0\nNoEnlarge=0\n");
    run = Run({"phone.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(PathOf("phone_small.jpg")), turned);

    // Keeping the details writes the orientation as 1, so the picture is
    // turned upright even without --auto-orient (after its stretch), and
    // the box holds it as it is written.
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\n");
    run = Run({"--keep-metadata", "--fit", "within", "--width", "32", "--height", "32", "phone.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSize(PathOf("phone_small.jpg"), 24, 32);
    EXPECT_NE(ReadFile(PathOf("phone_small.jpg")).find(std::string("Exif\0\0", 6)), std::string::npos);

}

// A settings file with every choice on, and each flag's opposite turning its
// choice off for one run; of two opposites the last one wins.
TEST_F(CliTest, EachChoiceOfTheSettingsFileHasAnOppositeFlag)
{
    WriteJpeg(PathOf("plain.jpg"), 64, 48, 3);
    WriteFile(PathOf("phone.jpg"), WithOrientation(ReadFile(PathOf("plain.jpg")), 6));
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nWidth=100\nHeight=100\nFit=1\nProgressive=1\n"
                                         "NoEnlarge=1\nAutoOrient=1\nKeepMetadata=1\n");
    const std::string out = PathOf("phone_small.jpg");
    auto progressive = [&] { return ReadFile(out).find("\xFF\xC2") != std::string::npos; };
    auto keptExif = [&] { return ReadFile(out).find(std::string("Exif\0\0", 6)) != std::string::npos; };

    RunResult run = Run({"phone.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSize(out, 48, 64);  // turned, not enlarged
    EXPECT_TRUE(progressive());
    EXPECT_TRUE(keptExif());

    const struct {
        Args flags;
        int width, height;
        bool bProgressive, bExif;
    } cases[] = {
        {{"--baseline"}, 48, 64, false, true},
        {{"--enlarge"}, 75, 100, true, true},
        // Kept details say upright, so the picture is still turned.
        {{"--no-auto-orient"}, 48, 64, true, true},
        {{"--no-keep-metadata"}, 48, 64, true, false},
        {{"--no-keep-metadata", "--no-auto-orient"}, 64, 48, true, false},
        {{"--baseline", "--progressive", "--enlarge", "--no-enlarge"}, 48, 64, true, true},
    };
    for (const auto &c : cases) {
        std::string what;
        for (const std::string &flag : c.flags)
            what += flag + " ";
        SCOPED_TRACE(what);
        Args args = c.flags;
        args.push_back("phone.jpg");
        run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ExpectSize(out, c.width, c.height);
        EXPECT_EQ(progressive(), c.bProgressive);
        EXPECT_EQ(keptExif(), c.bExif);
    }
    EXPECT_NE(Run({"--baseline=1", "phone.jpg"}).err.find("option '--baseline' takes no value"),
              std::string::npos);
}

#ifdef RASTREL_NO_CHOICES_LIBRARY
TEST_F(CliTest, ALibraryWithoutTheNewExportsRefusesTheirFlagsOnly)
{
    WriteJpeg(PathOf("a.jpg"), 400, 100, 4);
    WriteFile(BinDir() + "/" + ImageLibraryFileName(), ReadFile(RASTREL_NO_CHOICES_LIBRARY));
    for (const Args &flags : {Args{"--resample", "smooth"}, Args{"--auto-orient"}, Args{"--keep-metadata"}}) {
        Args args = flags;
        args.push_back("a.jpg");
        const RunResult run = Run(args);
        EXPECT_EQ(run.status, 1) << flags[0];
        EXPECT_NE(run.err.find("the image library libRastrel.so.1 cannot do " + flags[0]), std::string::npos)
            << run.err;
        EXPECT_FALSE(FileExists(PathOf("a_small.jpg")));
    }
    // The fit needs nothing new; choices from the settings file are left out.
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nResample=1\nAutoOrient=1\nKeepMetadata=1\n");
    const RunResult run = Run({"--fit", "within", "--no-enlarge", "--width", "200", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSize(PathOf("a_small.jpg"), 200, 50);
}
#endif
