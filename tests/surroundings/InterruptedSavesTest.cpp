// Saves cut short from outside: a file size limit (ulimit -f) makes the
// write fail, and pelorin-batch reports that picture as failed instead of
// dying of SIGXFSZ; a process killed while it writes a picture leaves no
// temporary file where the file system has unnamed files. Either way an
// earlier picture at the output name stays whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "Surroundings.h"
#include "TestSupport.h"

namespace surroundings {
namespace {

// True when some open file of process pid lies in dir (an unnamed file
// shows there as "dir/#123 (deleted)").
bool HasFileOpenIn(pid_t pid, const std::string &dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    bool found = false;
    for (const std::string &name : support::ListDir(fds)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)).rfind(dir + "/", 0) == 0) found = true;
    }
    return found;
}

void SleepMs(int ms) {
    struct timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

class InterruptedSaves : public OnePictureTest {
protected:
    InterruptedSaves() : OnePictureTest(1600, 1200) {}
};

TEST_F(InterruptedSaves, AFileSizeLimitFailsThePictureAndTheRunGoesOn) {
    const std::string bin = InstallBatch(m_dir.Path());
    ASSERT_FALSE(bin.empty());
    const std::vector<std::string> args = {"--width", "1600", "--height", "1200", "--quality", "100",
                                           "--jobs", "1", "--output", m_out, m_source};
    const BatchRun earlier = RunBatch(bin, args);
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    const faults::Bytes kept = support::ReadBytes(m_target);
    constexpr rlim_t kLimit = 64 * 1024;
    ASSERT_GT(kept.size(), kLimit);
    // The signal's default (ending the process) as a shell would leave it:
    // the program itself must ignore it.
    const BatchRun run = RunBatch(bin, args, [] {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.status, 1) << "153: died of SIGXFSZ\n" << run.err;
    EXPECT_NE(run.err.find("failed (write: File too large): " + m_source + " -> " + m_target + "\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("0 pictures converted successfully."), std::string::npos) << run.err;
    EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{"beach_small.jpg"});
    EXPECT_EQ(support::ReadBytes(m_target), kept);
}

// A child converts a large picture and is killed with SIGKILL once its new
// file is open, at a different point of the write each time.
TEST_F(InterruptedSaves, AKilledSaveLeavesNoTemporaryFile) {
    const int probe = open(m_out.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files on this file system: a named temporary file may stay";
    close(probe);
    ASSERT_TRUE(ConvertPictureWith(&m_entry, false, BatchSettings(64, 48, m_out)));
    const faults::Bytes earlier = support::ReadBytes(m_target);
    AppSettingsRecord big = BatchSettings(3200, 2400, m_out);
    big.Quality = 100;
    int caught = 0;
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(ConvertPictureWith(&m_entry, false, big) ? 0 : 1);
        bool seen = false;
        for (int i = 0; i < 30000 && !seen; ++i) {
            seen = HasFileOpenIn(pid, m_out);
            if (!seen) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // done before it was seen
                SleepMs(1);
            }
        }
        if (seen) {
            SleepMs(trial * 4);
            kill(pid, SIGKILL);
            ++caught;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_EQ(support::ListDir(m_out), std::vector<std::string>{"beach_small.jpg"});
        // Either the earlier picture, or the new one whole when the kill
        // came after it was in place.
        const std::pair<int, int> size = PictureSize(m_target);
        EXPECT_TRUE(support::ReadBytes(m_target) == earlier || size == (std::pair<int, int>{3200, 2400}))
            << size.first << " x " << size.second;
    }
    EXPECT_GE(caught, 4) << "the saves ended before they could be killed";
}

}  // namespace
}  // namespace surroundings
