// Picture names with spaces, quotes, leading dashes, line breaks and bytes
// that are not UTF-8 are file names like any other: listed from their
// directory, converted under the name the rules give, through the core and
// through pelorin-batch (arguments passed without a shell), and nothing is
// written under any other name.
#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "PicFileMgr.h"
#include "Surroundings.h"
#include "TestSupport.h"

namespace surroundings {
namespace {

// Base names (".jpg" follows); each one is a trap for some careless use.
const std::vector<std::string> kBases = {
    "two words",      "it's",       "say \"cheese\"", "-rf",         "--help",
    "line\nbreak",    "tab\there",  "caf\xc3\xa9",    "\xff\xfe\x80", "$(touch x)",
    "back\\slash",    "*?[",        " leading space", "semi;colon",  "percent %s %n",
};

class FileNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadImageLibrary());
        m_in = m_dir.File("in");
        m_out = m_dir.File("out");
        ASSERT_EQ(mkdir(m_in.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_out.c_str(), 0755), 0);
        const faults::Bytes picture = Picture(40, 30);
        for (const std::string &base : kBases) ASSERT_TRUE(support::WriteBytes(m_in + "/" + base + ".jpg", picture)) << base;
    }
    void TearDown() override { FreeImageLibrary(); }

    // Every expected output is a 20 x 15 JPEG, and there is nothing else.
    void ExpectOutputs(const std::string &append) {
        std::set<std::string> want;
        for (const std::string &base : kBases) want.insert(base + append + ".jpg");
        const std::vector<std::string> names = support::ListDir(m_out);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
        for (const std::string &name : want)
            EXPECT_EQ(PictureSize(m_out + "/" + name), (std::pair<int, int>{20, 15})) << name;
        // Nothing appeared anywhere else: a name run through a shell, such as
        // "$(touch x)", would leave a file in the working folder.
        for (const std::string &name : support::ListDir(m_dir.Path()))
            EXPECT_TRUE(name == "in" || name == "out" || name == "bin") << name;
        EXPECT_EQ(support::ListDir(m_in).size(), kBases.size());
    }

    support::TempDir m_dir;
    std::string m_in, m_out;
};

TEST_F(FileNames, CoreListsAndConvertsEveryName) {
    PicFileMgr list;
    ASSERT_TRUE(list.AddDirectory(m_in.c_str()));
    ASSERT_EQ(list.GetCount(), kBases.size());
    const AppSettingsRecord s = BatchSettings(20, 15, m_out);
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        PictureEntry *pEntry = list.GetAt(i);
        ASSERT_NE(pEntry, nullptr);
        EXPECT_EQ(pEntry->nWidth, 40) << pEntry->szFileName;
        EXPECT_TRUE(ConvertPictureWith(pEntry, false, s)) << pEntry->szFileName;
    }
    ExpectOutputs("_small");
}

TEST_F(FileNames, BatchConvertsEveryNameGivenAsArgumentOrByDirectory) {
    const std::string bin = InstallBatch(m_dir.Path());
    ASSERT_FALSE(bin.empty());
    // Each name as its own argument, after "--" so that "--help.jpg" is a path.
    std::vector<std::string> args{"--width", "20", "--height", "15", "--append", "_a", "--output", m_out, "--"};
    for (const std::string &base : kBases) args.push_back(m_in + "/" + base + ".jpg");
    BatchRun run = RunBatch(bin, args);
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectOutputs("_a");

    // The directory instead: the same names found by the listing.
    for (const std::string &name : support::ListDir(m_out)) std::remove((m_out + "/" + name).c_str());
    run = RunBatch(bin, {"--width", "20", "--height", "15", "--append", "_a", "--output", m_out, m_in});
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectOutputs("_a");
}

TEST_F(FileNames, BatchTakesASingleDashNameAsAPathAndRefusesAnUnknownOption) {
    const std::string bin = InstallBatch(m_dir.Path());
    ASSERT_FALSE(bin.empty());
    // Without "--", "--help.jpg" is an option the program does not know: a
    // usage error, and nothing is written.
    BatchRun run = RunBatch(bin, {"--width", "20", "--height", "15", "--output", m_out, "--help.jpg"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(support::ListDir(m_out).empty());
    run = RunBatch(bin, {"--width", "20", "--height", "15", "--output", m_out, m_in + "/-rf.jpg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{"-rf_small.jpg"});
}

// The longest name a file system takes (255 bytes) is a name like any other:
// the save's temporary file beside it must not need a longer one.
TEST_F(FileNames, SaveUnderTheLongestFileNameWorks) {
    const std::string name = std::string(251, 'n') + ".jpg";
    ImageHandle h = ImageLibrary::CreateImageObject(8, 8, 24);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ImageLibrary::SaveImageObject(h, (m_out + "/" + name).c_str(), 80), 1);
    ImageLibrary::DestroyImageObject(h);
    EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{name});
    EXPECT_EQ(PictureSize(m_out + "/" + name), (std::pair<int, int>{8, 8}));
}

}  // namespace
}  // namespace surroundings
