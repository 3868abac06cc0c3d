// A private temporary directory for one test, removed with everything in it.
#ifndef PELORIN_SCRATCHDIR_H
#define PELORIN_SCRATCHDIR_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SeedImages.h"

namespace faults {

// Owns one directory for the life of the object: the constructor creates it, and the destructor
// deletes the whole tree.
class ScratchDir {
public:
    ScratchDir() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-test-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the
        // pattern.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        // If this fails, m_path stays empty; ok() then returns false and the destructor has
        // nothing to remove.
        if (mkdtemp(buf.data())) m_path = buf.data();
    }
    ~ScratchDir() {
        if (m_path.empty()) return;
        // Make everything writable again first: a test may have locked parts.
        nftw(m_path.c_str(), [](const char *p, const struct stat *, int type, FTW *) {
            // Only directories matter here, since deleting an entry needs write permission on its
            // parent, not on the entry itself.
            if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
            return 0;
        }, 16, FTW_PHYS);
        // FTW_DEPTH visits contents before their directory, because remove() can delete only an
        // empty one. FTW_PHYS removes symbolic links themselves without walking into their
        // targets.
        nftw(m_path.c_str(), [](const char *p, const struct stat *, int, FTW *) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    // A copy would delete the same directory a second time, possibly while the other object still
    // uses it.
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; }
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline bool WriteBytes(const std::string &path, const Bytes &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also report a
    // failure to flush buffered data.
    return (std::fclose(f) == 0) && ok;
}

inline Bytes ReadBytes(const std::string &path) {
    Bytes bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace faults

#endif
