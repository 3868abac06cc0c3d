// The walk of a folder tree for its pictures: its order, its depth, links,
// unreadable folders and the folder left out.
#include "PictureFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using support::TempDir;
using support::WriteFile;

using Paths = std::vector<std::string>;

class JpgTreeTest : public ::testing::Test
{
protected:
    void Dir(const std::string &name) const { ASSERT_EQ(mkdir(m_dir.File(name).c_str(), 0755), 0) << name; }
    void File(const std::string &name) const { WriteFile(m_dir.File(name), "x"); }
    void Link(const std::string &target, const std::string &name) const
    {
        ASSERT_EQ(symlink(target.c_str(), m_dir.File(name).c_str()), 0) << name;
    }
    // The paths listed, each without the temporary folder's own path.
    Paths Walk(const std::string &top, std::vector<SkippedFolder> *pSkipped = nullptr,
               const std::string &leaveOut = "") const
    {
        Paths paths;
        EXPECT_TRUE(ListPictureTree(m_dir.File(top), &paths, pSkipped, leaveOut)) << top;
        for (std::string &path : paths)
            path = path.substr(m_dir.Path().size() + 1);
        return paths;
    }
    std::string Skipped(const std::vector<SkippedFolder> &skipped) const
    {
        std::string text;
        for (const SkippedFolder &folder : skipped)
            text += folder.path.substr(m_dir.Path().size() + 1) + ":" + std::to_string(int(folder.why)) + " ";
        return text;
    }

    TempDir m_dir;
};

TEST_F(JpgTreeTest, EachFoldersPicturesComeBeforeItsSubFoldersInByteOrder)
{
    for (const char *name : {"in", "in/a", "in/a/deep", "in/a/deep/deeper", "in/Z", "in/a.jpg", "in/\xc3\xa9"})
        Dir(name);
    for (const char *name : {"in/b.jpg", "in/A.JPG", "in/c.Jpg", "in/d.png", "in/e.jpeg", "in/a/x.jpg", "in/a/w.jpg",
                             "in/a/notes.txt", "in/a/deep/y.jpg", "in/a/deep/deeper/z.jpg", "in/Z/q.jpg",
                             "in/a.jpg/inner.jpg", "in/\xc3\xa9/e.jpg"})
        File(name);
    const Paths expected = {"in/A.JPG",      "in/b.jpg",           "in/c.Jpg",
                            "in/Z/q.jpg",    "in/a/w.jpg",         "in/a/x.jpg",
                            "in/a/deep/y.jpg", "in/a/deep/deeper/z.jpg", "in/a.jpg/inner.jpg",
                            "in/\xc3\xa9/e.jpg"};
    EXPECT_EQ(Walk("in"), expected);
    // A trailing "/" is not doubled; the walk's top folder keeps its spelling.
    EXPECT_EQ(Walk("in/"), expected);
    EXPECT_EQ(Walk("in/a/../a"), (Paths{"in/a/../a/w.jpg", "in/a/../a/x.jpg", "in/a/../a/deep/y.jpg",
                                         "in/a/../a/deep/deeper/z.jpg"}));

    // The top folder's own part is the one-folder listing, less a folder
    // named like a picture, which the walk enters instead.
    Paths top;
    ASSERT_TRUE(ListPictureFiles(m_dir.File("in"), &top));
    EXPECT_EQ(top.size(), 4u);
}

TEST_F(JpgTreeTest, LinksToFoldersAreToldNotFollowedSoNoLinkMakesALoop)
{
    for (const char *name : {"in", "in/sub", "outside"})
        Dir(name);
    File("outside/far.jpg");
    File("in/sub/s.jpg");
    Link("..", "in/sub/back");                   // a loop
    Link(m_dir.File("outside"), "in/elsewhere");  // out of the tree
    Link("sub", "in/same");                       // inside the tree
    Link(m_dir.File("outside/far.jpg"), "in/far.jpg");
    Link("in", "top");

    std::vector<SkippedFolder> skipped;
    // A link named like a picture is listed as any name is; the top folder
    // may itself be a link.
    EXPECT_EQ(Walk("in", &skipped), (Paths{"in/far.jpg", "in/sub/s.jpg"}));
    const std::string link = std::to_string(int(FolderSkip::Link));
    EXPECT_EQ(Skipped(skipped), "in/elsewhere:" + link + " in/same:" + link + " in/sub/back:" + link + " ");
    EXPECT_EQ(Walk("top"), (Paths{"top/far.jpg", "top/sub/s.jpg"}));
}

// Permissions do not stop root: the walk then runs in a child process as
// the user "nobody", which tells each mismatch on its standard error.
TEST_F(JpgTreeTest, AnUnreadableSubFolderIsPassedOverAndTheWalkGoesOn)
{
    for (const char *name : {"in", "in/a", "in/b", "in/c"})
        Dir(name);
    for (const char *name : {"in/a/1.jpg", "in/b/2.jpg", "in/c/3.jpg"})
        File(name);
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(m_dir.File("in/b").c_str(), 0), 0);
    const std::string b = m_dir.File("in/b");
    auto walkAsAUser = [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            std::exit(3);
        std::vector<SkippedFolder> skipped;
        const bool bOk = Walk("in", &skipped) == Paths{"in/a/1.jpg", "in/c/3.jpg"} && skipped.size() == 1 &&
                         skipped[0].path == b && skipped[0].why == FolderSkip::Unreadable &&
                         skipped[0].nErrno == EACCES;
        // The top folder itself fails the walk, as it fails the one-folder list.
        Paths paths{"stale"};
        errno = 0;
        const bool bTopFails = !ListPictureTree(b, &paths, &skipped) && errno == EACCES && paths.empty() &&
                               skipped.empty();
        std::fprintf(stderr, "walk %d, top %d\n", bOk, bTopFails);
        std::exit(bOk && bTopFails ? 0 : 1);
    };
    EXPECT_EXIT(walkAsAUser(), ::testing::ExitedWithCode(0), "walk 1, top 1");
    chmod(b.c_str(), 0755);

    Paths paths;
    EXPECT_FALSE(ListPictureTree(m_dir.File("none"), &paths));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(ListPictureTree("", &paths));
}

TEST_F(JpgTreeTest, TheWalkStopsBelowTheDeepestLevelAndLeavesOutTheFolderAsked)
{
    std::string path = "in";
    Dir(path);
    for (int nDepth = 1; nDepth <= kMaxFolderDepth + 1; ++nDepth) {
        path += "/d";
        Dir(path);
    }
    File(path + "/past.jpg");
    const std::string last = path.substr(0, path.size() - 2);
    File(last + "/last.jpg");
    std::vector<SkippedFolder> skipped;
    EXPECT_EQ(Walk("in", &skipped), (Paths{last + "/last.jpg"}));
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].why, FolderSkip::TooDeep);
    EXPECT_EQ(skipped[0].path, m_dir.File(path));

    // The output folder inside the tree holds earlier outputs: not walked,
    // unless the walk starts there.
    for (const char *name : {"pics", "pics/out", "pics/more"})
        Dir(name);
    for (const char *name : {"pics/p.jpg", "pics/out/p_small.jpg", "pics/more/m.jpg"})
        File(name);
    EXPECT_EQ(Walk("pics", &skipped, m_dir.File("pics/more/../out")), (Paths{"pics/p.jpg", "pics/more/m.jpg"}));
    EXPECT_EQ(Skipped(skipped), "pics/out:" + std::to_string(int(FolderSkip::LeftOut)) + " ");
    EXPECT_EQ(Walk("pics/out", nullptr, m_dir.File("pics/out")), (Paths{"pics/out/p_small.jpg"}));
}

} // namespace
