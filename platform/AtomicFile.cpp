#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace {

// At most this much of the target's name goes into the temporary name; less
// where the writer's mark leaves less of the 255 bytes a file system allows.
constexpr size_t kTempNameStem = 200;
constexpr size_t kMaxName = 255;
constexpr size_t kRandomLetters = 6;
// After the target's name: whose file it is.
constexpr char kWriterMark[] = "pelorin-";

std::atomic<bool> g_bUseUnnamed{true};

// A system EINVAL would read as kNotRegularFile; no step of a save gives it
// for a reason the caller could act on, so it is reported as an I/O error.
int SystemError(int nError)
{
    return nError == EINVAL ? EIO : nError;
}

// The magic link to an open file, through which an unnamed file is linked
// and an open folder named.
std::string ProcLink(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// "a/b/c" -> "a/b" and "c"; "c" -> "" and "c"; "/c" -> "/" and "c".
void SplitName(const std::string &name, std::string *pDir, std::string *pLeaf)
{
    const size_t nSlash = name.rfind('/');
    if (nSlash == std::string::npos) {
        pDir->clear();
        *pLeaf = name;
        return;
    }
    *pDir = nSlash == 0 ? std::string("/") : name.substr(0, nSlash);
    *pLeaf = name.substr(nSlash + 1);
}

void SyncFolder(int dirFd)
{
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file is in place by now; a folder that cannot be synced (some file
    // systems refuse) changes nothing about that.
    fsync(fd);
    close(fd);
}

bool IsTempLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// This host's name as temporary names carry it: letters, digits and "-"
// as they are, every other byte as %XX, so that it holds no "." and one
// host's mark is never another's.
const std::string &HostMark()
{
    static const std::string mark = [] {
        char szHost[256] = {};
        if (gethostname(szHost, sizeof szHost - 1) != 0)
            szHost[0] = '\0';
        std::string text;
        for (const char *p = szHost; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (IsTempLetter(char(c)) || c == '-') {
                text += char(c);
            } else {
                char szHex[4];
                std::snprintf(szHex, sizeof szHex, "%%%02X", c);
                text += szHex;
            }
        }
        return text.substr(0, 192);  // a host name holds at most 64 bytes
    }();
    return mark;
}

// Whether name is, whole, the name of a named temporary file that a process
// of this host made (".BASE.pelorin-PID-HOST.XXXXXX"), and that process's
// id in *pPid.
bool IsTempNameOfThisHost(const std::string &name, pid_t *pPid)
{
    const size_t nDot = name.rfind('.');
    if (name.empty() || name[0] != '.' || nDot == std::string::npos || name.size() - nDot - 1 != kRandomLetters)
        return false;
    for (size_t i = nDot + 1; i < name.size(); ++i) {
        if (!IsTempLetter(name[i]))
            return false;
    }
    // The writer's mark holds no ".": the dot before it is the last one.
    const size_t nMark = name.rfind('.', nDot - 1);
    if (nMark == std::string::npos || nMark < 2)
        return false;  // no base name
    const std::string mark = name.substr(nMark + 1, nDot - nMark - 1);
    const size_t nMarkWord = sizeof kWriterMark - 1;
    if (mark.compare(0, nMarkWord, kWriterMark) != 0)
        return false;
    size_t nEnd = nMarkWord;
    unsigned long long nPid = 0;
    while (nEnd < mark.size() && mark[nEnd] >= '0' && mark[nEnd] <= '9' && nEnd - nMarkWord < 10)
        nPid = nPid * 10 + unsigned(mark[nEnd++] - '0');
    if (nEnd == nMarkWord || mark[nMarkWord] == '0' || nEnd >= mark.size() || mark[nEnd] != '-' ||
        nPid > 0x7fffffffULL || mark.compare(nEnd + 1, std::string::npos, HostMark()) != 0)
        return false;
    *pPid = static_cast<pid_t>(nPid);
    return true;
}

// Removes the named temporary files of dirFd whose writer was a process of
// this host that has ended, once per folder in this process.
void SweepEndedWriters(int dirFd)
{
    static std::mutex s_mutex;
    static std::set<std::pair<dev_t, ino_t>> s_swept;
    struct stat folder;
    if (fstat(dirFd, &folder) != 0)
        return;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_swept.emplace(folder.st_dev, folder.st_ino).second)
            return;
    }
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *pDir = fdopendir(fd);
    if (!pDir) {
        close(fd);
        return;
    }
    const pid_t self = getpid();
    const uid_t user = geteuid();
    while (const struct dirent *pEntry = readdir(pDir)) {
        pid_t pid = 0;
        if (!IsTempNameOfThisHost(pEntry->d_name, &pid) || pid == self)
            continue;
        // Only a writer known to be gone: a process that runs (or that this
        // one may not signal, EPERM) keeps its file.
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (fstatat(fd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == user)
            unlinkat(fd, pEntry->d_name, 0);
    }
    closedir(pDir);
}

} // namespace

void AtomicFile::UseUnnamedFiles(bool bUse)
{
    g_bUseUnnamed.store(bUse);
}

std::string AtomicFile::TempNamePrefix(const char *pszBase)
{
    const std::string base = pszBase ? pszBase : "";
    const std::string mark = std::string(kWriterMark) + std::to_string(getpid()) + "-" + HostMark();
    const size_t nFixed = 1 + 1 + mark.size() + 1 + kRandomLetters;
    const size_t nStem = nFixed < kMaxName ? std::min(kTempNameStem, kMaxName - nFixed) : 1;
    return "." + base.substr(0, nStem) + "." + mark + ".";
}

bool AtomicFile::FindTarget(const char *pszName, LinkRule nRule, Target *pTarget, int *pnError)
{
    *pTarget = Target();
    *pnError = 0;
    if (!pszName || pszName[0] == '\0') {
        *pnError = ENOENT;
        return false;
    }
    try {
        AtomicFile probe;
        std::string dir;
        SplitName(pszName, &dir, &probe.m_name);
        pTarget->path = pszName;
        if (probe.m_name.empty()) {
            struct stat st;
            *pnError = stat(pszName, &st) == 0 ? kNotRegularFile : SystemError(errno);
            return false;
        }
        if (!probe.OpenFolder(AT_FDCWD, dir)) {
            if (errno == ENOENT)
                return true;  // a new file (the missing folder fails at creation)
            *pnError = SystemError(errno);
            return false;
        }
        if (!probe.FindTargetInFolder(nRule, pszName, pnError))
            return false;
        struct stat st;
        if (nRule == kFollowLink && lstat(pszName, &st) == 0 && S_ISLNK(st.st_mode)) {
            // The name the link led to, as a path.
            char *pszReal = realpath(pszName, nullptr);
            if (pszReal) {
                pTarget->path = pszReal;
                std::free(pszReal);
            }
        }
        pTarget->bExists = probe.m_bExists;
        pTarget->old = probe.m_old;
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

void AtomicFile::CloseFolder()
{
    if (m_dirFd >= 0) {
        close(m_dirFd);
        m_dirFd = -1;
    }
}

void AtomicFile::Discard()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.empty()) {
        unlinkat(m_dirFd, m_tempName.c_str(), 0);
        m_tempName.clear();
    }
    CloseFolder();
    m_bUnnamed = false;
}

bool AtomicFile::OpenFolder(int dirFd, const std::string &dir)
{
    CloseFolder();
    // The folder is looked up by its name this once, as the caller spelt it
    // (a link to a folder is followed: the caller named it); the file is
    // reached through the descriptor from here on.
    if (!dir.empty())
        m_dirFd = openat(dirFd, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    else if (dirFd == AT_FDCWD)
        m_dirFd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    else
        m_dirFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    return m_dirFd >= 0;
}

bool AtomicFile::FindTargetInFolder(LinkRule nRule, const char *pszPath, int *pnError)
{
    m_bExists = false;
    struct stat st;
    if (fstatat(m_dirFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;  // a new file
        *pnError = SystemError(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        if (nRule == kReplaceLink)
            return true;  // the link goes; what it names stays untouched
        // The file the link names, and its folder: by the path the caller
        // gave, else through the folder held.
        char *pszReal = realpath(pszPath ? pszPath : (ProcLink(m_dirFd) + "/" + m_name).c_str(), nullptr);
        if (!pszReal) {
            *pnError = SystemError(errno);
            return false;
        }
        const std::string real = pszReal;
        std::free(pszReal);
        std::string dir;
        SplitName(real, &dir, &m_name);
        if (!OpenFolder(AT_FDCWD, dir) || fstatat(m_dirFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            *pnError = SystemError(errno);
            return false;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        *pnError = kNotRegularFile;
        return false;
    }
    // A file its owner made read-only stays as it is.
    if (faccessat(m_dirFd, m_name.c_str(), W_OK, 0) != 0) {
        *pnError = SystemError(errno);
        return false;
    }
    m_bExists = true;
    m_old = st;
    return true;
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
    for (size_t i = 0; i < kRandomLetters; ++i) {
        name += kLetters[nMix % 62];
        nMix /= 62;
    }
    return name;
}

bool AtomicFile::CreateUnnamed()
{
#ifdef O_TMPFILE
    if (!g_bUseUnnamed.load())
        return false;
    // The mode is 0666 less the umask, as for any new file; a replaced
    // file's mode is set afterwards.
    const int fd = openat(m_dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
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
            m_tempName = temp;
            return true;
        }
        if (errno != EEXIST)
            return Fail(SystemError(errno));
    }
    return Fail(EEXIST);
}

bool AtomicFile::CreateNamed()
{
    // A writer killed before its rename left its file here; this is the
    // time to take it away, before leaving one more.
    SweepEndedWriters(m_dirFd);
    return TakeFreshName([this](const std::string &temp) {
        m_fd = openat(m_dirFd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return m_fd >= 0;
    });
}

bool AtomicFile::KeepOldStatus()
{
    if (!m_bExists)
        return true;
    const struct stat &old = m_old;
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
    return OpenAt(AT_FDCWD, pszName, nRule);
}

bool AtomicFile::OpenAt(int dirFd, const char *pszName, LinkRule nRule)
{
    Discard();
    m_nError = 0;
    if (!pszName || pszName[0] == '\0')
        return Fail(ENOENT);
    try {
        std::string dir;
        SplitName(pszName, &dir, &m_name);
        if (m_name.empty()) {
            // A name ending in "/" names a folder, or nothing.
            struct stat st;
            return Fail(fstatat(dirFd, pszName, &st, 0) == 0 ? kNotRegularFile : SystemError(errno));
        }
        if (!OpenFolder(dirFd, dir))
            return Fail(SystemError(errno));
        int nError = 0;
        if (!FindTargetInFolder(nRule, dirFd == AT_FDCWD ? pszName : nullptr, &nError))
            return Fail(nError);
        m_tempStem = TempNamePrefix(m_name.c_str());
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
        return linkat(AT_FDCWD, ProcLink(m_fd).c_str(), m_dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               (errno != EEXIST && linkat(m_fd, "", m_dirFd, temp.c_str(), AT_EMPTY_PATH) == 0);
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
        if (fstatat(m_dirFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
            !S_ISLNK(st.st_mode))
            return Fail(kNotRegularFile);
        if (m_bUnnamed && !LinkUnnamed())
            return false;
        const int fd = m_fd;
        m_fd = -1;
        if (close(fd) != 0)
            return Fail(SystemError(errno));
        if (renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0)
            return Fail(SystemError(errno));
        m_tempName.clear();
        m_bUnnamed = false;
        SyncFolder(m_dirFd);
        CloseFolder();
    } catch (const std::bad_alloc &) {
        return Fail(ENOMEM);
    }
    return true;
}
