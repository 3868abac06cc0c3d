// What a conversion finds at its output name: a symbolic link is replaced
// itself and what it names stays untouched; a directory, device, FIFO or
// socket is not replaced and that picture fails; a replaced file keeps its
// mode and, under root, its owner; a new file gets 0666 less the umask.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "Surroundings.h"
#include "TestSupport.h"

namespace surroundings {
namespace {

// The kind of node at path, without following a link; 0 when there is none.
mode_t KindOf(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

mode_t ModeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool MakeSocket(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);  // the socket file stays
    return ok;
}

class ReplacedFiles : public OnePictureTest {
protected:
    ReplacedFiles() : OnePictureTest(400, 300) {}

    // Converts in a child, so a save that opened a FIFO and hung is ended by
    // the alarm (status 128 + SIGALRM) instead of stalling the suite.
    int ConvertInChild(ConvertStep want) {
        return InChild([&] {
            alarm(20);
            ConvertStep step = CONVERT_OK;
            const bool ok = ConvertPictureWith(&m_entry, false, BatchSettings(64, 48, m_out), &step);
            if (ok != (want == CONVERT_OK)) return 1;
            return step == want ? 0 : 2;
        });
    }
};

TEST_F(ReplacedFiles, ALinkAtTheOutputNameIsReplacedAndItsTargetKept) {
    const std::string outside = m_dir.File("private.jpg");
    const faults::Bytes secret = Picture(30, 20);
    ASSERT_TRUE(support::WriteBytes(outside, secret));
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    const std::string fifo = m_dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char *name;
        std::string to;
        mode_t kind;  // what the link's target must still be; 0: nothing
    } cases[] = {
        {"a file outside the output folder", outside, S_IFREG},
        {"a device node", "/dev/null", S_IFCHR},
        {"a FIFO", fifo, S_IFIFO},
        {"nothing (a dangling link)", m_dir.File("missing.jpg"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(m_target.c_str());
        ASSERT_EQ(symlink(c.to.c_str(), m_target.c_str()), 0);
        EXPECT_EQ(ConvertInChild(CONVERT_OK), 0) << "1: reported wrongly, 2: another step, 142: hung";
        EXPECT_EQ(KindOf(m_target), mode_t(S_IFREG));
        EXPECT_EQ(PictureSize(m_target), (std::pair<int, int>{64, 48}));
        EXPECT_EQ(KindOf(c.to), c.kind);
        EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{"beach_small.jpg"});
    }
    EXPECT_EQ(support::ReadBytes(outside), secret);
    EXPECT_EQ(ModeOf(outside), 0600u);
}

TEST_F(ReplacedFiles, AnOutputNameThatIsNoRegularFileFailsAndIsLeftAlone) {
    const struct {
        const char *name;
        std::function<bool(const std::string &)> make;
        mode_t kind;
    } cases[] = {
        {"directory", [](const std::string &p) { return mkdir(p.c_str(), 0755) == 0; }, S_IFDIR},
        {"FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0644) == 0; }, S_IFIFO},
        {"character device", [](const std::string &p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         S_IFCHR},
        {"socket", MakeSocket, S_IFSOCK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make(m_target)) {
            // Making a device node needs root (CAP_MKNOD).
            EXPECT_EQ(c.kind, mode_t(S_IFCHR)) << "cannot make the node";
            continue;
        }
        EXPECT_EQ(ConvertInChild(CONVERT_NOT_REGULAR), 0) << "1: reported wrongly, 2: another step, 142: hung";
        EXPECT_EQ(KindOf(m_target), c.kind);
        EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{"beach_small.jpg"});
        if (c.kind == S_IFDIR)
            rmdir(m_target.c_str());
        else
            unlink(m_target.c_str());
    }
}

// The library tells the caller why through errno, for its own callers too.
TEST_F(ReplacedFiles, TheLibrarySaysNotARegularFileThroughErrno) {
    ASSERT_EQ(mkfifo(m_target.c_str(), 0644), 0);
    ImageHandle image = ImageLibrary::CreateImageObject(8, 8, 24);
    ASSERT_NE(image, nullptr);
    errno = 0;
    EXPECT_EQ(ImageLibrary::SaveImageObject(image, m_target.c_str(), 80), 0);
    EXPECT_EQ(errno, EINVAL);
    // Another failure of the file gives its own reason.
    errno = 0;
    EXPECT_EQ(ImageLibrary::SaveImageObject(image, (m_dir.File("no/such/dir/x.jpg")).c_str(), 80), 0);
    EXPECT_EQ(errno, ENOENT);
    ImageLibrary::DestroyImageObject(image);
}

TEST_F(ReplacedFiles, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    const struct {
        const char *name;
        mode_t before;  // 0: no file there yet
        mode_t umaskValue;
        mode_t after;
    } cases[] = {
        {"private file", 0600, 022, 0600},
        {"group-readable file", 0640, 077, 0640},
        {"file for everyone", 0666, 022, 0666},
        {"new file, umask 022", 0, 022, 0644},
        {"new file, umask 027", 0, 027, 0640},
        {"new file, umask 0", 0, 0, 0666},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(m_target.c_str());
        if (c.before) {
            ASSERT_TRUE(support::WriteBytes(m_target, Picture(10, 10)));
            ASSERT_EQ(chmod(m_target.c_str(), c.before), 0);
        }
        const int status = InChild([&] {
            umask(c.umaskValue);
            return ConvertPictureWith(&m_entry, false, BatchSettings(64, 48, m_out)) ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ModeOf(m_target), c.after);
        EXPECT_EQ(PictureSize(m_target), (std::pair<int, int>{64, 48}));
    }
}

// Only root can give a file away, so only root can keep a replaced file's
// owner when it is not root's own.
TEST_F(ReplacedFiles, AReplacedFileKeepsItsOwnerAndGroupUnderRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_TRUE(support::WriteBytes(m_target, Picture(10, 10)));
    ASSERT_EQ(chown(m_target.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(m_target.c_str(), 0640), 0);
    ASSERT_TRUE(ConvertPictureWith(&m_entry, false, BatchSettings(64, 48, m_out)));
    struct stat st;
    ASSERT_EQ(stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(PictureSize(m_target), (std::pair<int, int>{64, 48}));
}

// Without /proc an unnamed file cannot be linked into place: the save uses
// a named temporary file instead, with the same results. /proc is hidden
// under an empty tmpfs in a private mount namespace of a child.
TEST_F(ReplacedFiles, WithoutUnnamedFilesANamedTemporaryFileDoesTheSame) {
    ASSERT_TRUE(support::WriteBytes(m_target, Picture(10, 10)));
    ASSERT_EQ(chmod(m_target.c_str(), 0600), 0);
    const int status = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0)
            return 77;
        if (access("/proc/self/fd", F_OK) == 0) return 10;
        if (!ConvertPictureWith(&m_entry, false, BatchSettings(64, 48, m_out))) return 11;
        // A later save that fails leaves no temporary file either.
        AppSettingsRecord s = BatchSettings(64, 48, m_out);
        std::snprintf(s.AppendText, sizeof s.AppendText, "%s", "_dir");
        if (mkdir((m_out + "/beach_dir.jpg").c_str(), 0755) != 0) return 12;
        ConvertStep step = CONVERT_OK;
        if (ConvertPictureWith(&m_entry, false, s, &step) || step != CONVERT_NOT_REGULAR) return 13;
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0) << "10: /proc still there, 11: save failed, 12: setup, 13: wrong failure";
    EXPECT_EQ(support::ListDir(m_out), (std::vector<std::string>{"beach_dir.jpg", "beach_small.jpg"}));
    EXPECT_EQ(ModeOf(m_target), 0600u);
    EXPECT_EQ(PictureSize(m_target), (std::pair<int, int>{64, 48}));
}

}  // namespace
}  // namespace surroundings
