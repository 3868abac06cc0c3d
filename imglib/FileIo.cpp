#include "FileIo.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SizeLimits.h"

namespace kit {

namespace {

// Largest file read whole: the biggest pixel buffer plus room for headers,
// palettes and run-length overhead.
constexpr uint64_t kMaxWholeFile = uint64_t(kMaxPixelBytes) + (uint64_t(64) << 20);

// The last failed save's reason, one per thread. A pthread key, not
// thread_local: the program loads and unloads the library with dlopen and
// dlclose, and LeakSanitizer's scan at exit crashes on the thread-local
// blocks of a library already unloaded.
class SaveErrorSlot {
public:
    SaveErrorSlot() : m_bReady(pthread_key_create(&m_key, nullptr) == 0) {}
    ~SaveErrorSlot() {
        if (m_bReady)
            pthread_key_delete(m_key);
    }
    SaveErrorSlot(const SaveErrorSlot &) = delete;
    SaveErrorSlot &operator=(const SaveErrorSlot &) = delete;

    int Get() const {
        return m_bReady ? static_cast<int>(reinterpret_cast<intptr_t>(pthread_getspecific(m_key))) : 0;
    }
    void Set(int error) {
        if (m_bReady)
            pthread_setspecific(m_key, reinterpret_cast<void *>(static_cast<intptr_t>(error)));
    }

private:
    pthread_key_t m_key{};
    bool m_bReady = false;
};

SaveErrorSlot g_lastSaveError;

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

SaveTarget PathTarget(const char *path) { return SaveTarget{AT_FDCWD, path}; }

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_file.Discard();
}

bool AtomicFileWriter::Fail() {
    const int error = m_file.Error();
    Discard();
    g_lastSaveError.Set(error ? error : EIO);
    return false;
}

bool AtomicFileWriter::Open(const SaveTarget &target) {
    Discard();
    if (!m_file.OpenAt(target.dirFd, target.name, AtomicFile::kReplaceLink))
        return Fail();
    // The stream has a descriptor of its own, so closing it leaves the
    // file open for Commit. "w+b": TIFF may read back what it wrote.
    const int fd = fcntl(m_file.Fd(), F_DUPFD_CLOEXEC, 0);
    m_pFile = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (!m_pFile) {
        if (fd >= 0)
            close(fd);
        return Fail();
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!m_pFile)
        return false;
    errno = 0;
    const bool flushed = std::fflush(m_pFile) == 0;
    const int flushError = errno;
    const bool written = flushed && !std::ferror(m_pFile);
    const bool closed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!written || !closed) {
        Discard();
        // A failed flush says why (ENOSPC, EFBIG); an earlier failed write
        // left only the stream's error flag.
        g_lastSaveError.Set((!flushed && flushError && flushError != EINVAL) ? flushError : EIO);
        return false;
    }
    return m_file.Commit() || Fail();
}

int LastSaveError() { return g_lastSaveError.Get(); }

SaveErrorReport::SaveErrorReport() { g_lastSaveError.Set(0); }

SaveErrorReport::~SaveErrorReport() {
    if (!m_bFailed)
        return;
    if (const int error = g_lastSaveError.Get())
        errno = error;
    else if (errno == kNotRegularFile)
        errno = EIO;  // left by something else; the value is kept for that one reason
}

}  // namespace kit
