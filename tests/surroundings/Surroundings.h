// Helpers for the tests of faulty surroundings: directories that refuse
// writes even to root, a full disk, work done in a child process, and
// pelorin-batch run without a shell.
#ifndef PELORIN_TESTS_SURROUNDINGS_H
#define PELORIN_TESTS_SURROUNDINGS_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppSettings.h"
#include "PictureEntry.h"
#include "Privileges.h"
#include "SeedImages.h"
#include "TestSupport.h"

namespace surroundings {

// Root's permission overrides dropped, and work in a child process
// (Privileges.h of the test support).
using support::DropOverrides;
using support::InChild;

// True when a file can be created in dir right now (after the caller made
// it read-only, this must be false for the test to mean anything).
bool CanCreateIn(const std::string &dir);

// A busy colour picture of width x height as JPEG (its file is a few
// kilobytes even when small).
faults::Bytes Picture(int width, int height);

// The JPEG's width and height through the library; 0 x 0 when it does not
// load.
std::pair<int, int> PictureSize(const std::string &path);

// Settings for a batch conversion to width x height into outputDir ("" for
// next to the source).
AppSettingsRecord BatchSettings(int width, int height, const std::string &outputDir);

struct BatchRun {
    int status = -1;  // exit status; 128 + signal when killed
    std::string err;  // standard error
};

// Runs a private copy of pelorin-batch (in binDir, with libRastrel.so.1 beside
// it, so no settings file of the build tree applies) with args, no shell
// involved, in binDir's parent folder; in the child, before the exec,
// prepare runs (may be empty).
BatchRun RunBatch(const std::string &binDir, const std::vector<std::string> &args,
             const std::function<void()> &prepare = nullptr);

// Copies pelorin-batch and libRastrel.so.1 into dir/bin; returns that folder.
std::string InstallBatch(const std::string &dir);

// A test around one conversion: the library loaded, a busy width x height
// JPEG at m_source (dir/beach.jpg) named by m_entry, and an empty output
// folder m_out (dir/out) where m_target (beach_small.jpg) is to go.
class OnePictureTest : public ::testing::Test {
protected:
    OnePictureTest(int width, int height) : m_width(width), m_height(height) {}
    void SetUp() override;
    void TearDown() override;

    support::TempDir m_dir;
    std::string m_source, m_out, m_target;
    PictureEntry m_entry;

private:
    int m_width = 0, m_height = 0;
};

}  // namespace surroundings

#endif
