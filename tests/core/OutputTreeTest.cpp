// Pictures that keep the folders they were found in: their output names,
// the plan of a run over several trees, and the folders made under the
// output directory, never through a file or a link out of it.
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "OutputFolder.h"
#include "OutputPlan.h"
#include "Pictures.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "WinUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using support::ListDir;
using support::ReadFile;
using support::TempDir;
using support::WriteFile;

// Follows a picture's folders from the tree it was listed from to the output directory, first as
// names and then on disk. TreeEntry and SettingsWithOutput build the two inputs, an entry with its
// root length and a settings record, that MakeOutputPath, PlanBatchOutputs and ConvertPictureWith
// work from. The naming and planning tests need no source files, while the OutputFolderTest cases
// work in a temporary folder holding "out" and its neighbour "outside". The conversion test also
// loads the image library and gives it back at its end.
PictureEntry TreeEntry(const std::string &source, size_t nRootLength, const std::string &newName = "")
{
    PictureEntry entry;
    CopyCutText(entry.szFileName, sizeof entry.szFileName, source.c_str());
    CopyCutText(entry.szNewName, sizeof entry.szNewName, newName.c_str());
    // The root length counts the bytes of the listed folder at the start of the source, its "/"
    // included: 3 for "in/" in "in/2023/june/x.jpg", which leaves "2023/june/x.jpg" to be kept. 0
    // stands for a picture that was not found by a walk.
    entry.nRootLength = static_cast<uint16_t>(nRootLength);
    return entry;
}

AppSettingsRecord SettingsWithOutput(const std::string &outputDir)
{
    AppSettingsRecord settings;
    ResetSettings(&settings);
    // A 32x24 box is exactly half of the 64x48 JPEG converted below, so the expected size is the
    // same whether the fit is exact or within.
    settings.Width = 32;
    settings.Height = 24;
    CopyCutText(settings.OutputPath, sizeof settings.OutputPath, outputDir.c_str());
    return settings;
}

bool IsFolder(const std::string &path)
{
    struct stat info;
    // lstat does not follow a link in the last component, so a link to a folder does not count as
    // a folder here. Links earlier in the path are still followed.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(OutputTree, ThePathBelowTheListedFolderReachesTheOutputName)
{
    const struct {
        const char *what;
        const char *source;
        size_t nRoot;
        const char *newName;
        const char *outputDir;
        const char *expected;  // nullptr: refused
    } cases[] = {
        {"kept under the output directory", "in/2023/june/x.jpg", 3, "", "OUT", "OUT/2023/june/x_small.jpg"},
        {"output directory ending in /", "/p/in/a/x.JPG", 6, "", "/o/", "/o/a/x_small.jpg"},
        {"a picture of the top folder", "in/x.jpg", 3, "", "OUT", "OUT/x_small.jpg"},
        {"no output directory: beside the source", "in/2023/june/x.jpg", 3, "", "", "in/2023/june/x_small.jpg"},
        {"not from a walk", "in/2023/june/x.jpg", 0, "", "OUT", "OUT/x_small.jpg"},
        {"a new name wins over the tree", "in/2023/x.jpg", 3, "holiday", "OUT", "OUT/holiday.jpg"},
        {"a root that ends inside a name counts as none", "in/2023/x.jpg", 2, "", "OUT", "OUT/x_small.jpg"},
        {"a root past the folders counts as none", "in/x.jpg", 6, "", "OUT", "OUT/x_small.jpg"},
        {"a climbing component is refused", "in/../x/y.jpg", 3, "", "OUT", nullptr},
        {"an empty component is refused", "in//x/y.jpg", 3, "", "OUT", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PictureEntry entry = TreeEntry(c.source, c.nRoot, c.newName);
        // Left unset on purpose of the check below: a refused path must come back as an empty
        // string, so MakeOutputPath has to write the terminator itself. The extra byte is room for
        // it after a name of kMaxOutputPath bytes.
        char szOut[kMaxOutputPath + 1];
        const bool bMade = MakeOutputPath(&entry, false, SettingsWithOutput(c.outputDir), szOut, sizeof szOut);
        EXPECT_EQ(bMade, c.expected != nullptr);
        EXPECT_STREQ(szOut, c.expected ? c.expected : "");
    }
}

class OutputFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = m_dir.File("out");
        // The root has to exist beforehand, because MakeFolderUnder makes folders below it but not
        // the root itself.
        ASSERT_EQ(mkdir(m_root.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_dir.File("outside").c_str(), 0755), 0);
    }

    TempDir m_dir;
    std::string m_root;
};

TEST_F(OutputFolderTest, FoldersAreMadeButNeverThroughAFileOrALinkOutOfTheTree)
{
    ASSERT_EQ(mkdir(m_dir.File("out/real").c_str(), 0755), 0);
    WriteFile(m_dir.File("out/file"), "x");
    // A relative link target is resolved from the folder that holds the link, so "real" here means
    // out/real.
    ASSERT_EQ(symlink("real", m_dir.File("out/alias").c_str()), 0);
    ASSERT_EQ(symlink(m_dir.File("outside").c_str(), m_dir.File("out/away").c_str()), 0);
    ASSERT_EQ(symlink("../outside", m_dir.File("out/real/up").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", m_dir.File("out/broken").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", m_dir.File("out/device").c_str()), 0);
    ASSERT_EQ(symlink(m_dir.File("out/real").c_str(), m_dir.File("out/absolute").c_str()), 0);
    ASSERT_EQ(symlink("../real", m_dir.File("out/real/again").c_str()), 0);
    // This link names itself, so resolving it can never end at a folder.
    ASSERT_EQ(symlink("loop", m_dir.File("out/loop").c_str()), 0);
    const struct {
        const char *folder;
        bool bMade;
        const char *check;  // a folder that must exist afterwards, or must not when refused
    } cases[] = {
        {"2023/june/", true, "out/2023/june"},
        {"2023/june/", true, "out/2023/june"},  // again: nothing to do
        {"real/a/", true, "out/real/a"},
        {"alias/b/", true, "out/real/b"},       // a link inside the tree
        {"file/c/", false, "out/file/c"},
        {"away/d/", false, "outside/d"},
        {"real/up/e/", false, "outside/e"},     // out of the tree from a folder below
        {"broken/f/", false, "nowhere/f"},
        {"device/g/", false, "out/device/g"},
        {"2023/../../outside/h/", false, "outside/h"},
        {"absolute/i/", true, "out/real/i"},    // an absolute link inside the tree
        {"real/again/j/", true, "out/real/j"},  // up and down again, inside
        {"loop/k/", false, "out/loop/k"},
    };
    // The rows share one tree and run in order: the second finds 2023/june already made by the
    // first, and a later row climbs out through that same 2023.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        // Cleared for each row, so a value seen after a refusal was set during this row and is not
        // left from an earlier one.
        errno = 0;
        EXPECT_EQ(MakeFolderUnder(m_root, c.folder), c.bMade);
        // One flag serves both ways: a made folder must be found at the place its links lead to,
        // such as out/real/b for "alias/b/", and a refused one must not be there.
        EXPECT_EQ(IsFolder(m_dir.File(c.check)), c.bMade);
        if (!c.bMade) {
            EXPECT_NE(errno, 0);
        }
    }
    // The rows look only for the last folder of each path; an empty listing also rules out
    // anything else left in "outside".
    EXPECT_EQ(support::Joined(ListDir(m_dir.File("outside"))), "");
    EXPECT_FALSE(MakeFolderUnder(m_dir.File("none"), "a/"));
    EXPECT_FALSE(IsFolder(m_dir.File("none")));
}

TEST_F(OutputFolderTest, AConversionMakesItsFoldersOnlyWhenItHasAPictureToWrite)
{
    ASSERT_TRUE(LoadImageLibrary()) << "libRastrel.so.1 not found";
    ASSERT_EQ(mkdir(m_dir.File("in").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(m_dir.File("in/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(m_dir.File("in/a/b").c_str(), 0755), 0);
    support::WriteJpeg(m_dir.File("in/a/b/x.jpg"), 64, 48);
    WriteFile(m_dir.File("in/a/junk.jpg"), "not a picture");
    // The size is taken with the closing "/", so what remains of the sources is "a/junk.jpg" and
    // "a/b/x.jpg".
    const size_t nRoot = m_dir.File("in/").size();
    const AppSettingsRecord settings = SettingsWithOutput(m_root);

    ConvertStep step = CONVERT_OK;
    const PictureEntry junk = TreeEntry(m_dir.File("in/a/junk.jpg"), nRoot);
    EXPECT_FALSE(ConvertPictureWith(&junk, false, settings, &step));
    EXPECT_EQ(step, CONVERT_LOAD);
    // The junk file would have gone to out/a. Loading fails before any folder is made, so a run
    // over unreadable pictures leaves no empty folders behind.
    EXPECT_EQ(support::Joined(ListDir(m_root)), "");

    const PictureEntry picture = TreeEntry(m_dir.File("in/a/b/x.jpg"), nRoot);
    EXPECT_TRUE(ConvertPictureWith(&picture, false, settings, &step));
    EXPECT_EQ(SizeOf(m_dir.File("out/a/b/x_small.jpg")), (PictureSize{32, 24}));

    // A file where a folder should be: the picture fails, the file is kept.
    ASSERT_EQ(unlink(m_dir.File("out/a/b/x_small.jpg").c_str()), 0);
    // rmdir removes only an empty folder, so the converted picture has to be deleted first. The
    // name is then free for a plain file.
    ASSERT_EQ(rmdir(m_dir.File("out/a/b").c_str()), 0);
    WriteFile(m_dir.File("out/a/b"), "mine");
    EXPECT_FALSE(ConvertPictureWith(&picture, false, settings, &step));
    // The same entry and settings succeeded a moment ago, so the file standing at out/a/b is the
    // only thing that can have changed the result, and the step must name the folder.
    EXPECT_EQ(step, CONVERT_FOLDER);
    EXPECT_EQ(ReadFile(m_dir.File("out/a/b")), "mine");
    EXPECT_STRNE(ConvertStepText(CONVERT_FOLDER), "unknown failure");
    FreeImageLibrary();
}

// Pictures of several trees that meet at one name below the output
// directory are numbered by the run's rule, in list order, even where the
// folder does not exist yet; the same name in different folders is no
// collision.
TEST_F(OutputFolderTest, TreesMeetingAtOneNameAreNumberedInListOrder)
{
    const std::vector<std::pair<std::string, size_t>> sources = {
        {"r1/a/p.jpg", 3}, {"r1/b/p.jpg", 3}, {"r2/a/p.jpg", 3}, {"r2/a/p.JPG", 3}, {"r2/p.jpg", 3}};
    std::vector<PictureEntry> entries;
    // The second number of each source covers only its "r1/" or "r2/"; the length of the temporary
    // folder with its "/" is added to make it count from the start of the full path.
    for (const auto &source : sources)
        entries.push_back(TreeEntry(m_dir.File(source.first), m_dir.File("").size() + source.second));
    // Pointers are collected only after the vector is full, since push_back may move the entries
    // and leave earlier pointers dangling.
    std::vector<const PictureEntry *> pointers;
    for (const PictureEntry &entry : entries)
        pointers.push_back(&entry);
    const std::vector<PlannedOutput> plan = PlanBatchOutputs(pointers, SettingsWithOutput(m_root));
    // Entries 0, 2 and 3 all come to out/a/p_small.jpg, as p.JPG is also written with ".jpg". The
    // first keeps the name and the others get -2 and -3.
    const char *expected[] = {"out/a/p_small.jpg", "out/b/p_small.jpg", "out/a/p_small-2.jpg",
                              "out/a/p_small-3.jpg", "out/p_small.jpg"};
    ASSERT_EQ(plan.size(), 5u);
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].path, m_dir.File(expected[i])) << i;
        EXPECT_EQ(plan[i].nKind, (i == 2 || i == 3) ? PLANNED_AFTER_EARLIER : PLANNED_USUAL) << i;
    }
}

} // namespace
