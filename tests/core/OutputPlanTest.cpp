// The names a batch run settles before it converts: sources are never
// replaced, no file is written twice, and spellings of one file are one.
#include "OutputPlan.h"

#include "ConvertPicture.h"
#include "TestSupport.h"
#include "WinUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class OutputPlanTest : public ::testing::Test {
protected:
    std::string Path(const std::string &name) const { return m_dir.File(name); }
    void Touch(const std::string &name) const { support::WriteFile(Path(name), std::string()); }
    void MakeDir(const std::string &name) const { ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name; }

    // The plan of a batch run over sources (names in the folder), with the
    // given output directory ("" next to the sources).
    std::vector<PlannedOutput> Plan(const std::vector<std::string> &names, const std::string &outputDir = "") const
    {
        std::vector<PictureEntry> entries(names.size());
        std::vector<const PictureEntry *> pointers;
        for (size_t i = 0; i < names.size(); ++i) {
            CopyCutText(entries[i].szFileName, sizeof entries[i].szFileName, Path(names[i]).c_str());
            pointers.push_back(&entries[i]);
        }
        AppSettingsRecord settings;
        ResetSettings(&settings);
        CopyCutText(settings.OutputPath, sizeof settings.OutputPath, outputDir.c_str());
        return PlanBatchOutputs(pointers, settings);
    }

    support::TempDir m_dir;
};

TEST(IsBatchOutputName, TheUsualAndNumberedNamesOfTheAppendText)
{
    const struct {
        const char *name;
        const char *append;
        bool isOutput;
    } cases[] = {
        {"p_small.jpg", "_small", true},
        {"p_small-2.jpg", "_small", true},
        {"p_small-13.jpg", "_small", true},
        {"p.x_small.jpg", "_small", true},
        {"p_small.JPG", "_small", false},     // a run writes ".jpg"
        {"_small.jpg", "_small", false},      // no base
        {"p_small-1.jpg", "_small", false},   // numbers start at 2
        {"p_small-02.jpg", "_small", false},
        {"p_small-.jpg", "_small", false},
        {"p_small-2x.jpg", "_small", false},
        {"p_smaller.jpg", "_small", false},
        {"p_SMALL.jpg", "_small", false},
        {"p.jpg", "_small", false},
        {"p_small.png", "_small", false},
        {"p_small.webp", "_small", true},     // what a run in another format writes
        {"p_small-3.jxl", "_small", true},
        {"p_small.avif", "_small", true},
        {"p_small.WEBP", "_small", false},
        {"p_small.heic", "_small", false},    // read, never written
        {"p_web.jpg", "_web", true},
        {"p-2.jpg", "-2", true},              // the append text itself
        {"p.jpg", "", false},
        {"", "_small", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsBatchOutputName(c.name, c.append), c.isOutput) << c.name << " with " << c.append;
}

TEST(NumberedPath, GoesBeforeTheExtensionOfTheFileName)
{
    EXPECT_EQ(NumberedPath("/a/p_small.jpg", 2), "/a/p_small-2.jpg");
    EXPECT_EQ(NumberedPath("/a.b/p.x.jpg", 13), "/a.b/p.x-13.jpg");
    EXPECT_EQ(NumberedPath("/a.b/p", 3), "/a.b/p-3");
}

TEST_F(OutputPlanTest, ASourceIsNeverAnOutput)
{
    // beach.jpg's usual name is the original beach_small.jpg, listed after it.
    Touch("beach.jpg");
    Touch("beach_small.jpg");
    const std::vector<PlannedOutput> plan = Plan({"beach.jpg", "beach_small.jpg"});
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].nKind, PLANNED_AFTER_SOURCE);
    EXPECT_EQ(plan[0].path, Path("beach_small-2.jpg"));
    EXPECT_EQ(plan[0].usualPath, Path("beach_small.jpg"));
    EXPECT_EQ(plan[1].nKind, PLANNED_USUAL);
    EXPECT_EQ(plan[1].path, Path("beach_small_small.jpg"));
}

TEST_F(OutputPlanTest, LaterPicturesOfOneNameAreNumberedInListOrderWhateverTheDiskHolds)
{
    MakeDir("a");
    MakeDir("b");
    MakeDir("c");
    MakeDir("out");
    for (const char *name : {"a/p.jpg", "b/p.jpg", "c/p.JPG", "c/p.jpg"})
        Touch(name);
    const std::vector<std::string> list = {"a/p.jpg", "b/p.jpg", "c/p.JPG", "c/p.jpg"};
    const char *expected[] = {"out/p_small.jpg", "out/p_small-2.jpg", "out/p_small-3.jpg", "out/p_small-4.jpg"};
    // Before a run, and after one (or a share of one) left its files and
    // some of other names: the names are the list's alone, so a run started
    // again writes the same files.
    for (const bool bAfterRun : {false, true}) {
        SCOPED_TRACE(bAfterRun ? "after a run" : "before a run");
        if (bAfterRun) {
            for (const char *name : expected)
                Touch(name);
            Touch("out/p_small-5.jpg");
        }
        const std::vector<PlannedOutput> plan = Plan(list, Path("out"));
        ASSERT_EQ(plan.size(), 4u);
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].path, Path(expected[i])) << i;
            EXPECT_EQ(plan[i].nKind, i == 0 ? PLANNED_USUAL : PLANNED_AFTER_EARLIER) << i;
        }
    }
}

TEST_F(OutputPlanTest, SpellingsOfOneFileAreOneFile)
{
    MakeDir("pics");
    MakeDir("out");
    ASSERT_EQ(symlink(Path("out").c_str(), Path("link-out").c_str()), 0);
    Touch("pics/x.jpg");
    Touch("pics/y.jpg");
    Touch("pics/y_small.jpg");
    // A link at a usual name that points at a source: saving there would
    // replace the source.
    ASSERT_EQ(symlink(Path("pics/y.jpg").c_str(), Path("pics/x_small.jpg").c_str()), 0);
    std::vector<PlannedOutput> plan = Plan({"pics/x.jpg", "pics/./x.jpg", "pics/y.jpg"});
    EXPECT_EQ(plan[0].nKind, PLANNED_AFTER_SOURCE);
    EXPECT_EQ(plan[0].path, Path("pics/x_small-2.jpg"));
    // The same source spelt with "./": its -2 is the first picture's.
    EXPECT_EQ(plan[1].nKind, PLANNED_AFTER_SOURCE);
    EXPECT_EQ(plan[1].path, Path("pics/./x_small-3.jpg"));
    EXPECT_EQ(plan[2].nKind, PLANNED_USUAL);

    // Outputs that do not exist yet, reached through a link to their folder
    // and through "..".
    const std::vector<PlannedOutput> both = PlanOutputs(
        {Path("a.jpg"), Path("b/a.jpg")}, {Path("link-out/a_small.jpg"), Path("pics/../out/a_small.jpg")});
    EXPECT_EQ(both[0].nKind, PLANNED_USUAL);
    EXPECT_EQ(both[1].nKind, PLANNED_AFTER_EARLIER);
    EXPECT_EQ(both[1].path, Path("pics/../out/a_small-2.jpg"));
}

TEST_F(OutputPlanTest, ANameThatDoesNotFitIsNoName)
{
    // The usual name fits exactly; its numbered form does not.
    const std::string usual = "/" + std::string(kMaxOutputPath - 1 - 4, 'n') + ".jpg";
    ASSERT_EQ(usual.size(), kMaxOutputPath);
    const std::vector<PlannedOutput> plan = PlanOutputs({"/nowhere/a.jpg", "/nowhere/b.jpg"}, {usual, usual, ""});
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].nKind, PLANNED_USUAL);
    EXPECT_EQ(plan[1].nKind, PLANNED_NONE);
    EXPECT_TRUE(plan[1].path.empty());
    EXPECT_EQ(plan[2].nKind, PLANNED_NONE);
}

} // namespace
