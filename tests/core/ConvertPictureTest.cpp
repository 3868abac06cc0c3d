// ConvertPicture end to end on JPEGs made at test time, and its failures.
#include "ConvertPicture.h"

#include "ImageLibrary.h"
#include "Pictures.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "WinUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

using namespace support;

namespace {

// A JPEG of busy detail, whose size follows the quality.
bool WriteDetailedJpeg(const std::string &path, int32_t nWidth, int32_t nHeight, int32_t nQuality)
{
    // The cast to size_t comes first so the product isn't worked out in 32 bits. At four bytes a
    // pixel, 300 by 200 gives 240000 bytes.
    std::vector<uint8_t> pixels(size_t(nWidth) * nHeight * 4);
    // The bytes depend on the index alone, so the same size gives the same picture on every run.
    // At a width of 300 a row is 1200 bytes, so i / 1200 is the row number and shifts the pattern
    // from row to row.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13 ^ (i / 1200) * 7);
    return CaptureToJpeg(pixels, nWidth, nHeight, path, nQuality);
}

// Every test starts from a fresh fixture: a loaded library, a 300 by 200 source, an empty output
// folder and a batch size of 64 by 48. The library and its path belong to the process, so TearDown
// has to put them back.
class ConvertPictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(LoadImageLibrary()) << "libRastrel.so.1 not found";
        // The upper-case extension is deliberate input: the converted file is expected under a
        // lower-case .jpg.
        m_source = m_dir.File("beach.JPG");
        WriteJpeg(m_source, 300, 200);
        // The conversion doesn't create its output folder, so it has to exist before a test
        // converts into it.
        ASSERT_EQ(mkdir(m_dir.File("web").c_str(), 0700), 0);
        m_entry = EntryFor(m_source);
        ResetSettings(&m_settings);
        m_settings.Width = 64;
        m_settings.Height = 48;
        SetOutput(m_dir.File("web"));
    }
    void TearDown() override
    {
        // Loads are counted, so this drains whatever a test left, including none when it freed the
        // library itself. Only then is the path override cleared, so that the next test loads the
        // usual library.
        while (ImageLibraryUserCount() > 0)
            FreeImageLibrary();
        SetImageLibraryPath(nullptr);
    }

    void SetOutput(const std::string &dir)
    {
        CopyCutText(m_settings.OutputPath, sizeof m_settings.OutputPath, dir.c_str());
    }

    TempDir m_dir;
    std::string m_source;
    PictureEntry m_entry;
    AppSettingsRecord m_settings;
};

TEST_F(ConvertPictureTest, ABatchPictureIsStretchedToExactlyTheNewSize)
{
    const std::string output = m_dir.File("web/beach_small.jpg");
    WriteFile(output, "an older file of that name");  // replaced without a question

    // Starts at a failure value, so the CONVERT_OK below must have been stored by the call.
    ConvertStep nStep = CONVERT_NO_ENTRY;
    ASSERT_TRUE(ConvertPictureWith(&m_entry, false, m_settings, &nStep));
    EXPECT_EQ(nStep, CONVERT_OK);
    EXPECT_EQ(SizeOf(output), (PictureSize{64, 48}));  // the aspect ratio is not kept
    // One name in the folder shows that the older file was replaced and that no temporary file
    // stayed behind.
    EXPECT_EQ(Joined(ListDir(m_dir.File("web"))), "beach_small.jpg");
    EXPECT_EQ(SizeOf(m_source), (PictureSize{300, 200}));  // the source is untouched

    // Through the process-wide settings, beside the source.
    ResetSettings(&AppSettings);
    AppSettings.Width = 30;
    AppSettings.Height = 90;
    EXPECT_TRUE(ConvertPicture(&m_entry, false));
    EXPECT_EQ(SizeOf(m_dir.File("beach_small.jpg")), (PictureSize{30, 90}));
    // Undoes the change to the process-wide record for later tests. The two checks above are
    // EXPECT, not ASSERT, so a failure there still reaches this line.
    AppSettings = AppSettingsRecord();
}

TEST_F(ConvertPictureTest, TheSinglePictureIsCroppedThenStretched)
{
    // The last region would end at 750 by 650. Only 50 by 50 pixels of it lie inside the 300 by
    // 200 source, and the conversion must still succeed.
    const struct {
        const char *pszWhat;
        bool bFull;
        int32_t nLeft, nTop, nWidth, nHeight;
    } cases[] = {
        {"whole picture", true, 5, 5, 1, 1},
        {"a region inside", false, 10, 20, 100, 50},
        {"a region past the right and bottom edges", false, 250, 150, 500, 500},
    };
    for (const auto &c : cases) {
        m_settings.OneFullPic = c.bFull;
        m_settings.OneSelLeft = c.nLeft;
        m_settings.OneSelTop = c.nTop;
        m_settings.OneSelWidth = c.nWidth;
        m_settings.OneSelHeight = c.nHeight;
        // Differs from the batch size of 64 by 48, so the size check also shows which pair of
        // settings the single picture used.
        m_settings.OneNewWidth = 25;
        m_settings.OneNewHeight = 20;
        // The name given ends in .png but the file is looked up as crop.jpg: the extension is
        // replaced.
        CopyCutText(m_entry.szNewName, sizeof m_entry.szNewName, "crop.png");
        ConvertStep nStep = CONVERT_NO_ENTRY;
        EXPECT_TRUE(ConvertPictureWith(&m_entry, true, m_settings, &nStep)) << c.pszWhat;
        EXPECT_EQ(nStep, CONVERT_OK) << c.pszWhat;
        EXPECT_EQ(SizeOf(m_dir.File("web/crop.jpg")), (PictureSize{25, 20})) << c.pszWhat;
    }
}

TEST_F(ConvertPictureTest, FailuresNameTheirStepAndWriteNothing)
{
    PictureEntry missing = m_entry;
    CopyCutText(missing.szFileName, sizeof missing.szFileName, m_dir.File("gone.jpg").c_str());
    WriteFile(m_dir.File("text.jpg"), "not a picture");
    PictureEntry notPicture = EntryFor(m_dir.File("text.jpg"));
    // The name alone is 254 characters, so the folder in front takes the path over the limit. Its
    // row runs as a single picture, because that mode takes the output name from szNewName.
    PictureEntry longName = m_entry;
    CopyCutText(longName.szNewName, sizeof longName.szNewName,
                (std::string(250, 'n') + ".jpg").c_str());
    PictureEntry empty;

    // Each record below is a copy of the working settings with one aspect spoiled, so a row can
    // fail for one reason only.
    AppSettingsRecord noWidth = m_settings;
    noWidth.Width = 0;
    AppSettingsRecord outside = m_settings;
    // The selection counts only when the full picture is off. Starting at 400 it shares no pixel
    // with the source, unlike the region at 250 in the crop test, which is accepted.
    outside.OneFullPic = false;
    outside.OneSelLeft = 400;  // the picture is 300 wide
    AppSettingsRecord noDir = m_settings;
    CopyCutText(noDir.OutputPath, sizeof noDir.OutputPath, m_dir.File("no/such/dir").c_str());
    // The single picture has its own size fields, so a zero here must be refused although Width
    // and Height are still good.
    AppSettingsRecord noOneSize = m_settings;
    noOneSize.OneNewHeight = 0;
    AppSettingsRecord negative = m_settings;
    negative.Height = -48;

    // The reason is the library's for a step it failed, the system's for a
    // folder, none for what is refused before any file is read.
    const struct {
        const char *pszWhat;
        const PictureEntry *pEntry;
        bool bOnePic;
        const AppSettingsRecord *pSettings;
        ConvertStep nStep;
        int32_t nCode;
    } cases[] = {
        {"no entry", nullptr, false, &m_settings, CONVERT_NO_ENTRY, RASTREL_ERR_NONE},
        {"empty source path", &empty, false, &m_settings, CONVERT_NO_ENTRY, RASTREL_ERR_NONE},
        {"batch width 0", &m_entry, false, &noWidth, CONVERT_NO_SIZE, RASTREL_ERR_NONE},
        {"single height 0", &m_entry, true, &noOneSize, CONVERT_NO_SIZE, RASTREL_ERR_NONE},
        {"negative height", &m_entry, false, &negative, CONVERT_NO_SIZE, RASTREL_ERR_NONE},
        {"path over 255", &longName, true, &m_settings, CONVERT_PATH_TOO_LONG, RASTREL_ERR_NONE},
        {"source deleted", &missing, false, &m_settings, CONVERT_LOAD, RASTREL_ERR_NOT_FOUND},
        {"not a picture", &notPicture, false, &m_settings, CONVERT_LOAD, RASTREL_ERR_UNKNOWN_FORMAT},
        {"region outside", &m_entry, true, &outside, CONVERT_CROP, RASTREL_ERR_BAD_ARGUMENT},
        {"output directory missing", &m_entry, false, &noDir, CONVERT_WRITE, RASTREL_ERR_NOT_FOUND},
    };
    for (const auto &c : cases) {
        char szOutput[kMaxOutputPath + 1] = "";
        // When no path could be made, null is passed on in its place, and the outcome must still
        // name the step the row expects.
        const bool bNamed = MakeOutputPath(c.pEntry, c.bOnePic, *c.pSettings, szOutput, sizeof szOutput);
        const ConvertOutcome outcome =
            ConvertWithPlan(c.pEntry, PlanConversion(*c.pSettings, c.bOnePic), bNamed ? szOutput : nullptr);
        EXPECT_FALSE(outcome.Converted()) << c.pszWhat;
        EXPECT_EQ(outcome.nStep, c.nStep) << c.pszWhat;
        EXPECT_EQ(outcome.failure.nCode, c.nCode) << c.pszWhat << ": " << outcome.failure.text;
        // Text and code go together: a reason is given exactly when the code is not
        // RASTREL_ERR_NONE.
        EXPECT_EQ(outcome.failure.text.empty(), c.nCode == RASTREL_ERR_NONE) << c.pszWhat;
        EXPECT_STRNE(ConvertStepText(outcome.nStep), "") << c.pszWhat;
        EXPECT_EQ(Joined(ListDir(m_dir.File("web"))), "") << c.pszWhat;
        // The plain entry points agree.
        ConvertStep nStep = CONVERT_OK;
        EXPECT_FALSE(ConvertPictureWith(c.pEntry, c.bOnePic, *c.pSettings, &nStep)) << c.pszWhat;
        EXPECT_EQ(nStep, c.nStep) << c.pszWhat;
    }
    // Neither gone.jpg nor the missing output directory was created along the way.
    EXPECT_EQ(Joined(ListDir(m_dir.Path())), "beach.JPG text.jpg web");
}

TEST_F(ConvertPictureTest, AMissingLibraryOrEntryPointIsAFailedConversion)
{
    // SetUp made the only load, so one call unloads the library. The conversion doesn't load it
    // again by itself.
    FreeImageLibrary();
    ConvertStep nStep = CONVERT_OK;
    EXPECT_FALSE(ConvertPictureWith(&m_entry, false, m_settings, &nStep));
    EXPECT_EQ(nStep, CONVERT_NO_OBJECT);

#ifdef CORE_TEST_NO_STRETCH_LIBRARY
    SetImageLibraryPath(CORE_TEST_NO_STRETCH_LIBRARY);
    ASSERT_TRUE(LoadImageLibrary());
    EXPECT_FALSE(ConvertPictureWith(&m_entry, false, m_settings, &nStep));
    // Loading this library succeeds; the gap shows only at the step that needs the absent entry
    // point.
    EXPECT_EQ(nStep, CONVERT_RESIZE);
    EXPECT_EQ(Joined(ListDir(m_dir.File("web"))), "");
#endif
}

// Progressive and MaxSize reach the file when the library can write them;
// a library without the save with choices writes the plain file.
TEST_F(ConvertPictureTest, ProgressiveAndMaxSizeNeedTheOptionalSave)
{
    // A picture with detail, so that the quality changes the file's size.
    ASSERT_TRUE(WriteDetailedJpeg(m_source, 300, 200, 95));
    // The source was just rewritten, so its entry is built again from the new file.
    m_entry = EntryFor(m_source);
    const std::string output = m_dir.File("web/beach_small.jpg");
    m_settings.Width = 300;
    m_settings.Height = 200;
    ASSERT_TRUE(ConvertPictureWith(&m_entry, false, m_settings));
    const std::string plain = ReadFile(output);
    // Keeps the limits below meaningful: even at 2001 bytes, three quarters is 1500, well above
    // the 200 that must be impossible.
    ASSERT_GT(plain.size(), 2000u);
    EXPECT_TRUE(CanSaveImageWithChoices());

    AppSettingsRecord choices = m_settings;
    choices.Progressive = true;
    // Multiplies before dividing, since 3 / 4 alone would be 0 in integers.
    choices.MaxSize = static_cast<int32_t>(plain.size() * 3 / 4);
    ConvertStep nStep = CONVERT_NO_ENTRY;
    ASSERT_TRUE(ConvertPictureWith(&m_entry, false, choices, &nStep));
    const std::string smaller = ReadFile(output);
    EXPECT_LE(smaller.size(), plain.size() * 3 / 4);
    EXPECT_NE(smaller, plain);

    choices.MaxSize = 200;  // no quality gets a picture this small
    EXPECT_FALSE(ConvertPictureWith(&m_entry, false, choices, &nStep));
    EXPECT_EQ(nStep, CONVERT_TOO_LARGE);
    EXPECT_EQ(ReadFile(output), smaller);  // the old file stays
    EXPECT_STRNE(ConvertStepText(CONVERT_TOO_LARGE), "unknown failure");

#ifdef CORE_TEST_NO_SAVE_EX_LIBRARY
    // All users must let go first, so that the next load takes the library from the new path.
    while (ImageLibraryUserCount() > 0)
        FreeImageLibrary();
    EXPECT_FALSE(CanSaveImageWithChoices());
    SetImageLibraryPath(CORE_TEST_NO_SAVE_EX_LIBRARY);
    ASSERT_TRUE(LoadImageLibrary());
    EXPECT_FALSE(CanSaveImageWithChoices());
    int32_t nResult = 5;
    EXPECT_EQ(ImageLibrary::SaveImageObjectEx(nullptr, output.c_str(), 80, 0, 0, &nResult), 0);
    // The choices still hold the limit of 200 bytes that failed above. Without the optional save
    // they are not applied, so the call succeeds and the file equals the plain one byte for byte.
    ASSERT_TRUE(ConvertPictureWith(&m_entry, false, choices, &nStep));
    EXPECT_EQ(ReadFile(output), plain);
#endif
}

// The batch conversion loads straight at the new size where the library can;
// an older library loads, then stretches. The files are the same.
TEST_F(ConvertPictureTest, ABatchFileIsTheSameWithOrWithoutTheLoadAtANewSize)
{
    ASSERT_TRUE(WriteDetailedJpeg(m_source, 301, 199, 90));
    m_entry = EntryFor(m_source);
    const std::string output = m_dir.File("web/beach_small.jpg");
    // Smaller both ways, larger both ways, and the source's own width with only the height
    // changed.
    const int32_t sizes[][2] = {{64, 48}, {640, 480}, {301, 7}};
    std::vector<std::string> files;
    // Makes sure the first round takes the direct load; otherwise both rounds could run the same
    // route and prove nothing.
    ASSERT_TRUE(ImageLibrary::Has(ImageLibrary::Entry::ImageObjectLoadStretched));
    for (const auto &size : sizes) {
        m_settings.Width = size[0];
        m_settings.Height = size[1];
        ConvertMeasures measures;
        ASSERT_TRUE(ConvertPictureWith(&m_entry, false, m_settings, nullptr, &measures));
        // The measures give the size of the source file, even though the picture is loaded at the
        // new size.
        EXPECT_EQ(measures.nSourceWidth, 301);
        EXPECT_EQ(measures.nSourceHeight, 199);
        // Each size writes to the same output name, so the contents are kept in memory before the
        // next round replaces them.
        files.push_back(ReadFile(output));
    }
#ifdef CORE_TEST_NO_SAVE_EX_LIBRARY
    while (ImageLibraryUserCount() > 0)
        FreeImageLibrary();
    SetImageLibraryPath(CORE_TEST_NO_SAVE_EX_LIBRARY);
    ASSERT_TRUE(LoadImageLibrary());
    EXPECT_FALSE(ImageLibrary::Has(ImageLibrary::Entry::ImageObjectLoadStretched));
    for (size_t i = 0; i < files.size(); ++i) {
        m_settings.Width = sizes[i][0];
        m_settings.Height = sizes[i][1];
        ConvertMeasures measures;
        ASSERT_TRUE(ConvertPictureWith(&m_entry, false, m_settings, nullptr, &measures));
        EXPECT_EQ(measures.nSourceWidth, 301);
        EXPECT_EQ(ReadFile(output), files[i]) << sizes[i][0] << "x" << sizes[i][1];
    }
#endif
}

TEST_F(ConvertPictureTest, SeveralThreadsConvertDifferentPicturesAtOnce)
{
    std::vector<PictureEntry> entries;
    for (int i = 0; i < 6; ++i) {
        const std::string path = m_dir.File("p" + std::to_string(i) + ".jpg");
        WriteJpeg(path, 120 + i, 80);
        entries.push_back(EntryFor(path));
    }
    // The elements are int because vector<bool> packs its elements into shared bits, which threads
    // can't write at the same time. The vector has its full size beforehand, each thread writes
    // only its own slot, and -1 marks a slot never written.
    std::vector<int> results(entries.size(), -1);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    // The settings are shared by reference and not modified here.
    for (size_t i = 0; i < entries.size(); ++i)
        threads.emplace_back([&, i] { results[i] = ConvertPictureWith(&entries[i], false, m_settings); });
    // Every thread must have ended before the results and files are read.
    for (std::thread &thread : threads)
        thread.join();
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(results[i], 1) << i;
        EXPECT_EQ(SizeOf(m_dir.File("web/p" + std::to_string(i) + "_small.jpg")),
                  (PictureSize{64, 48}));
    }
}

} // namespace
