// What every test needs around its files: a private temporary folder that
// goes away with the test, and whole-file reads, writes and listings.
// Plain C++ and POSIX, no test framework and no Qt, so the unit tests, the
// fuzz targets and their replay programs can all link it (CMake target
// PelorinTestSupport; the picture writers are in TestPictures.h).
#ifndef PELORIN_TEST_SUPPORT_H
#define PELORIN_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

// Defined to 1 in a build with AddressSanitizer (gcc says so by
// __SANITIZE_ADDRESS__, clang by __has_feature), whose allocator keeps freed
// memory in quarantine: tests of resident memory have nothing to measure.
#if defined(__SANITIZE_ADDRESS__)
#define PELORIN_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELORIN_TEST_UNDER_ASAN 1
#endif
#endif

namespace support {

using Bytes = std::vector<uint8_t>;

// A fresh folder under $TMPDIR (or /tmp), made by mkdtemp; the destructor
// removes it with everything in it, folders a test made read-only included.
// The constructor throws std::runtime_error when no folder can be made.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return m_path; }
    // Path() + "/" + name
    std::string File(const std::string &name) const;

private:
    std::string m_path;
};

// Removes path and, when it is a folder, everything below it (making the
// folders writable first); symbolic links are removed, never followed.
void RemoveTree(const std::string &path);

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string &path);
Bytes ReadBytes(const std::string &path);

// Replaces the file at path with bytes; false when the file cannot be
// opened or not every byte reaches it (a full disk, a read-only folder).
bool WriteBytes(const std::string &path, const std::string &bytes);
bool WriteBytes(const std::string &path, const Bytes &bytes);

// The same for set-up steps that must not fail: throws std::runtime_error
// naming the path instead of returning false.
void WriteFile(const std::string &path, const std::string &bytes);
void WriteFile(const std::string &path, const Bytes &bytes);

// True when something (a file, a folder, a link to something) is at path.
bool FileExists(const std::string &path);

// The names in a folder other than "." and "..", sorted; empty when it
// cannot be read.
std::vector<std::string> ListDir(const std::string &dir);

// The names joined by single spaces, for comparing a listing in one line.
std::string Joined(const std::vector<std::string> &names);

}  // namespace support

#endif
