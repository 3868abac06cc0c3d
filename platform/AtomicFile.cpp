#include "AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

// At most this much of the target's name goes into the temporary name,
// which adds 8 bytes: a target name may already use all 255 bytes a file
// system allows.
constexpr size_t kTempNameStem = 200;

// A system EINVAL would read as kNotRegularFile; no step of a save gives it
// for a reason the caller could act on, so it is reported as an I/O error.
int SystemError(int nError)
{
    return nError == EINVAL ? EIO : nError;
}

// The magic link to an open file, through which an unnamed file is linked.
std::string ProcLink(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

void SyncFolder(const std::string &dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file is in place by now; a folder that cannot be synced (some file
    // systems refuse) changes nothing about that.
    fsync(fd);
    close(fd);
}

} // namespace

bool AtomicFile::FindTarget(const char *pszName, LinkRule nRule, Target *pTarget, int *pnError)
{
    *pTarget = Target();
    *pnError = 0;
    if (!pszName || pszName[0] == '\0') {
        *pnError = ENOENT;
        return false;
    }
    try {
        pTarget->path = pszName;
        struct stat st;
        if (lstat(pszName, &st) != 0) {
            if (errno == ENOENT)
                return true;  // a new file (a missing folder fails at creation)
            *pnError = SystemError(errno);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            if (nRule == kReplaceLink)
                return true;  // the link goes; what it names stays untouched
            char *pszReal = realpath(pszName, nullptr);
            if (!pszReal) {
                *pnError = SystemError(errno);
                return false;
            }
            pTarget->path = pszReal;
            std::free(pszReal);
            if (lstat(pTarget->path.c_str(), &st) != 0) {
                *pnError = SystemError(errno);
                return false;
            }
        }
        if (!S_ISREG(st.st_mode)) {
            *pnError = kNotRegularFile;
            return false;
        }
        // A file its owner made read-only stays as it is.
        if (access(pTarget->path.c_str(), W_OK) != 0) {
            *pnError = SystemError(errno);
            return false;
        }
        pTarget->bExists = true;
        pTarget->old = st;
        return true;
    } catch (const std::bad_alloc &) {
        *pnError = ENOMEM;
        return false;
    }
}

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Fail(int nError)
{
    m_nError = nError;
    Discard();
    return false;
}

void AtomicFile::Discard()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_bUnnamed = false;
}

std::string AtomicFile::NewTempName() const
{
    static std::atomic<unsigned> s_nCounter{0};
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Unlikely to repeat across processes and threads; O_EXCL or link(2)
    // refuses a name in use, and the caller draws again.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t nMix = (uint64_t(now.tv_nsec) << 20) ^ uint64_t(now.tv_sec) ^
                    (uint64_t(getpid()) << 40) ^ (uint64_t(s_nCounter.fetch_add(1)) * 0x9E3779B97F4A7C15u);
    nMix ^= nMix >> 29;
    nMix *= 0xBF58476D1CE4E5B9u;
    nMix ^= nMix >> 32;
    std::string name = m_tempStem;
    for (int i = 0; i < 6; ++i) {
        name += kLetters[nMix % 62];
        nMix /= 62;
    }
    return name;
}

bool AtomicFile::CreateUnnamed()
{
#ifdef O_TMPFILE
    // The mode is 0666 less the umask, as for any new file; a replaced
    // file's mode is set afterwards.
    const int fd = open(m_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;  // not offered here (EOPNOTSUPP, EISDIR, EINVAL...)
    // Commit links it through /proc; without /proc mounted a named file is
    // the safer way.
    if (access(ProcLink(fd).c_str(), F_OK) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_bUnnamed = true;
    return true;
#else
    return false;
#endif
}

bool AtomicFile::TakeFreshName(const std::function<bool(const std::string &)> &take)
{
    for (int nTry = 0; nTry < 100; ++nTry) {
        const std::string temp = NewTempName();
        if (take(temp)) {
            m_tempPath = temp;
            return true;
        }
        if (errno != EEXIST)
            return Fail(SystemError(errno));
    }
    return Fail(EEXIST);
}

bool AtomicFile::CreateNamed()
{
    return TakeFreshName([this](const std::string &temp) {
        m_fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return m_fd >= 0;
    });
}

bool AtomicFile::KeepOldStatus()
{
    if (!m_target.bExists)
        return true;
    const struct stat &old = m_target.old;
    struct stat now;
    if (fstat(m_fd, &now) != 0)
        return Fail(SystemError(errno));
    // The owner first: a change of owner clears the set-user-ID bits the
    // mode below may restore. Only root may give a file away; a user's own
    // file keeps its owner anyway, so a refusal is no failure.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(m_fd, old.st_uid, old.st_gid) != 0) {
        // kept as created
    }
    if ((now.st_mode & 07777) != (old.st_mode & 07777) && fchmod(m_fd, old.st_mode & 07777) != 0)
        return Fail(SystemError(errno));
    return true;
}

bool AtomicFile::Open(const char *pszName, LinkRule nRule)
{
    Discard();
    m_nError = 0;
    int nError = 0;
    if (!FindTarget(pszName, nRule, &m_target, &nError))
        return Fail(nError);
    try {
        const std::string &path = m_target.path;
        const size_t nSlash = path.rfind('/');
        m_dir = nSlash == std::string::npos ? std::string(".")
                : nSlash == 0              ? std::string("/")
                                           : path.substr(0, nSlash);
        const std::string prefix = nSlash == std::string::npos ? std::string() : path.substr(0, nSlash + 1);
        const std::string base = nSlash == std::string::npos ? path : path.substr(nSlash + 1);
        m_tempStem = prefix + "." + base.substr(0, kTempNameStem) + ".";
    } catch (const std::bad_alloc &) {
        return Fail(ENOMEM);
    }
    if (!CreateUnnamed() && !CreateNamed())
        return false;
    return KeepOldStatus();
}

bool AtomicFile::LinkUnnamed()
{
    // link(2) never replaces a name: the file gets a temporary name of its
    // own first, which the rename then moves over the target.
    return TakeFreshName([this](const std::string &temp) {
        return linkat(AT_FDCWD, ProcLink(m_fd).c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               (errno != EEXIST && linkat(m_fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0);
    });
}

bool AtomicFile::Commit()
{
    if (m_fd < 0)
        return Fail(m_nError ? m_nError : EBADF);
    // EINVAL: a file system without sync; the data is as safe as it gets.
    if (fsync(m_fd) != 0 && errno != EINVAL)
        return Fail(SystemError(errno));
    try {
        // Something other than a file or link may have taken the name since
        // Open; it is not replaced.
        struct stat st;
        if (lstat(m_target.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return Fail(kNotRegularFile);
        if (m_bUnnamed && !LinkUnnamed())
            return false;
        const int fd = m_fd;
        m_fd = -1;
        if (close(fd) != 0)
            return Fail(SystemError(errno));
        if (rename(m_tempPath.c_str(), m_target.path.c_str()) != 0)
            return Fail(SystemError(errno));
        m_tempPath.clear();
        m_bUnnamed = false;
        SyncFolder(m_dir);
    } catch (const std::bad_alloc &) {
        return Fail(ENOMEM);
    }
    return true;
}
