// Small helpers for the core tests: a temporary directory removed with the
// test, and whole-file reads and writes.
#ifndef PELORIN_CORE_TEST_SUPPORT_H
#define PELORIN_CORE_TEST_SUPPORT_H

#include <string>

class TempDir
{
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

void WriteFile(const std::string &path, const std::string &content);
// The file's bytes; "" when it cannot be read.
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);
// Names in the directory other than "." and "..", sorted.
std::string ListDir(const std::string &path);

#endif
