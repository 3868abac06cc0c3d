// A conversion whose output directory is missing, read-only or full, or
// whose source went away after it was listed, fails, and loses nothing: a
// good picture already at the output name stays as it was, and no partly
// written file or temporary file is left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "PicFileMgr.h"
#include "Surroundings.h"
#include "TestSupport.h"

namespace surroundings {
namespace {

class OutputFaults : public OnePictureTest {
protected:
    OutputFaults() : OnePictureTest(400, 300) {}
    void SetUp() override {
        OnePictureTest::SetUp();
        m_entry.nWidth = 400;
        m_entry.nHeight = 300;
    }

    // A good picture already at the output name, as an earlier run left it.
    faults::Bytes PutEarlierResult() {
        AppSettingsRecord s = BatchSettings(64, 48, m_out);
        EXPECT_TRUE(ConvertPictureWith(&m_entry, false, s));
        return support::ReadBytes(m_out + "/beach_small.jpg");
    }

    // The conversion that must fail: a bigger picture than the earlier one.
    bool ConvertBig(ConvertStep *pStep) {
        AppSettingsRecord s = BatchSettings(400, 300, m_out);
        s.Quality = 100;
        return ConvertPictureWith(&m_entry, false, s, pStep);
    }
};

TEST_F(OutputFaults, MissingDirectoryFailsAndCreatesNothing) {
    AppSettingsRecord s = BatchSettings(64, 48, m_dir.File("no/such/dir"));
    ConvertStep step = CONVERT_OK;
    EXPECT_FALSE(ConvertPictureWith(&m_entry, false, s, &step));
    EXPECT_EQ(step, CONVERT_WRITE);
    EXPECT_EQ(support::ListDir(m_dir.Path()), (std::vector<std::string>{"beach.jpg", "out"}));
}

// Read-only for every user, root included: the child gives up the
// capabilities that let root write anywhere.
TEST_F(OutputFaults, ReadOnlyDirectoryFailsAndKeepsTheEarlierPicture) {
    const faults::Bytes earlier = PutEarlierResult();
    ASSERT_FALSE(earlier.empty());
    ASSERT_EQ(chmod(m_out.c_str(), 0555), 0);
    const int status = InChild([this] {
        DropOverrides();
        if (CanCreateIn(m_out)) return 10;
        ConvertStep step = CONVERT_OK;
        if (ConvertBig(&step)) return 11;
        return step == CONVERT_WRITE ? 0 : 12;
    });
    chmod(m_out.c_str(), 0755);
    EXPECT_EQ(status, 0) << "10: the directory cannot be made read-only here, 11: reported as written, "
                            "12: failed at another step";
    EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{"beach_small.jpg"});
    EXPECT_EQ(support::ReadBytes(m_out + "/beach_small.jpg"), earlier);
}

// The file system's size limit replaces a full disk where no small
// file system can be mounted: writes past 4 KiB fail with EFBIG, SIGXFSZ
// ignored so the process lives to see the error.
TEST_F(OutputFaults, FullDiskByFileSizeLimitFailsAndKeepsTheEarlierPicture) {
    const faults::Bytes earlier = PutEarlierResult();
    ASSERT_FALSE(earlier.empty());
    const int status = InChild([this] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        ConvertStep step = CONVERT_OK;
        if (ConvertBig(&step)) return 11;
        return step == CONVERT_WRITE ? 0 : 12;
    });
    EXPECT_EQ(status, 0) << "10: no limit, 11: reported as written, 12: failed at another step";
    EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{"beach_small.jpg"});
    EXPECT_EQ(support::ReadBytes(m_out + "/beach_small.jpg"), earlier);
}

// A real full file system: a 64 KiB tmpfs over the output directory, in a
// private mount namespace of a child, where the machine allows mounting.
TEST_F(OutputFaults, FullTmpfsFailsAndKeepsTheEarlierPicture) {
    const faults::Bytes earlier = PutEarlierResult();
    ASSERT_FALSE(earlier.empty());
    const int status = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", m_out.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return 77;
        // The earlier result, then filler up to a few KiB short of full.
        if (!support::WriteBytes(m_out + "/beach_small.jpg", earlier)) return 10;
        faults::Bytes filler(64 * 1024 - earlier.size() - 8 * 1024, 'f');
        while (!filler.empty() && !support::WriteBytes(m_out + "/filler", filler)) filler.resize(filler.size() / 2);
        ConvertStep step = CONVERT_OK;
        if (ConvertBig(&step)) return 11;
        if (step != CONVERT_WRITE) return 12;
        const std::vector<std::string> names = support::ListDir(m_out);
        if (names != std::vector<std::string>{"beach_small.jpg", "filler"}) return 13;
        return support::ReadBytes(m_out + "/beach_small.jpg") == earlier ? 0 : 14;
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace or tmpfs here; the file size limit test covers a full disk";
    EXPECT_EQ(status, 0) << "11: reported as written, 12: failed at another step, 13: files left behind, "
                            "14: the earlier picture changed";
}

TEST_F(OutputFaults, SourceDeletedAfterListingFailsAndWritesNothing) {
    PicFileMgr list;
    ASSERT_TRUE(list.AddFile(m_source.c_str()));
    PictureEntry *pEntry = list.GetAt(0);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->nWidth, 400);
    ASSERT_EQ(unlink(m_source.c_str()), 0);
    AppSettingsRecord s = BatchSettings(64, 48, m_out);
    ConvertStep step = CONVERT_OK;
    EXPECT_FALSE(ConvertPictureWith(pEntry, false, s, &step));
    EXPECT_EQ(step, CONVERT_LOAD);
    EXPECT_TRUE(support::ListDir(m_out).empty());
}

TEST_F(OutputFaults, BatchIntoReadOnlyDirectoryReportsFailureAndWritesNothing) {
    const std::string bin = InstallBatch(m_dir.Path());
    ASSERT_FALSE(bin.empty());
    ASSERT_EQ(chmod(m_out.c_str(), 0555), 0);
    const BatchRun run = RunBatch(bin, {"--width", "64", "--height", "48", "--output", m_out, m_source},
                             DropOverrides);
    chmod(m_out.c_str(), 0755);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(support::ListDir(m_out).empty());
}

}  // namespace
}  // namespace surroundings
