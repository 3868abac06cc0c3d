/*
 * Gives the core tests a scratch directory and whole-file helpers built on POSIX calls. The
 * constructor creates the directory and keeps its path, File() builds names inside it, and the
 * destructor deletes the whole tree. Setup and write errors throw, while removal ignores its
 * errors so that the destructor does not throw over them.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

void RemoveTree(const std::string &path)
{
    struct stat st;
    // lstat rather than stat, so a symbolic link is unlinked itself and the tree it points to is
    // left alone.
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // A directory that a test made unreadable or read-only must be opened up first, or its
        // entries could be neither listed nor removed.
        chmod(path.c_str(), 0700);
        if (DIR *pDir = opendir(path.c_str())) {
            while (const dirent *pItem = readdir(pDir)) {
                const std::string name = pItem->d_name;
                if (name != "." && name != "..")
                    RemoveTree(path + "/" + name);
            }
            closedir(pDir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

} // namespace

TempDir::TempDir()
{
    const char *pszBase = std::getenv("TMPDIR");
    std::string pattern = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/pelorin-core-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the six X characters in place, so it needs a writable, terminated buffer.
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

std::string TempDir::File(const std::string &name) const
{
    return m_path + "/" + name;
}

void WriteFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ListDir(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *pDir = opendir(path.c_str())) {
        while (const dirent *pItem = readdir(pDir)) {
            const std::string name = pItem->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(pDir);
    }
    // readdir promises no order; sorting lets tests compare against a fixed string.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string &name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}
