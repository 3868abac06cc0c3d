// PicFileMgr and ReadPictureInfo over real files made at test time.
#include "PicFileMgr.h"

#include "ImageLibrary.h"
#include "Pictures.h"
#include "TestPictures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using namespace support;

namespace {

// Runs the picture list against real files: adding single files and whole directories, finding,
// removing, clearing and walking. Each test gets a fresh folder and an empty manager, and Listed
// reads the manager back as paths so that content and order are compared in one step. Many files
// hold just "x", because listing depends on the name and kind of file and not on readable picture
// data. The last tests cover ReadPictureInfo by itself and the library reference held by each
// manager.
class PicFileMgrTest : public ::testing::Test
{
protected:
    // The fixture's members are built before SetUp runs, so m_mgr should have loaded the library
    // by now. A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(IsImageLibraryLoaded()) << "libRastrel.so.1 not found"; }

    // The listed paths, walked as the batch page walks them.
    std::vector<std::string> Listed(uint32_t nFrom = 0)
    {
        std::vector<std::string> paths;
        // The manager keeps the walk position: GetAt sets it and GetNext moves on from there until
        // it returns null. A start index past the end gives an empty result.
        for (PictureEntry *pEntry = m_mgr.GetAt(nFrom); pEntry; pEntry = m_mgr.GetNext())
            paths.push_back(pEntry->szFileName);
        return paths;
    }

    TempDir m_dir;
    PicFileMgr m_mgr;  // takes the reference that loads the library
};

TEST_F(PicFileMgrTest, MeasuresEachNewPicture)
{
    const std::string jpeg = m_dir.File("a.jpg");
    WriteJpeg(jpeg, 40, 30);
    WriteFile(m_dir.File("fake.jpg"), "not a picture");

    ASSERT_TRUE(m_mgr.AddFile(jpeg.c_str()));
    ASSERT_TRUE(m_mgr.AddFile(m_dir.File("fake.jpg").c_str()));
    ASSERT_EQ(m_mgr.GetCount(), 2u);
    const PictureEntry *pGood = m_mgr.GetAt(0);
    struct stat st;
    // The expected size is read from the file, since the length of an encoded JPEG is not fixed by
    // its width and height.
    ASSERT_EQ(stat(jpeg.c_str(), &st), 0);
    EXPECT_EQ(pGood->nWidth, 40);
    EXPECT_EQ(pGood->nHeight, 30);
    EXPECT_EQ(pGood->nFileSize, st.st_size);
    EXPECT_STREQ(pGood->szNewName, "");
    // Listed, though the library cannot read it: all three numbers stay 0.
    const PictureEntry *pFake = m_mgr.GetAt(1);
    EXPECT_EQ(pFake->nWidth, 0);
    EXPECT_EQ(pFake->nHeight, 0);
    EXPECT_EQ(pFake->nFileSize, 0);
}

TEST_F(PicFileMgrTest, RefusesWhatIsNotAPictureFileAndSkipsDuplicates)
{
    // The two names differ only in case, so this test needs a file system that tells them apart.
    const std::string lower = m_dir.File("x.jpg");
    const std::string upper = m_dir.File("X.jpg");
    WriteJpeg(lower, 4, 4);
    WriteJpeg(upper, 4, 4);
    // Opening a FIFO for reading normally waits for a writer, so a manager that simply opened it
    // would hang the test instead of refusing it.
    ASSERT_EQ(mkfifo(m_dir.File("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(m_dir.File("dir.jpg").c_str(), 0700), 0);

    const std::string refused[] = {"", m_dir.File("missing.jpg"), m_dir.File("pipe.jpg"),
                                   m_dir.File("dir.jpg"), m_dir.Path()};
    for (const std::string &path : refused)
        EXPECT_FALSE(m_mgr.AddFile(path.c_str())) << path;
    EXPECT_FALSE(m_mgr.AddFile(nullptr));
    EXPECT_EQ(m_mgr.GetCount(), 0u);

    EXPECT_TRUE(m_mgr.AddFile(lower.c_str()));
    EXPECT_TRUE(m_mgr.AddFile(lower.c_str()));  // already listed: true, nothing added
    EXPECT_TRUE(m_mgr.AddFile(upper.c_str()));  // another file here
    // Single files stay in the order they were added; sorted by bytes, "X.jpg" would have come
    // first.
    EXPECT_EQ(Listed(), (std::vector<std::string>{lower, upper}));
    EXPECT_TRUE(m_mgr.Find(upper.c_str()));
    EXPECT_FALSE(m_mgr.Find(m_dir.File("x.JPG").c_str()));
    EXPECT_FALSE(m_mgr.Find(nullptr));
}

TEST_F(PicFileMgrTest, APathThatDoesNotFitIsRefusedNeverCut)
{
    // Names chosen so the full paths are 259 and 260 bytes long.
    const size_t nPrefix = m_dir.Path().size() + 1;
    // Keeps the unsigned subtractions below from wrapping round when the temporary folder has a
    // long path.
    ASSERT_LT(nPrefix + 8, 200u);
    // With a prefix of 20 bytes this makes 235 letters and ".jpg", 239 in all, and 20 + 239 = 259.
    // The other name has one letter more and reaches 260.
    const std::string fits = m_dir.File(std::string(259 - nPrefix - 4, 'f') + ".jpg");
    const std::string tooLong = m_dir.File(std::string(260 - nPrefix - 4, 'g') + ".jpg");
    ASSERT_EQ(fits.size(), 259u);
    ASSERT_EQ(tooLong.size(), 260u);
    WriteFile(fits, "x");
    WriteFile(tooLong, "x");

    EXPECT_TRUE(m_mgr.AddFile(fits.c_str()));
    EXPECT_FALSE(m_mgr.AddFile(tooLong.c_str()));
    EXPECT_EQ(Listed(), std::vector<std::string>{fits});

    // The directory scan skips the long one and keeps the rest.
    PicFileMgr other;
    // A picture that is skipped for its length does not turn the whole call into a failure.
    EXPECT_TRUE(other.AddDirectory(m_dir.Path().c_str()));
    ASSERT_EQ(other.GetCount(), 1u);
    EXPECT_EQ(std::string(other.GetAt(0)->szFileName), fits);
}

TEST_F(PicFileMgrTest, AddDirectoryTakesTheJpgNamesOfOneDirectory)
{
    for (const char *pszName : {"b.jpg", "A.JPG", "c.Jpg", "d.png", "e.jpeg", "jpg"})
        WriteFile(m_dir.File(pszName), "x");
    ASSERT_EQ(mkdir(m_dir.File("sub").c_str(), 0700), 0);
    WriteFile(m_dir.File("sub/deep.jpg"), "x");

    EXPECT_TRUE(m_mgr.AddDirectory(m_dir.Path().c_str()));
    // The files were created with b.jpg first, so the expected order shows that a directory's
    // pictures are listed by name. "e.jpeg" and the bare "jpg" are left out because the name must
    // end in ".jpg", in either case.
    EXPECT_EQ(Listed(), (std::vector<std::string>{m_dir.File("A.JPG"), m_dir.File("b.jpg"),
                                                  m_dir.File("c.Jpg")}));
    // Only already-listed pictures: true, nothing new; a trailing "/" is not doubled.
    EXPECT_TRUE(m_mgr.AddDirectory((m_dir.Path() + "/").c_str()));
    EXPECT_EQ(m_mgr.GetCount(), 3u);

    EXPECT_FALSE(m_mgr.AddDirectory(m_dir.File("sub/none").c_str()));
    EXPECT_FALSE(m_mgr.AddDirectory(nullptr));
    EXPECT_FALSE(m_mgr.AddDirectory(""));
    TempDir empty;
    WriteFile(empty.File("a.png"), "x");
    // A directory without a matching name gives false, unlike one whose pictures are all listed
    // already, which gives true.
    EXPECT_FALSE(m_mgr.AddDirectory(empty.Path().c_str()));
    EXPECT_EQ(m_mgr.GetCount(), 3u);
}

TEST_F(PicFileMgrTest, AddDirectoryWithSubFoldersRecordsEachPicturesTopFolder)
{
    for (const char *pszName : {"sub", "sub/deeper", "out"})
        ASSERT_EQ(mkdir(m_dir.File(pszName).c_str(), 0700), 0);
    for (const char *pszName : {"top.jpg", "sub/s.jpg", "sub/deeper/d.JPG", "out/top_small.jpg"})
        WriteFile(m_dir.File(pszName), "x");
    // Listed before on its own: it keeps its record, and its flat output name.
    ASSERT_TRUE(m_mgr.AddFile(m_dir.File("sub/s.jpg").c_str()));

    // The options are whether to enter sub-folders and which folder to leave out. Skipping "out"
    // keeps earlier results such as top_small.jpg from being listed as new sources.
    EXPECT_TRUE(m_mgr.AddDirectory(m_dir.Path().c_str(), {true, m_dir.File("out").c_str()}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{m_dir.File("sub/s.jpg"), m_dir.File("top.jpg"),
                                                  m_dir.File("sub/deeper/d.JPG")}));
    // The root length takes in the "/" after the top folder, even though the directory was given
    // without one.
    const size_t nRoot = m_dir.Path().size() + 1;
    EXPECT_EQ(m_mgr.GetAt(0)->nRootLength, 0u);
    EXPECT_EQ(m_mgr.GetAt(1)->nRootLength, nRoot);
    EXPECT_EQ(m_mgr.GetAt(2)->nRootLength, nRoot);

    // Without sub-folders nothing below is listed, and no root is recorded.
    PicFileMgr flat;
    EXPECT_TRUE(flat.AddDirectory((m_dir.Path() + "/").c_str(), {false, m_dir.File("out").c_str()}));
    ASSERT_EQ(flat.GetCount(), 1u);
    EXPECT_EQ(flat.GetAt(0)->nRootLength, 0u);
    // A tree with no picture anywhere is no match.
    TempDir empty;
    ASSERT_EQ(mkdir(empty.File("sub").c_str(), 0700), 0);
    EXPECT_FALSE(flat.AddDirectory(empty.Path().c_str(), {true}));
}

TEST_F(PicFileMgrTest, RemoveShiftsLaterEntriesAndTheWalkFollows)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(m_dir.File("p" + std::to_string(i) + ".jpg"));
        WriteFile(paths.back(), "x");
        ASSERT_TRUE(m_mgr.AddFile(paths.back().c_str()));
    }
    EXPECT_EQ(Listed(2), (std::vector<std::string>{paths[2], paths[3], paths[4]}));

    EXPECT_FALSE(m_mgr.Remove(nullptr));
    PictureEntry stranger;
    // A record that is not one of the list's own entries is refused.
    EXPECT_FALSE(m_mgr.Remove(&stranger));

    ASSERT_TRUE(m_mgr.Remove(m_mgr.GetAt(4)));  // the tail
    EXPECT_EQ(std::string(m_mgr.GetAt(1)->szFileName), paths[1]);
    ASSERT_TRUE(m_mgr.Remove(m_mgr.GetAt(0)));  // the head
    // Indexes shift with each removal. Without the tail and the head the list is p1, p2, p3, so
    // index 1 is now p2, and p1 and p3 remain.
    ASSERT_TRUE(m_mgr.Remove(m_mgr.GetAt(1)));  // the middle
    EXPECT_EQ(Listed(), (std::vector<std::string>{paths[1], paths[3]}));
    EXPECT_EQ(m_mgr.GetAt(2), nullptr);

    m_mgr.Clear();
    EXPECT_EQ(m_mgr.GetCount(), 0u);
    // Clear must also end the walk, or GetNext would go on from a position in a list that is gone.
    EXPECT_EQ(m_mgr.GetNext(), nullptr);
    ASSERT_TRUE(m_mgr.AddFile(paths[0].c_str()));
    EXPECT_EQ(Listed(), std::vector<std::string>{paths[0]});
}

TEST_F(PicFileMgrTest, ReadPictureInfoLeavesAMissingFilesRecordAlone)
{
    PictureEntry entry;
    std::strcpy(entry.szFileName, m_dir.File("gone.jpg").c_str());
    std::strcpy(entry.szNewName, "keep");
    // A marker value: it must survive the failed read, which shows that the record is not reset
    // before the file is found.
    entry.nWidth = 7;
    EXPECT_FALSE(ReadPictureInfo(&entry));
    EXPECT_STREQ(entry.szNewName, "keep");
    EXPECT_EQ(entry.nWidth, 7);
    EXPECT_FALSE(ReadPictureInfo(nullptr));

    WriteJpeg(m_dir.File("here.jpg"), 9, 5);
    std::strcpy(entry.szFileName, m_dir.File("here.jpg").c_str());
    EXPECT_TRUE(ReadPictureInfo(&entry));
    // A successful read empties the new name, so a name chosen by the user has to be set after
    // this call.
    EXPECT_STREQ(entry.szNewName, "");
    EXPECT_EQ(entry.nWidth, 9);
    EXPECT_EQ(entry.nHeight, 5);
}

TEST(PicFileMgrHold, EachManagerHoldsTheLibraryOnce)
{
    // The count is compared with its value at the start, so the test holds even if something else
    // in the process already uses the library.
    const uint32_t nBefore = ImageLibraryUserCount();
    {
        PicFileMgr first;
        PicFileMgr second;
        EXPECT_EQ(ImageLibraryUserCount(), nBefore + 2);
    }
    // Both managers are destroyed at the end of the inner block, and each gives back its own
    // reference.
    EXPECT_EQ(ImageLibraryUserCount(), nBefore);
}

} // namespace
