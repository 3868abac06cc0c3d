#include "FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ExportGuard.h"
#include "LastError.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// Largest file read whole: the biggest pixel buffer plus room for headers,
// palettes and run-length overhead.
constexpr uint64_t kMaxWholeFile = uint64_t(kMaxPixelBytes) + (uint64_t(64) << 20);

// The new file's stream: stdio over the writer's descriptor, through
// functions of ours so that a failed write notes its errno at once. Once
// the codec that called fwrite has seen the failure and given up, errno
// says nothing any more.
ssize_t StreamRead(void *pCookie, char *pBuffer, size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(pCookie));
    ssize_t got;
    do
        got = read(fd, pBuffer, size);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        NoteSystemError(errno, RASTREL_ERR_READ);
    return got;
}

// All of it or 0, as stdio wants a cookie's writer to answer.
ssize_t StreamWrite(void *pCookie, const char *pBuffer, size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(pCookie));
    size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, pBuffer + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            NoteSystemError(put < 0 ? errno : EIO, RASTREL_ERR_WRITE);
            return 0;
        }
        done += size_t(put);
    }
    return ssize_t(size);
}

int StreamSeek(void *pCookie, off64_t *pOffset, int whence) {
    const off64_t at = lseek64(static_cast<int>(reinterpret_cast<intptr_t>(pCookie)), *pOffset, whence);
    if (at < 0)
        return -1;
    *pOffset = at;
    return 0;
}

int StreamClose(void *pCookie) { return close(static_cast<int>(reinterpret_cast<intptr_t>(pCookie))); }

}  // namespace

FILE *OpenRegularFile(const char *path) {
    if (!path || !*path) {
        NoteSystemError(ENOENT, RASTREL_ERR_NOT_FOUND);
        return nullptr;
    }
    // Non-blocking, so a FIFO or device under a picture's name cannot hang
    // the open; it is refused by the check below.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        NoteSystemError(errno, RASTREL_ERR_READ);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        NoteSystemError(errno, RASTREL_ERR_READ);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        NoteNotRegularFile(st.st_mode, kNotRegularFile);
        close(fd);
        return nullptr;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        NoteSystemError(errno, RASTREL_ERR_READ);
        close(fd);
        return nullptr;
    }
    FILE *pFile = fdopen(fd, "rb");
    if (!pFile) {
        NoteSystemError(errno, RASTREL_ERR_READ);
        close(fd);
    }
    return pFile;
}

bool RegularFileSize(const char *path, uint64_t *pSize) {
    FILE *pFile = OpenRegularFile(path);
    if (!pFile)
        return false;
    struct stat st;
    const bool ok = fstat(fileno(pFile), &st) == 0 && st.st_size >= 0;
    if (!ok)
        NoteSystemError(errno, RASTREL_ERR_READ);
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
    bool ok = fstat(fileno(pFile), &st) == 0 && st.st_size >= 0;
    if (!ok) {
        NoteSystemError(errno, RASTREL_ERR_READ);
    } else if (static_cast<uint64_t>(st.st_size) > kMaxWholeFile) {
        NoteErrorF(RASTREL_ERR_TOO_LARGE, "file of %llu bytes is past the %llu MiB the library reads",
                   static_cast<unsigned long long>(st.st_size),
                   static_cast<unsigned long long>(kMaxWholeFile >> 20));
        ok = false;
    }
    uint8_t *pData = nullptr;
    size_t got = 0;
    if (ok) {
        const size_t size = static_cast<size_t>(st.st_size);
        pData = static_cast<uint8_t *>(std::malloc(size ? size : 1));
        ok = pData != nullptr;
        if (!ok) {
            NoteOutOfMemory();
        } else {
            errno = 0;
            got = std::fread(pData, 1, size, pFile);
            ok = !std::ferror(pFile);
            if (!ok)
                NoteSystemError(errno ? errno : EIO, RASTREL_ERR_READ);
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

bool BareNameTarget(int dirFd, const char *name, SaveTarget *pOut) {
    // A bare name: nothing below the folder is looked up by a path.
    if (!name || name[0] == '\0')
        return BadArgument("name is NULL or empty");
    if (std::strchr(name, '/'))
        return BadArgument("name holds a \"/\"");
    if (dirFd < 0 && dirFd != AT_FDCWD)
        return BadArgument("dirfd is no descriptor");
    *pOut = SaveTarget{dirFd, name};
    return true;
}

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
    if (error == kNotRegularFile) {
        // A link at the name is replaced itself: what lies at the name is
        // what was refused.
        struct stat st;
        NoteNotRegularFile(
            fstatat(m_targetDir, m_targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0,
            kNotRegularFile);
    } else {
        NoteSystemError(error ? error : EIO, RASTREL_ERR_WRITE);
    }
    return false;
}

bool AtomicFileWriter::Open(const SaveTarget &target) {
    Discard();
    m_targetDir = target.dirFd;
    m_targetName = target.name ? target.name : "";
    if (!m_file.OpenAt(target.dirFd, target.name, AtomicFile::kReplaceLink))
        return Fail();
    // The stream has a descriptor of its own, so closing it leaves the
    // file open for Commit. "w+": TIFF may read back what it wrote.
    const int fd = fcntl(m_file.Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        NoteSystemError(errno, RASTREL_ERR_WRITE);
        Discard();
        return false;
    }
    const cookie_io_functions_t functions = {StreamRead, StreamWrite, StreamSeek, StreamClose};
    m_pFile = fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "w+", functions);
    if (!m_pFile) {
        NoteSystemError(errno ? errno : ENOMEM, RASTREL_ERR_WRITE);
        close(fd);
        Discard();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!m_pFile)
        return false;
    const bool flushed = std::fflush(m_pFile) == 0;
    const bool written = flushed && !std::ferror(m_pFile);
    const bool closed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!written || !closed) {
        Discard();
        // A failed write noted its errno already; this is for a stream that
        // failed otherwise.
        NoteSystemError(EIO, RASTREL_ERR_WRITE);
        return false;
    }
    return m_file.Commit() || Fail();
}

SaveErrorReport::~SaveErrorReport() {
    if (!m_bFailed)
        return;
    if (const int error = LastSystemError())
        errno = error;
    else if (errno == kNotRegularFile)
        errno = EIO;  // left by something else; the value is kept for that one reason
}

}  // namespace kit
