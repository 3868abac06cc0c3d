/*
 * Builds the scratch setting for conversion tests and runs the batch program in it as a separate
 * process. InstallBatch has to come first, since RunBatch executes the copy in the folder it
 * returns. RunBatch forks, redirects the child's streams, execs without a shell, then turns the
 * wait status and a temporary error file into a BatchRun. The fixture prepares one source picture
 * and an empty output folder under its own temporary directory.
 */
#include "Surroundings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ImageLibrary.h"
#include "TestSupport.h"

namespace surroundings {
namespace {

bool CopyFile(const std::string &from, const std::string &to) {
    const faults::Bytes bytes = support::ReadBytes(from);
    if (bytes.empty() || !support::WriteBytes(to, bytes)) return false;
    // RunBatch passes the copy to execv, which needs the execute bit.
    return chmod(to.c_str(), 0755) == 0;
}

}  // namespace

bool CanCreateIn(const std::string &dir) {
    const std::string probe = dir + "/.probe";
    // With O_EXCL a leftover .probe also gives false, so the probe is removed after each success.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

faults::Bytes Picture(int width, int height) { return faults::MakeJpeg(width, height, 3, false); }

std::pair<int, int> PictureSize(const std::string &path) {
    int32_t size[2] = {0, 0};
    if (ImageLibrary::GetImageSize(path.c_str(), size) != 1) return {0, 0};
    return {size[0], size[1]};
}

AppSettingsRecord BatchSettings(int width, int height, const std::string &outputDir) {
    AppSettingsRecord s;
    ResetSettings(&s);
    s.Width = width;
    s.Height = height;
    s.Quality = 90;
    std::snprintf(s.OutputPath, sizeof s.OutputPath, "%s", outputDir.c_str());
    return s;
}

std::string InstallBatch(const std::string &dir) {
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    if (!CopyFile(PELORIN_BATCH_EXE, bin + "/pelorin-batch") || !CopyFile(RASTREL_LIBRARY, bin + "/" + ImageLibraryFileName()))
        return {};
    return bin;
}

BatchRun RunBatch(const std::string &binDir, const std::vector<std::string> &args, const std::function<void()> &prepare) {
    BatchRun run;
    const std::string errPath = binDir + "/.stderr";
    std::vector<std::string> argv{binDir + "/pelorin-batch"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    // These pointers refer into argv's strings, so argv must not change until the exec.
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        // Opened before prepare runs, so limits or dropped rights set there cannot stop the
        // capture.
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        if (err < 0 || null < 0) _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        // The scratch folder is the working folder: whatever a stray shell
        // would create lands where the test looks.
        if (chdir((binDir + "/..").c_str()) != 0) _exit(127);
        if (prepare) prepare();
        execv(cargv[0], cargv.data());
        // Reached only when execv fails; _exit keeps the child from running the test process's
        // exit handlers.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) gives 137; 127 can also mean the child's setup or exec failed.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const faults::Bytes err = support::ReadBytes(errPath);
    run.err.assign(err.begin(), err.end());
    unlink(errPath.c_str());
    return run;
}

void OnePictureTest::SetUp() {
    ASSERT_TRUE(LoadImageLibrary());
    m_source = m_dir.File("beach.jpg");
    ASSERT_TRUE(support::WriteBytes(m_source, Picture(m_width, m_height)));
    std::snprintf(m_entry.szFileName, sizeof m_entry.szFileName, "%s", m_source.c_str());
    m_out = m_dir.File("out");
    ASSERT_EQ(mkdir(m_out.c_str(), 0755), 0);
    m_target = m_out + "/beach_small.jpg";
}

void OnePictureTest::TearDown() {
    FreeImageLibrary();
}

}  // namespace surroundings
