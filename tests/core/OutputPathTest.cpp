// The output naming rules, without any file.
#include "ConvertPicture.h"

#include "WinUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An empty newName stands for no new name. Each copy is limited to the size of its field, so a
// text has to fit there to arrive whole.
PictureEntry Entry(const std::string &source, const std::string &newName = "")
{
    PictureEntry entry;
    CopyCutText(entry.szFileName, sizeof entry.szFileName, source.c_str());
    CopyCutText(entry.szNewName, sizeof entry.szNewName, newName.c_str());
    return entry;
}

// ResetSettings comes first, because it would wipe the two texts if it ran after them. Format
// keeps its reset value, which the cases expecting .jpg rely on.
AppSettingsRecord Settings(const char *pszOutputPath, const char *pszAppend = "_small")
{
    AppSettingsRecord settings;
    ResetSettings(&settings);
    CopyCutText(settings.OutputPath, sizeof settings.OutputPath, pszOutputPath);
    CopyCutText(settings.AppendText, sizeof settings.AppendText, pszAppend);
    return settings;
}

// Each case is named after what its rule does with the name.
TEST(OutputPath, NamesTheOutputByTheNewNameAndTheOutputDirectory)
{
    const struct {
        const char *pszWhat;
        const char *pszSource;
        const char *pszNewName;
        const char *pszOutputPath;
        const char *pszAppend;
        const char *pszExpected;
    } cases[] = {
        {"no new name, no output directory: appended text, beside the source", "/pics/beach.JPG", "", "",
         "_small", "/pics/beach_small.jpg"},
        {"no new name: appended text, in the output directory", "/pics/beach.JPG", "", "/web", "_small",
         "/web/beach_small.jpg"},
        {"an output directory ending in a slash gets no second one", "/pics/beach.jpg", "", "/web/", "_small",
         "/web/beach_small.jpg"},
        {"the root as output directory", "/pics/beach.jpg", "", "/", "_small", "/beach_small.jpg"},
        {"a new name with a directory goes there, whatever the output directory", "/pics/beach.JPG",
         "/out/x.bmp", "/web", "_small", "/out/x.jpg"},
        {"a new name with a relative directory stays relative", "/pics/beach.jpg", "sub/x.png", "", "_small",
         "sub/x.jpg"},
        {"a bare new name goes into the output directory", "/pics/beach.JPG", "holiday.png", "/web", "_small",
         "/web/holiday.jpg"},
        {"a bare new name without output directory goes beside the source", "/pics/beach.JPG", "holiday.png",
         "", "_small", "/pics/holiday.jpg"},
        {"a new name without extension gets .jpg", "/pics/beach.jpg", "holiday", "", "_small",
         "/pics/holiday.jpg"},
        {"a .jpeg source is written as .jpg", "/pics/photo.jpeg", "", "", "_small", "/pics/photo_small.jpg"},
        {"only the last dot starts the extension", "/pics/a.b.jpg", "", "", "_small", "/pics/a.b_small.jpg"},
        {"a dot in a directory is no extension", "/my.pics/raw", "", "", "_small", "/my.pics/raw_small.jpg"},
        {"a relative source gives a relative output", "beach.jpg", "", "", "_small", "beach_small.jpg"},
        {"no appended text keeps the base name", "/pics/beach.png", "", "", "", "/pics/beach.jpg"},
        {"spaces are kept everywhere", "/my pics/a b.jpg", "", "/out dir", " s", "/out dir/a b s.jpg"},
    };
    for (const auto &c : cases) {
        const PictureEntry entry = Entry(c.pszSource, c.pszNewName);
        // Starts with something other than an expected path, so a buffer left untouched cannot
        // pass.
        char szOut[256] = "x";
        // The naming rules do not depend on bOnePic: each row has to give the same path for a
        // batch and for a single picture.
        for (bool bOnePic : {false, true}) {
            ASSERT_TRUE(MakeOutputPath(&entry, bOnePic, Settings(c.pszOutputPath, c.pszAppend),
                                       szOut, sizeof szOut))
                << c.pszWhat;
            EXPECT_STREQ(szOut, c.pszExpected) << c.pszWhat;
        }
    }
}

// Another format than JPEG gives its own extension in every rule, and a
// name that fits as .jpg but not as .webp is refused, not cut.
TEST(OutputPath, TheExtensionFollowsTheChosenFormat)
{
    const struct {
        OutputFormat nFormat;
        const char *pszSource;
        const char *pszNewName;
        const char *pszOutputPath;
        const char *pszExpected;
    } cases[] = {
        {OutputFormat::WebP, "/pics/beach.JPG", "", "", "/pics/beach_small.webp"},
        {OutputFormat::Avif, "/pics/beach.jpg", "", "/web", "/web/beach_small.avif"},
        {OutputFormat::Jxl, "/pics/beach.jpg", "/out/x.bmp", "/web", "/out/x.jxl"},
        {OutputFormat::WebP, "/pics/beach.jpg", "holiday.jpg", "", "/pics/holiday.webp"},
        {OutputFormat::Jpeg, "/pics/beach.webp", "", "", "/pics/beach_small.jpg"},
    };
    for (const auto &c : cases) {
        // No appended text is passed, so Settings supplies _small, which shows up only in the rows
        // without a new name.
        AppSettingsRecord settings = Settings(c.pszOutputPath);
        settings.Format = c.nFormat;
        const PictureEntry entry = Entry(c.pszSource, c.pszNewName);
        char szOut[256] = "x";
        ASSERT_TRUE(MakeOutputPath(&entry, false, settings, szOut, sizeof szOut)) << c.pszExpected;
        EXPECT_STREQ(szOut, c.pszExpected);
    }

    const std::string dir = "/" + std::string(100, 'd');
    // dir has 101 characters and _small.jpg has 10, which leaves 255 - 101 - 1 - 10 = 143 for the
    // base name. The .jpg output then has 101 + 1 + 143 + 10 = 255 characters.
    const PictureEntry entry = Entry(dir + "/" + std::string(255 - dir.size() - 1 - 10, 'b') + ".jpg");
    AppSettingsRecord settings = Settings("");
    char szOut[300] = "x";
    ASSERT_TRUE(MakeOutputPath(&entry, false, settings, szOut, sizeof szOut));
    EXPECT_EQ(std::string(szOut).size(), 255u);
    settings.Format = OutputFormat::WebP;
    // The longer extension makes it 256 characters. The 300-byte buffer would hold that, so it is
    // the limit on the path that refuses it.
    EXPECT_FALSE(MakeOutputPath(&entry, false, settings, szOut, sizeof szOut));
    // The buffer still held the 255-character path of the call before; a refusal empties it, so no
    // stale path is left to be used.
    EXPECT_STREQ(szOut, "");
}

TEST(OutputPath, RefusesAPathLongerThan255NeverCutsIt)
{
    // "/" + dir + "/" + base + "_small.jpg": choose the lengths to land on 255 and 256.
    const std::string dir = "/" + std::string(100, 'd');
    // This gives 255 - 101 - 1 - 10 = 143, so the output for fits has 255 characters and the one
    // for over, with 144, has 256.
    const size_t nBase255 = 255 - dir.size() - 1 - std::string("_small.jpg").size();
    const PictureEntry fits = Entry(dir + "/" + std::string(nBase255, 'b') + ".jpg");
    const PictureEntry over = Entry(dir + "/" + std::string(nBase255 + 1, 'b') + ".jpg");
    const AppSettingsRecord settings = Settings("");

    char szOut[300];
    ASSERT_TRUE(MakeOutputPath(&fits, false, settings, szOut, sizeof szOut));
    EXPECT_EQ(std::string(szOut).size(), 255u);
    EXPECT_FALSE(MakeOutputPath(&over, false, settings, szOut, sizeof szOut));
    EXPECT_STREQ(szOut, "");
    // A caller's buffer too small for the path is refused the same way.
    EXPECT_FALSE(MakeOutputPath(&fits, false, settings, szOut, 100));
    // The path needs 256 bytes with its terminator and only 100 were offered; the result is empty,
    // not the first 99 characters.
    EXPECT_STREQ(szOut, "");

    // A long output directory and a long name together.
    const PictureEntry named = Entry("/p/a.jpg", std::string(200, 'n') + ".png");
    // Each part is below the limit, but 60 + 1 + 200 + 4 for .jpg comes to 265, and the joined
    // path is what counts.
    EXPECT_FALSE(MakeOutputPath(&named, true, Settings(std::string(60, 'o').c_str()), szOut,
                                sizeof szOut));

    // Nothing to name and nowhere to write are refused too: a null entry, an empty source without
    // a new name, and a null buffer each give false.
    EXPECT_FALSE(MakeOutputPath(nullptr, false, settings, szOut, sizeof szOut));
    const PictureEntry empty = Entry("");
    EXPECT_FALSE(MakeOutputPath(&empty, false, settings, szOut, sizeof szOut));
    EXPECT_FALSE(MakeOutputPath(&fits, false, settings, nullptr, sizeof szOut));
}

// The appended text is only a piece of a file name. With a slash in it the output could leave the
// chosen directory: /web/beach/../../escape.jpg, for instance, leads to /escape.jpg.
TEST(OutputPath, RefusesAnAppendedTextThatLeadsIntoAnotherFolder)
{
    const PictureEntry entry = Entry("/pics/beach.jpg");
    char szOut[256] = "x";
    for (const char *pszAppend : {"/../../escape", "_x/", "/"}) {
        EXPECT_FALSE(MakeOutputPath(&entry, false, Settings("/web", pszAppend), szOut, sizeof szOut)) << pszAppend;
        EXPECT_STREQ(szOut, "");
        EXPECT_EQ(FaultOfAppendText(pszAppend), AppendTextFault::Slash);
    }
    // The length is passed because a plain literal would end at the NUL. The slash behind the NUL
    // is still found, and it is reported ahead of the NUL.
    EXPECT_EQ(FaultOfAppendText(std::string("_a\0/b", 5)), AppendTextFault::Slash);
    EXPECT_EQ(FaultOfAppendText(std::string("_a\0b", 4)), AppendTextFault::Nul);
    // Dots, spaces and a backslash are no fault, since they do not separate directories on this
    // platform.
    EXPECT_EQ(FaultOfAppendText("_small .. \\"), AppendTextFault::None);
    // The single picture's new name is the user's path; the text plays no part.
    const PictureEntry named = Entry("/pics/beach.jpg", "sub/x.png");
    // The new name takes the place of the base name and the appended text together, so the slash
    // in that text is not held against it.
    EXPECT_TRUE(MakeOutputPath(&named, true, Settings("", "/../x"), szOut, sizeof szOut));
    EXPECT_STREQ(szOut, "sub/x.jpg");
}

} // namespace
