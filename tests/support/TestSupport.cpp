/*
 * Backs the tests' file handling with plain POSIX and stdio calls. A temporary folder's path is
 * fixed at construction, and its destructor hands that path to the recursive removal, which walks
 * the tree through the same sorted listing the tests use. Both kinds of write end in one raw
 * writer whose false result the throwing variants turn into an exception. Removal ignores the
 * results of its system calls, so a leftover entry raises no error.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace support {

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and pattern
    // then holds the real folder name.
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    RemoveTree(m_path);
}

std::string TempDir::File(const std::string &name) const {
    return m_path + "/" + name;
}

void RemoveTree(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    // lstat describes a link itself, so a link to a folder is unlinked here and its target is
    // never entered.
    if (!S_ISDIR(st.st_mode)) {
        unlink(path.c_str());
        return;
    }
    // A test may have locked the folder to see a write refused.
    chmod(path.c_str(), 0700);
    // ListDir has closed the folder before the first removal, so deleting cannot disturb the
    // listing and deep trees hold no descriptors open.
    for (const std::string &name : ListDir(path))
        RemoveTree(path + "/" + name);
    rmdir(path.c_str());
}

Bytes ReadBytes(const std::string &path) {
    Bytes bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

std::string ReadFile(const std::string &path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

namespace {

bool WriteRaw(const std::string &path, const void *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose comes first so the file is closed even after a short write; it also flushes, which
    // may be where a full disk first shows.
    return std::fclose(f) == 0 && written;
}

}  // namespace

bool WriteBytes(const std::string &path, const std::string &bytes) {
    return WriteRaw(path, bytes.data(), bytes.size());
}

bool WriteBytes(const std::string &path, const Bytes &bytes) {
    return WriteRaw(path, bytes.data(), bytes.size());
}

void WriteFile(const std::string &path, const std::string &bytes) {
    if (!WriteBytes(path, bytes))
        throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string &path, const Bytes &bytes) {
    if (!WriteBytes(path, bytes))
        throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (const dirent *pItem = readdir(pDir)) {
            const std::string name = pItem->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(pDir);
    }
    // readdir promises no order; sorting by byte value lets tests compare whole listings.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::string> &names) {
    std::string joined;
    for (const std::string &name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

}  // namespace support
