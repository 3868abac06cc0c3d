/*
 * Gives each test its own folder with a private copy of the program and its image library, and
 * runs that copy as a child process whose exit status, signal and output come back as a RunResult.
 * Run is Start followed by Wait, except with a terminal, where standard error is read from a
 * pseudo-terminal to its end before the child is collected. Runs share .stdout and .stderr in
 * bin/, so one must be collected before the next starts.
 */
#include "CliHarness.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

void CopyFile(const std::string &from, const std::string &to)
{
    // Only the contents are carried over, so the mode is set below: posix_spawn needs the execute
    // bit on the program. A failed ASSERT leaves this function, not SetUp.
    WriteFile(to, ReadFile(from));
    ASSERT_EQ(chmod(to.c_str(), 0755), 0) << to;
}

} // namespace

void CliTest::SetUp()
{
    m_pTempDir = std::make_unique<support::TempDir>();
    // MakeDir and BinDir build on m_dir, so it is set before either is used.
    m_dir = m_pTempDir->Path();
    MakeDir("bin");
    CopyFile(PELORIN_BATCH_EXE, BinDir() + "/pelorin-batch");
    CopyFile(RASTREL_LIBRARY, BinDir() + "/" + ImageLibraryFileName());
}

void CliTest::TearDown()
{
    m_pTempDir.reset();
}

std::string CliTest::MakeDir(const std::string &name) const
{
    std::string path = m_dir;
    size_t start = 0;
    // For "a/b" the first pass makes /a and sets start to 2, the second makes /b and sets start to
    // 4, past the size of 3. The result of mkdir is ignored, so a folder already there is no
    // error.
    while (start <= name.size()) {
        const size_t slash = std::min(name.find('/', start), name.size());
        path += "/" + name.substr(start, slash - start);
        mkdir(path.c_str(), 0755);
        start = slash + 1;
    }
    return path;
}

namespace {

// A pid of -1 means nothing was started; whoever gets a master that is not -1 has to close it.
struct Spawned {
    pid_t pid = -1;
    int master = -1;  // the terminal's other side, with bTerminal
};

Spawned SpawnProgram(const std::string &exe, const std::string &dir, const std::vector<std::string> &args,
                     const std::string &inFile, const std::string &outFile, const std::string &errFile, bool bTerminal)
{
    Spawned spawned;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(exe.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int slave = -1;
    if (bTerminal && openpty(&spawned.master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return spawned;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (bTerminal) {
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        posix_spawn_file_actions_addclose(&actions, spawned.master);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // File actions run in the order they were added, so the files above are opened before the
    // folder changes.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const int rc = posix_spawn(&spawned.pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must let go of its slave end, or DrainTerminal would never see the terminal close
    // and would block after the child ended.
    if (slave >= 0)
        close(slave);
    if (rc != 0) {
        ADD_FAILURE() << "posix_spawn failed: " << rc;
        spawned.pid = -1;
    }
    return spawned;
}

// Reads the terminal until the child's side closes (EIO), so that the child
// never blocks on a full terminal buffer.
std::string DrainTerminal(int master)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof(buffer));
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return text;
}

} // namespace

RunResult CliTest::Run(const std::vector<std::string> &args, bool bTerminal)
{
    if (!bTerminal)
        return Wait(Start(args));
    RunResult result;
    const Spawned spawned = SpawnProgram(BinDir() + "/pelorin-batch", WorkDir(), args, m_input,
                                         BinDir() + "/.stdout", std::string(), true);
    if (spawned.pid >= 0)
        result.err = DrainTerminal(spawned.master);
    if (spawned.master >= 0)
        close(spawned.master);
    // With a terminal no .stderr is written, so err keeps the drained text and only the other
    // fields are taken over. After a failed start Wait returns the defaults, status -1.
    const RunResult waited = Wait(spawned.pid);
    result.status = waited.status;
    result.signal = waited.signal;
    result.out = waited.out;
    return result;
}

pid_t CliTest::Start(const std::vector<std::string> &args)
{
    return SpawnProgram(BinDir() + "/pelorin-batch", WorkDir(), args, m_input, BinDir() + "/.stdout",
                        BinDir() + "/.stderr", false)
        .pid;
}

RunResult CliTest::Wait(pid_t pid)
{
    RunResult result;
    if (pid < 0)
        return result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = ReadFile(BinDir() + "/.stdout");
    result.err = ReadFile(BinDir() + "/.stderr");
    // Removed once read, so that a later run cannot be credited with this one's output.
    unlink((BinDir() + "/.stdout").c_str());
    unlink((BinDir() + "/.stderr").c_str());
    return result;
}
