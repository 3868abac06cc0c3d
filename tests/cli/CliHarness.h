// CliHarness: runs the real pelorin-batch in a private folder (the pictures
// it converts come from TestPictures.h).
//
// Every test gets a fresh temporary folder holding a copy of the program and
// of the library in bin/ (under the name the binding loads), so that a pelorin.ini left in the build tree by
// another test never changes a default, and a test may put its own there.
#ifndef PELORIN_TESTS_CLIHARNESS_H
#define PELORIN_TESTS_CLIHARNESS_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ImageLibrary.h"
#include "TestPictures.h"
#include "TestSupport.h"

// The file and picture helpers every test here uses, by their plain names.
using support::FileExists;
using support::ListDir;
using support::ReadFile;
using support::ReadJpegSize;
using support::WriteFile;
using support::WriteJpeg;

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;  // standard output
    std::string err;  // standard error
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs bin/pelorin-batch with args, standard error a file (or, with
    // bTerminal, a pseudo-terminal), in the folder Dir().
    RunResult Run(const std::vector<std::string> &args, bool bTerminal = false);
    // Starts the program as Run does (standard error a file) and returns at
    // once; Wait collects it. ErrSoFar reads what it has written so far.
    pid_t Start(const std::vector<std::string> &args);
    RunResult Wait(pid_t pid);
    std::string ErrSoFar() const { return ReadFile(BinDir() + "/.stderr"); }
    // The file later runs read as standard input (/dev/null until set).
    void SetInput(const std::string &path) { m_input = path; }
    // The folder later runs start in (Dir() until set; "" goes back).
    void SetWorkDir(const std::string &dir) { m_workDir = dir; }
    const std::string &WorkDir() const { return m_workDir.empty() ? m_dir : m_workDir; }

    const std::string &Dir() const { return m_dir; }
    std::string BinDir() const { return m_dir + "/bin"; }
    // Dir() + "/" + name.
    std::string PathOf(const std::string &name) const { return m_dir + "/" + name; }
    // Makes the folder Dir()/name (and its parents) and returns its path.
    std::string MakeDir(const std::string &name) const;

    std::unique_ptr<support::TempDir> m_pTempDir;
    std::string m_dir;  // m_pTempDir's path
    std::string m_input = "/dev/null";
    std::string m_workDir;
};

#endif
