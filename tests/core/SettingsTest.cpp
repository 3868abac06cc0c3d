// AppSettings: defaults, the file read and written key by key, bad files.
#include "AppSettings.h"

#include "IniFile.h"
#include "TestSupport.h"
#include "WinUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>

using namespace support;

namespace {

// Checks how the settings record is loaded, saved and located on disk. The fixture points the
// process-wide settings path at an ini file in its own temporary folder and resets the global
// AppSettings, so the calls without arguments work on that file alone. Tests either write file
// text, load it and look at the record, or set fields, save, blank the global record and load
// again, so that the values seen can only have come from the file. A key-by-key save kept here
// serves as the reference for the bytes of the real one. The last tests cover the choice of the
// file's path and the directory and environment it depends on.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_dir.File("pelorin.ini");
        SetSettingsFilePath(m_path.c_str());
        AppSettings = AppSettingsRecord();
    }
    // Null drops the override. It is shared by the whole process, so leaving it set would keep
    // later tests pointed into this test's folder.
    void TearDown() override { SetSettingsFilePath(nullptr); }

    // Takes the record as an argument so that it serves both the loaded global and a record filled
    // by ResetSettings. A changed default must also be changed in the full file text expected by
    // the key-by-key save test, which spells out the keys that were missing.
    void ExpectDefaults(const AppSettingsRecord &s)
    {
        EXPECT_EQ(s.Width, 640);
        EXPECT_EQ(s.Height, 480);
        EXPECT_EQ(s.Quality, 80);
        EXPECT_STREQ(s.OutputPath, "");
        EXPECT_STREQ(s.AppendText, "_small");
        EXPECT_TRUE(s.OneFullPic);
        EXPECT_EQ(s.OneSelLeft, 0);
        EXPECT_EQ(s.OneSelTop, 0);
        EXPECT_EQ(s.OneSelWidth, 300);
        EXPECT_EQ(s.OneSelHeight, 200);
        EXPECT_EQ(s.OneNewWidth, 640);
        EXPECT_EQ(s.OneNewHeight, 480);
        EXPECT_FALSE(s.Progressive);
        EXPECT_EQ(s.MaxSize, 0);
        EXPECT_FALSE(s.SubFolders);
        EXPECT_EQ(s.Resample, ResampleNearest);
        EXPECT_EQ(s.Fit, FitExact);
        EXPECT_FALSE(s.NoEnlarge);
        EXPECT_FALSE(s.AutoOrient);
        EXPECT_FALSE(s.KeepMetadata);
        EXPECT_EQ(s.Format, OutputFormat::Jpeg);
        EXPECT_FALSE(s.Lossless);
        EXPECT_TRUE(s.ColourConvert);
        EXPECT_FALSE(s.AllPictureTypes);
        EXPECT_EQ(s.RecentCount, 0);
    }

    TempDir m_dir;
    std::string m_path;
};

TEST_F(SettingsTest, NoFileGivesTheDefaults)
{
    LoadSettings();
    ExpectDefaults(AppSettings);
    EXPECT_FALSE(FileExists(m_path));  // loading never writes
    AppSettingsRecord reset;
    // An explicit reset has to agree with a load that finds no file.
    ResetSettings(&reset);
    ExpectDefaults(reset);
}

TEST_F(SettingsTest, SaveUpdatesKeyByKeyAndKeepsTheRest)
{
    // The start mixes what a save must leave alone (a comment, an unknown key, a foreign section)
    // with known keys it must rewrite where they stand.
    WriteFile(m_path,
              "; written by hand\n"
              "[Options]\n"
              "Width=640\n"
              "Colour=blue\n"
              "OneFullPic=5\n"
              "\n"
              "[Plugins]\n"
              "Path=/opt/x\n");
    LoadSettings();
    EXPECT_TRUE(AppSettings.OneFullPic);  // any value but 0
    AppSettings.Width = 800;
    AppSettings.OneNewWidth = 1024;
    CopyCutText(AppSettings.OutputPath, sizeof AppSettings.OutputPath, "/web");
    ASSERT_TRUE(SaveSettings());

    // Width and OneFullPic change on their own lines, and the 5 becomes 1 because only the flag is
    // stored. Keys the file lacked are added in save order after the section's last key, ahead of
    // the blank line, and the new Recent section goes to the end. A new setting therefore has to
    // appear here at its place in the save order.
    EXPECT_EQ(ReadFile(m_path),
              "; written by hand\n"
              "[Options]\n"
              "Width=800\n"
              "Colour=blue\n"
              "OneFullPic=1\n"
              "Height=480\n"
              "Quality=80\n"
              "OutputPath=/web\n"
              "AppendText=_small\n"
              "OneSelLeft=0\n"
              "OneSelTop=0\n"
              "OneSelWidth=300\n"
              "OneSelHeight=200\n"
              "OneNewWidth=1024\n"
              "OneNewHeight=480\n"
              "Progressive=0\n"
              "MaxSize=0\n"
              "SubFolders=0\n"
              "LastFolder=\n"
              "Resample=0\n"
              "Fit=0\n"
              "NoEnlarge=0\n"
              "AutoOrient=0\n"
              "KeepMetadata=0\n"
              "Format=jpeg\n"
              "Lossless=0\n"
              "ColourConvert=1\n"
              "AllPictureTypes=0\n"
              "\n"
              "[Plugins]\n"
              "Path=/opt/x\n"
              "[Recent]\n"
              "Count=0\n");

    AppSettings = AppSettingsRecord();
    LoadSettings();
    EXPECT_EQ(AppSettings.Width, 800);
    EXPECT_EQ(AppSettings.OneNewWidth, 1024);
    EXPECT_STREQ(AppSettings.OutputPath, "/web");
}

TEST_F(SettingsTest, ProgressiveMaxSizeAndSubFoldersComeBackAndANegativeSizeMeansNone)
{
    LoadSettings();
    AppSettings.Progressive = true;
    AppSettings.MaxSize = 40960;
    AppSettings.SubFolders = true;
    ASSERT_TRUE(SaveSettings());
    // The three lines are searched for as one text, so their order and adjacency are checked too.
    EXPECT_NE(ReadFile(m_path).find("Progressive=1\nMaxSize=40960\nSubFolders=1\n"), std::string::npos);
    AppSettings = AppSettingsRecord();
    LoadSettings();
    EXPECT_TRUE(AppSettings.Progressive);
    EXPECT_EQ(AppSettings.MaxSize, 40960);
    EXPECT_TRUE(AppSettings.SubFolders);

    // The global record still holds MaxSize 40960 from the load before, so the 0 below is the work
    // of this load: -5 is raised to 0.
    WriteFile(m_path, "[Options]\nProgressive=7\nMaxSize=-5\n");
    LoadSettings();
    EXPECT_TRUE(AppSettings.Progressive);
    EXPECT_EQ(AppSettings.MaxSize, 0);
}

TEST_F(SettingsTest, ResizingChoicesComeBackAndUnknownNumbersMeanThePlainConversion)
{
    LoadSettings();
    AppSettings.Resample = ResampleSmooth;
    AppSettings.Fit = FitWithin;
    AppSettings.NoEnlarge = true;
    AppSettings.AutoOrient = true;
    AppSettings.KeepMetadata = true;
    ASSERT_TRUE(SaveSettings());
    EXPECT_NE(ReadFile(m_path).find("\nResample=1\nFit=1\nNoEnlarge=1\nAutoOrient=1\n"
                                    "KeepMetadata=1\n"),
              std::string::npos);
    AppSettings = AppSettingsRecord();
    LoadSettings();
    EXPECT_EQ(AppSettings.Resample, ResampleSmooth);
    EXPECT_EQ(AppSettings.Fit, FitWithin);
    EXPECT_TRUE(AppSettings.NoEnlarge);
    EXPECT_TRUE(AppSettings.AutoOrient);
    EXPECT_TRUE(AppSettings.KeepMetadata);

    // Resample=2 lies just above the known numbers and Fit=-1 just below; both give choice 0, not
    // the nearest known one. The record still holds the smooth, fit-within and keep-metadata
    // choices from above, so this also shows that a load starts from the defaults: KeepMetadata,
    // absent from this file, goes back to false.
    WriteFile(m_path, "[Options]\nResample=2\nFit=-1\nNoEnlarge=0\nAutoOrient=5\n");
    LoadSettings();
    EXPECT_EQ(AppSettings.Resample, ResampleNearest);
    EXPECT_EQ(AppSettings.Fit, FitExact);
    EXPECT_FALSE(AppSettings.NoEnlarge);
    EXPECT_TRUE(AppSettings.AutoOrient);
    EXPECT_FALSE(AppSettings.KeepMetadata);
}

TEST_F(SettingsTest, TheFormatAndItsChoicesComeBackAndAnUnknownFormatMeansJpeg)
{
    LoadSettings();
    AppSettings.Format = OutputFormat::WebP;
    AppSettings.Lossless = true;
    AppSettings.ColourConvert = false;
    AppSettings.AllPictureTypes = true;
    ASSERT_TRUE(SaveSettings());
    EXPECT_NE(ReadFile(m_path).find("\nFormat=webp\nLossless=1\nColourConvert=0\nAllPictureTypes=1\n"),
              std::string::npos);
    AppSettings = AppSettingsRecord();
    LoadSettings();
    EXPECT_EQ(AppSettings.Format, OutputFormat::WebP);
    EXPECT_TRUE(AppSettings.Lossless);
    EXPECT_FALSE(AppSettings.ColourConvert);
    EXPECT_TRUE(AppSettings.AllPictureTypes);

    // Format names are matched with their case, so "WEBP" is as unknown as "heic". The record
    // holds WebP when the loop starts, so the first pass shows that the fallback really sets Jpeg.
    for (const char *pszFormat : {"WEBP", "png", "", "heic"}) {
        WriteFile(m_path, std::string("[Options]\nFormat=") + pszFormat + "\n");
        LoadSettings();
        EXPECT_EQ(AppSettings.Format, OutputFormat::Jpeg) << pszFormat;
    }
    WriteFile(m_path, "[Options]\nFormat=avif\n");
    LoadSettings();
    EXPECT_EQ(AppSettings.Format, OutputFormat::Avif);
}

TEST_F(SettingsTest, TextsAndTheRecentListKeepTheirLimits)
{
    // Each text is longer than its field: 40 characters are cut to 31 and 300 to 255. The list
    // claims 25 names where 10 are kept.
    std::string file = "[Options]\nAppendText=" + std::string(40, 'a') +
                       "\nOutputPath=" + std::string(300, 'p') + "\n[Recent]\nCount=25\n";
    for (int i = 1; i <= 25; ++i)
        file += "File" + std::to_string(i) + "=/pics/" + std::to_string(i) + ".jpg\n";
    WriteFile(m_path, file);
    LoadSettings();
    EXPECT_EQ(std::string(AppSettings.AppendText), std::string(31, 'a'));
    EXPECT_EQ(std::string(AppSettings.OutputPath), std::string(255, 'p'));
    EXPECT_EQ(AppSettings.RecentCount, 10);
    // The file numbers its names from 1 and the array from 0, so the last slot, 9, holds File10.
    EXPECT_STREQ(AppSettings.RecentFiles[9], "/pics/10.jpg");

    ASSERT_TRUE(SaveSettings());
    // Read past the settings code, straight from the file: the save stores the cut count of 10,
    // not the 25 it was loaded from.
    char count[8];
    GetPrivateProfileStringA("Recent", "Count", "", count, sizeof count, m_path.c_str());
    EXPECT_STREQ(count, "10");

    // An empty AppendText is a choice, not a missing key.
    WriteFile(m_path, "[Options]\nAppendText=\n[Recent]\nCount=-3\n");
    LoadSettings();
    EXPECT_STREQ(AppSettings.AppendText, "");
    EXPECT_EQ(AppSettings.RecentCount, 0);
}

TEST_F(SettingsTest, BadFilesLoadTheDefaults)
{
    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    std::mt19937 random(99);
    std::string binary(4096, '\0');
    for (char &c : binary)
        c = static_cast<char>(random());
    // In turn: an empty file, binary noise, 3 MiB of "[" without a line end, a header never closed
    // followed by a key without "=" and a "=" without a key, and keys before any section. None of
    // them may yield a value.
    const std::string files[] = {
        "",
        binary,
        std::string(3 << 20, '['),
        "[Options\nWidth\n=\n]]]\n",
        "Width=800\nHeight=600\n",  // keys outside any section
    };
    for (const std::string &content : files) {
        WriteFile(m_path, content);
        LoadSettings();
        ExpectDefaults(AppSettings);
    }

    // Non-numbers read as 0, numbers past 32 bits saturate, texts are as written.
    WriteFile(m_path, "[options]\nWIDTH=wide\nHeight=99999999999\nQuality=-7x\nOneFullPic=no\n");
    LoadSettings();
    // The 0 in place of the default 640 also shows that "[options]" and "WIDTH" are found whatever
    // their case.
    EXPECT_EQ(AppSettings.Width, 0);
    EXPECT_EQ(AppSettings.Height, INT32_MAX);
    // Reading stops at the first character that is no digit, so "-7x" is -7. The load does not
    // force Quality into a range.
    EXPECT_EQ(AppSettings.Quality, -7);
    EXPECT_FALSE(AppSettings.OneFullPic);

    // A huge count is a full list of empty names, never a walk past it.
    WriteFile(m_path, "[Recent]\nCount=99999999999999\n");
    LoadSettings();
    EXPECT_EQ(AppSettings.RecentCount, 10);
    EXPECT_STREQ(AppSettings.RecentFiles[9], "");
}

TEST_F(SettingsTest, TextsWithBlanksAndQuotesComeBack)
{
    LoadSettings();
    // Profile files lose blanks around a value and one enclosing pair of quotes when read, so the
    // save has to protect such texts. This one has blanks outside its quotes, the next has quotes
    // as its outermost characters.
    CopyCutText(AppSettings.AppendText, sizeof AppSettings.AppendText, " 'x' ");
    CopyCutText(AppSettings.OutputPath, sizeof AppSettings.OutputPath, "\"/my pics\"");
    ASSERT_TRUE(SaveSettings());
    AppSettings = AppSettingsRecord();
    LoadSettings();
    EXPECT_STREQ(AppSettings.AppendText, " 'x' ");
    EXPECT_STREQ(AppSettings.OutputPath, "\"/my pics\"");
}

TEST_F(SettingsTest, AFailedSaveSaysSoAndLosesNothingElse)
{
    WriteFile(m_path, "[Options]\nWidth=700\n");
    LoadSettings();
    // A line break cannot live in the file: that key fails, the others are written.
    CopyCutText(AppSettings.OutputPath, sizeof AppSettings.OutputPath, "/a\nWidth=1");
    AppSettings.Height = 500;
    EXPECT_FALSE(SaveSettings());
    // Loaded into a record of its own, because AppSettings still holds the text that could not be
    // stored.
    AppSettingsRecord back;
    LoadSettingsFrom(&back, m_path.c_str());
    // Had the text been written raw, its second half would have become a line "Width=1"; 700 shows
    // that it did not.
    EXPECT_EQ(back.Width, 700);
    EXPECT_EQ(back.Height, 500);
    EXPECT_STREQ(back.OutputPath, "");

    // A settings file that cannot be made at all.
    SetSettingsFilePath(m_dir.File("missing/dir/pelorin.ini").c_str());
    EXPECT_FALSE(SaveSettings());
    // A null record or a null path is refused with false.
    EXPECT_FALSE(SaveSettingsTo(nullptr, m_path.c_str()));
    EXPECT_FALSE(SaveSettingsTo(&AppSettings, nullptr));
}

// The save as it was made before it became one write: one profile write
// per key, in this order, each rewriting the whole file.
bool SaveKeyByKey(const AppSettingsRecord &s, const char *pszPath)
{
    bool bOk = true;
    auto text = [&](const char *pszSection, const char *pszKey, const std::string &value) {
        // The &= still makes the call after an earlier failure, so one value that cannot be stored
        // does not keep the later keys from being written. A short-circuiting && would skip them.
        bOk &= WritePrivateProfileStringA(pszSection, pszKey, value.c_str(), pszPath);
    };
    auto number = [&](const char *pszSection, const char *pszKey, int32_t n) {
        text(pszSection, pszKey, std::to_string(n));
    };
    // The order of these calls is part of the reference: a missing key is appended when it is
    // written, so swapping two calls changes the bytes. A new setting has to be added here at the
    // same place as in the real save.
    number("Options", "Width", s.Width);
    number("Options", "Height", s.Height);
    number("Options", "Quality", s.Quality);
    // The length is capped at one less than the array, so a text without its terminating zero is
    // not read past its end.
    text("Options", "OutputPath", std::string(s.OutputPath, strnlen(s.OutputPath, sizeof s.OutputPath - 1)));
    text("Options", "AppendText", std::string(s.AppendText, strnlen(s.AppendText, sizeof s.AppendText - 1)));
    text("Options", "OneFullPic", s.OneFullPic ? "1" : "0");
    number("Options", "OneSelLeft", s.OneSelLeft);
    number("Options", "OneSelTop", s.OneSelTop);
    number("Options", "OneSelWidth", s.OneSelWidth);
    number("Options", "OneSelHeight", s.OneSelHeight);
    number("Options", "OneNewWidth", s.OneNewWidth);
    number("Options", "OneNewHeight", s.OneNewHeight);
    text("Options", "Progressive", s.Progressive ? "1" : "0");
    // A negative size means no limit and is stored as 0, the value a load would make of it anyway.
    number("Options", "MaxSize", s.MaxSize < 0 ? 0 : s.MaxSize);
    text("Options", "SubFolders", s.SubFolders ? "1" : "0");
    text("Options", "LastFolder", std::string(s.LastFolder, strnlen(s.LastFolder, sizeof s.LastFolder - 1)));
    // Any number but 1 is stored as 0, here and for Fit, so a Fit of 7 is written as 0.
    number("Options", "Resample", s.Resample == 1 ? 1 : 0);
    number("Options", "Fit", s.Fit == 1 ? 1 : 0);
    text("Options", "NoEnlarge", s.NoEnlarge ? "1" : "0");
    text("Options", "AutoOrient", s.AutoOrient ? "1" : "0");
    text("Options", "KeepMetadata", s.KeepMetadata ? "1" : "0");
    text("Options", "Format", OutputFormatName(s.Format));
    text("Options", "Lossless", s.Lossless ? "1" : "0");
    text("Options", "ColourConvert", s.ColourConvert ? "1" : "0");
    text("Options", "AllPictureTypes", s.AllPictureTypes ? "1" : "0");
    // Clamped to 0..kRecentMax, which keeps the loop below inside RecentFiles.
    const int nCount = s.RecentCount < 0 ? 0 : (s.RecentCount > kRecentMax ? kRecentMax : s.RecentCount);
    number("Recent", "Count", nCount);
    // Only the names counted are written and none is removed: a file with Count=5 and File5 that
    // is saved with three names gets Count=3 and keeps its old File5 line.
    for (int i = 1; i <= nCount; ++i)
        text("Recent", ("File" + std::to_string(i)).c_str(), s.RecentFiles[i - 1]);
    return bOk;
}

TEST_F(SettingsTest, OneWriteGivesTheBytesOfAWritePerKey)
{
    // The starts vary what an in-place update depends on: no file, CR LF and bare CR line ends,
    // names in other case with blanks around them, quoted values, a last line without an end,
    // sections in another order or given twice, and malformed lines.
    const char *const starts[] = {
        nullptr,  // no file yet
        "",
        "[Options]\nWidth=800\nHeight=600\nQuality=75\n",
        "; kept by hand\r\n[options]\r\n  WIDTH = 800 \r\nOutputPath=\"  /web  \"\r\n[Recent]\r\nCount=5\r\nFile1=/a.jpg\r\nFile5=/e.jpg\r\n",
        "[Recent]\nFile2=/old.jpg\n[Other]\nx=1\n[Options]\nQuality=10",  // no line end at the end
        "[Options]\nWidth=1\n[Options]\nWidth=2\nHeight=3\n\n\n[Tail]\n;end\n",
        "\r[Options]\rAppendText=_x\r",
        "stray line\n=no key\n[Options\nWidth=9\n",
    };
    AppSettingsRecord plain;
    ResetSettings(&plain);
    AppSettingsRecord full = plain;
    full.Width = -5;
    full.Quality = 100;
    std::snprintf(full.OutputPath, sizeof full.OutputPath, "%s", " /blank ends ");
    std::snprintf(full.AppendText, sizeof full.AppendText, "%s", "\"quoted\"");
    std::snprintf(full.LastFolder, sizeof full.LastFolder, "%s", "/home/me/Holiday photos");
    full.OneFullPic = false;
    // The longest number a 32-bit field can give, sign included.
    full.OneSelLeft = INT32_MIN;
    full.SubFolders = true;
    full.Resample = ResampleSmooth;
    full.Fit = 7;  // not a fit this program knows: stored as exact
    full.AutoOrient = true;
    full.KeepMetadata = true;
    full.Format = OutputFormat::Jxl;
    full.Lossless = true;
    full.ColourConvert = false;
    full.AllPictureTypes = true;
    full.RecentCount = 3;
    std::snprintf(full.RecentFiles[0], sizeof full.RecentFiles[0], "%s", "/pics/a b.jpg");
    // The name holds a "=" itself, so its line reads "File2=/pics/=.jpg" and must be split at the
    // first one.
    std::snprintf(full.RecentFiles[1], sizeof full.RecentFiles[1], "%s", "/pics/=.jpg");
    AppSettingsRecord unstorable = full;  // a line break: that key alone fails
    std::snprintf(unstorable.RecentFiles[1], sizeof unstorable.RecentFiles[1], "%s", "/pics/line\nbreak.jpg");
    const struct {
        const char *name;
        const AppSettingsRecord *settings;
        bool ok;
    } records[] = {{"defaults", &plain, true}, {"every kind of value", &full, true},
                   {"a value with a line break", &unstorable, false}};
    for (size_t i = 0; i < sizeof starts / sizeof starts[0]; ++i) {
        for (const auto &r : records) {
            SCOPED_TRACE("start " + std::to_string(i) + ", " + r.name);
            const std::string before = m_dir.File("before.ini");
            const std::string after = m_dir.File("after.ini");
            // Both files are removed first, since the pass before left its output there; a null
            // start needs them to be truly absent. On the first pass there is nothing to remove,
            // so the result is not looked at.
            std::remove(before.c_str());
            std::remove(after.c_str());
            if (starts[i]) {
                WriteFile(before, starts[i]);
                WriteFile(after, starts[i]);
            }
            EXPECT_EQ(SaveKeyByKey(*r.settings, before.c_str()), r.ok);
            EXPECT_EQ(SaveSettingsTo(r.settings, after.c_str()), r.ok);
            // Compared after a failed save as well: both ways must leave out the same key and
            // write the same rest.
            EXPECT_EQ(ReadFile(after), ReadFile(before));
        }
    }
}

TEST(SettingsPath, DefaultsBesideTheProgramAndFollowsTheOverride)
{
    SetSettingsFilePath(nullptr);
    char szDir[kMaxPath];
    ASSERT_TRUE(GetModuleDir(nullptr, szDir));
    // The test program's directory can be written, so the file lives there.
    EXPECT_EQ(SettingsFilePath(), std::string(szDir) + "pelorin.ini");
    SetSettingsFilePath("/elsewhere/x.ini");
    EXPECT_EQ(SettingsFilePath(), "/elsewhere/x.ini");
    // An empty path clears the override just as null does.
    SetSettingsFilePath("");
    EXPECT_EQ(SettingsFilePath(), std::string(szDir) + "pelorin.ini");
}

TEST(ModuleDir, NamesTheProgramsDirectoryWithItsSlash)
{
    // Filled beforehand, so that the checks below cannot pass on an untouched buffer.
    char szDir[kMaxPath] = "x";
    EXPECT_FALSE(GetModuleDir(nullptr, nullptr));
    ASSERT_TRUE(GetModuleDir(nullptr, szDir));
    const std::string dir = szDir;
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    // Ties the test to the name of its own executable; renaming that program means changing it
    // here.
    EXPECT_TRUE(FileExists(dir + "core_test"));
    // An address inside a shared object names that object's directory.
    char szLibc[kMaxPath];
    // Relies on the C library being loaded as a shared object from a folder other than the test's.
    // Linked statically, strlen would lie in the program itself and the two directories would be
    // equal.
    ASSERT_TRUE(GetModuleDir(reinterpret_cast<const void *>(&std::strlen), szLibc));
    EXPECT_EQ(szLibc[0], '/');
    EXPECT_NE(std::string(szLibc), dir);
}

} // namespace

namespace {

// Sets or clears an environment variable for one test and puts it back after.
class ScopedEnv
{
public:
    ScopedEnv(const char *pszName, const char *pszValue) : m_name(pszName)
    {
        const char *pszOld = std::getenv(pszName);
        // Kept apart from the text, because a variable set to "" and one not set at all must be
        // put back differently.
        m_bHad = pszOld != nullptr;
        if (m_bHad)
            m_old = pszOld;
        // Null removes the variable for the test, while "" sets it to an empty value; the path
        // tests need both.
        if (pszValue)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }
    ~ScopedEnv()
    {
        if (m_bHad)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_bHad = false;
};

TEST(SettingsPath, AnUnwritableProgramDirectoryUsesTheConfigurationHome)
{
    ScopedEnv home("HOME", "/home/someone");
    {
        // The inner block ends this setting before the loop below makes its own.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        // A writable program directory wins even though XDG_CONFIG_HOME is set.
        EXPECT_EQ(SettingsPathFor("/opt/pelorin/", true), "/opt/pelorin/pelorin.ini");
        EXPECT_EQ(SettingsPathFor("/usr/bin/", false), "/cfg/pelorin/pelorin.ini");
    }
    // Unset, empty and relative values all count as no configuration home, which leaves .config
    // under HOME. The cast gives the list's elements one type; a bare nullptr beside string
    // literals would not compile.
    for (const char *pszXdg : {static_cast<const char *>(nullptr), "", "relative/dir"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", pszXdg);
        EXPECT_EQ(SettingsPathFor("/usr/bin/", false), "/home/someone/.config/pelorin/pelorin.ini")
            << (pszXdg ? pszXdg : "(unset)");
    }
}

} // namespace
