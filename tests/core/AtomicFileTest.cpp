// The atomic writer's named temporary files (where a file system has no
// unnamed files, forced here): their names say which process of which host
// writes them, and a later write into the folder takes away those whose
// writer has ended on this host, and nothing else.
#include "AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The named temporary file, not the unnamed one, for the test's length.
class NamedTemporaries : public ::testing::Test {
protected:
    NamedTemporaries() { AtomicFile::UseUnnamedFiles(false); }
    ~NamedTemporaries() override { AtomicFile::UseUnnamedFiles(true); }
    support::TempDir m_dir;
};

// A process id that no process has now: a child that has ended.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

// The temporary name prefix of this process with another process id (and
// host mark, when given) in its place.
std::string PrefixOf(const std::string &base, pid_t pid, const std::string &host = std::string())
{
    std::string prefix = AtomicFile::TempNamePrefix(base.c_str());
    const std::string self = "pelorin-" + std::to_string(getpid()) + "-";
    const size_t at = prefix.find(self);
    prefix.replace(at, self.size(), "pelorin-" + std::to_string(pid) + "-");
    if (!host.empty()) {
        const size_t hostAt = at + std::string("pelorin-" + std::to_string(pid) + "-").size();
        prefix.replace(hostAt, prefix.size() - 1 - hostAt, host);
    }
    return prefix;
}

// The prefix with a zero before its process id, as no writer spells it.
std::string WithZero(std::string prefix)
{
    return prefix.insert(prefix.find("pelorin-") + 8, "0");
}

TEST_F(NamedTemporaries, ANameSaysWhoseItIsAndEndedWritersFilesGoWhenTheFolderIsWrittenAgain)
{
    const pid_t gone = EndedProcess();
    const std::string stale = PrefixOf("photo_small.jpg", gone) + "AbC123";
    const std::string stale2 = PrefixOf("x.jpg", gone) + "zzzzzz";
    // What stays: a writer that runs (init always does), another host's,
    // names that only look alike, and what is no regular file.
    const std::vector<std::string> kept = {
        PrefixOf("photo_small.jpg", 1) + "AbC123",
        PrefixOf("photo_small.jpg", gone, "otherhost") + "AbC123",
        PrefixOf("photo_small.jpg", gone) + "AbC12",
        PrefixOf("photo_small.jpg", gone) + "AbC123.jpg",
        PrefixOf("photo_small.jpg", gone).substr(1) + "AbC123",
        "." + PrefixOf("", gone).substr(2) + "AbC123",  // no name before the mark
        WithZero(PrefixOf("photo_small.jpg", gone)) + "AbC123",
        ".photo_small.jpg.AbC123",
        "photo_small.jpg",
    };
    for (const std::string &name : kept)
        support::WriteFile(m_dir.File(name), "keep");
    support::WriteFile(m_dir.File(stale), "left by a killed writer");
    support::WriteFile(m_dir.File(stale2), "left by a killed writer");
    const std::string staleFolder = PrefixOf("folder", gone) + "AbC123";
    ASSERT_EQ(mkdir(m_dir.File(staleFolder).c_str(), 0755), 0);
    const std::string staleLink = PrefixOf("link", gone) + "AbC123";
    ASSERT_EQ(symlink(m_dir.File("photo_small.jpg").c_str(), m_dir.File(staleLink).c_str()), 0);

    AtomicFile file;
    ASSERT_TRUE(file.Open(m_dir.File("new.jpg").c_str())) << file.Error();
    EXPECT_FALSE(file.IsUnnamed());
    // The new file's own name, while it is written.
    const std::string mine = AtomicFile::TempNamePrefix("new.jpg");
    size_t nMine = 0;
    for (const std::string &name : support::ListDir(m_dir.Path()))
        nMine += name.size() == mine.size() + 6 && name.compare(0, mine.size(), mine) == 0;
    EXPECT_EQ(nMine, 1u);
    ASSERT_EQ(write(file.Fd(), "new", 3), 3);
    ASSERT_TRUE(file.Commit()) << file.Error();

    EXPECT_EQ(support::ReadFile(m_dir.File("new.jpg")), "new");
    EXPECT_FALSE(support::FileExists(m_dir.File(stale)));
    EXPECT_FALSE(support::FileExists(m_dir.File(stale2)));
    for (const std::string &name : kept)
        EXPECT_EQ(support::ReadFile(m_dir.File(name)), "keep") << name;
    struct stat info;
    EXPECT_EQ(lstat(m_dir.File(staleFolder).c_str(), &info), 0);
    EXPECT_EQ(lstat(m_dir.File(staleLink).c_str(), &info), 0);
    EXPECT_EQ(support::ListDir(m_dir.Path()).size(), kept.size() + 3);  // new.jpg, the folder, the link
}

// Every name the writer makes fits a file system's 255 bytes, however long
// the target's name.
TEST_F(NamedTemporaries, ATemporaryNameFitsForAnyTargetName)
{
    const std::string longest(255, 'n');
    EXPECT_LE(AtomicFile::TempNamePrefix(longest.c_str()).size() + 6, 255u);
    AtomicFile file;
    ASSERT_TRUE(file.Open(m_dir.File(longest).c_str())) << file.Error();
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(support::ListDir(m_dir.Path()), std::vector<std::string>{longest});
}

}  // namespace
