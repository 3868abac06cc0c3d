#include "FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SizeLimits.h"

namespace kit {

namespace {

// Largest file read whole: the biggest pixel buffer plus room for headers,
// palettes and run-length overhead.
constexpr uint64_t kMaxWholeFile = uint64_t(kMaxPixelBytes) + (uint64_t(64) << 20);

// The process's umask without changing it (umask() itself would, for a
// moment, for every thread).
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (FILE *pStatus = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, pStatus)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
                break;
            }
        }
        std::fclose(pStatus);
    }
    return mask;
}

}  // namespace

FILE *OpenRegularFile(const char *path) {
    if (!path || !*path)
        return nullptr;
    // Non-blocking, so a FIFO or device under a picture's name cannot hang
    // the open; it is refused by the check below.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *pFile = fdopen(fd, "rb");
    if (!pFile)
        close(fd);
    return pFile;
}

bool RegularFileSize(const char *path, uint64_t *pSize) {
    FILE *pFile = OpenRegularFile(path);
    if (!pFile)
        return false;
    struct stat st;
    const bool ok = fstat(fileno(pFile), &st) == 0 && st.st_size >= 0;
    std::fclose(pFile);
    if (ok)
        *pSize = static_cast<uint64_t>(st.st_size);
    return ok;
}

bool ReadWholeFile(const char *path, FileBuffer *pOut) {
    FILE *pFile = OpenRegularFile(path);
    if (!pFile)
        return false;
    struct stat st;
    bool ok = fstat(fileno(pFile), &st) == 0 && st.st_size >= 0 &&
              static_cast<uint64_t>(st.st_size) <= kMaxWholeFile;
    uint8_t *pData = nullptr;
    size_t got = 0;
    if (ok) {
        const size_t size = static_cast<size_t>(st.st_size);
        pData = static_cast<uint8_t *>(std::malloc(size ? size : 1));
        ok = pData != nullptr;
        if (ok) {
            got = std::fread(pData, 1, size, pFile);
            ok = !std::ferror(pFile);
        }
    }
    std::fclose(pFile);
    if (!ok) {
        std::free(pData);
        return false;
    }
    std::free(pOut->m_pData);
    pOut->m_pData = pData;
    pOut->m_Size = got;  // a file that shrank meanwhile: what was there
    return true;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_TempPath.empty()) {
        unlink(m_TempPath.c_str());
        m_TempPath.clear();
    }
}

bool AtomicFileWriter::Open(const char *target) {
    Discard();
    if (!target || !*target)
        return false;
    try {
        m_TargetPath = target;
        // Write through a symbolic link: the file it names is replaced and
        // the link stays.
        struct stat st;
        if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char *pReal = realpath(target, nullptr)) {
                m_TargetPath = pReal;
                std::free(pReal);
            }
        }
        const size_t slash = m_TargetPath.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string(".")
                                : slash == 0              ? std::string("/")
                                                          : m_TargetPath.substr(0, slash);
        const std::string base =
            slash == std::string::npos ? m_TargetPath : m_TargetPath.substr(slash + 1);
        if (base.empty())
            return false;
        // A file that could not be opened for writing is not replaced
        // either.
        if (access(m_TargetPath.c_str(), F_OK) == 0 && access(m_TargetPath.c_str(), W_OK) != 0)
            return false;
        // At most 200 bytes of the name: the temporary name adds 8, and a
        // target name may already use all 255 that a file system allows.
        std::string temp = dir + (dir == "/" ? "." : "/.") + base.substr(0, 200) + ".XXXXXX";
        const int fd = mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0)
            return false;
        m_TempPath = temp;
        if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
            close(fd);
            Discard();
            return false;
        }
        m_pFile = fdopen(fd, "w+b");  // TIFF may read back what it wrote
        if (!m_pFile) {
            close(fd);
            Discard();
            return false;
        }
    } catch (const std::bad_alloc &) {
        Discard();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!m_pFile)
        return false;
    const bool written = std::fflush(m_pFile) == 0 && !std::ferror(m_pFile);
    const bool closed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!written || !closed || rename(m_TempPath.c_str(), m_TargetPath.c_str()) != 0) {
        Discard();
        return false;
    }
    m_TempPath.clear();
    return true;
}

}  // namespace kit
