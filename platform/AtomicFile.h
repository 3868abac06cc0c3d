// AtomicFile.h - a file replaced whole or not at all.
//
// The new contents go to a file no one can see: an unnamed file
// (O_TMPFILE) in the target's folder where the file system offers it, else
// a named temporary file ".NAME.pelorin-PID-HOST.XXXXXX" beside the target,
// which says which process on which host writes it. Commit syncs it, gives
// it a name and renames it over the target, then syncs the folder; anything
// short of Commit removes it. A process killed while writing therefore
// leaves nothing on a file system with unnamed files, and at most a
// temporary file elsewhere, which the next named temporary file made in the
// same folder by another process of this host removes (see below); the
// target is never half written.
//
// The target's folder is opened once, when the file is opened, and every
// later step (create, link, rename, the checks of what is at the name) is
// made relative to that descriptor, never by the path again: a folder
// renamed, or swapped for a link, while the file is written cannot send it
// anywhere else. OpenAt starts from a folder the caller holds open.
//
// What is replaced:
//   - A regular file keeps its permission bits and, where the process may
//     give files away (root), its owner and group. One the caller could not
//     open for writing (access W_OK) is not replaced.
//   - A missing file is created with mode 0666 less the umask (or what a
//     default ACL of the folder gives), as any new file.
//   - A symbolic link is replaced itself, as a new file: the file it names
//     is never changed (kReplaceLink). Where a link was made on purpose to
//     keep a file elsewhere (a settings file), kFollowLink replaces the
//     file it names instead, under the rules above.
//   - A directory, device, FIFO or socket is not a regular file: Open fails
//     with kNotRegularFile.
//
// Temporary files left behind: before a named temporary file is made in a
// folder (once per folder in a process), the folder's named temporary files
// whose writer was a process of this host that no longer runs (kill(pid, 0)
// fails with ESRCH) are removed: regular files of this user whose whole name
// follows the pattern above. Nothing else is touched: not the files of
// another host, of a process that runs, nor any other file.
#ifndef PELORIN_ATOMICFILE_H
#define PELORIN_ATOMICFILE_H

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>

// The reason given for a target that is a directory, device, FIFO or
// socket. Not an errno value the system gives for any step of a save
// (Error() reports EIO for a system EINVAL), so callers may pass it on as
// errno and tell it apart.
constexpr int kNotRegularFile = EINVAL;

class AtomicFile
{
public:
    enum LinkRule { kReplaceLink, kFollowLink };

    // Where a save to a name lands and what it finds there.
    struct Target {
        std::string path;   // the name replaced (a link's target under kFollowLink)
        bool bExists = false;  // a regular file is there, whose status is old
        struct stat old {};
    };

    // Finds the target of pszName without creating anything. false with
    // *pnError set (an errno value, or kNotRegularFile) when a save there
    // must fail: an empty name, a path that cannot be looked at, a dangling
    // link under kFollowLink, not a regular file, or a file that may not be
    // written.
    static bool FindTarget(const char *pszName, LinkRule nRule, Target *pTarget, int *pnError);

    // Whether Open may make an unnamed file (true, the default). Tests of
    // the named temporary file turn it off; it holds for every AtomicFile of
    // the process.
    static void UseUnnamedFiles(bool bUse);

    // The start of the name of every named temporary file this process
    // makes for the file name pszBase (no folder): ".BASE.pelorin-PID-HOST."
    // (BASE cut so that the whole name fits 255 bytes), followed by six
    // random letters and digits.
    static std::string TempNamePrefix(const char *pszBase);

    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Finds the target and creates the file that will replace it. false
    // (Error() says why) when either fails; a file opened before is
    // discarded first.
    bool Open(const char *pszName, LinkRule nRule = kReplaceLink);
    // As Open, pszName taken relative to the folder dirFd (an open
    // descriptor of a folder, O_PATH will do, or AT_FDCWD). pszName may
    // hold folders, which are looked up once, as a path is; a bare name is
    // in dirFd itself. dirFd stays the caller's.
    bool OpenAt(int dirFd, const char *pszName, LinkRule nRule = kReplaceLink);
    // The new file, open for reading and writing; -1 when not open.
    int Fd() const { return m_fd; }
    // True when the new file has no name until Commit (O_TMPFILE).
    bool IsUnnamed() const { return m_bUnnamed; }
    // Syncs the new file, puts it in the target's place and syncs the
    // folder. false (Error() says why, and the target is as it was) when
    // any step before the rename fails. The file is closed either way.
    bool Commit();
    // Closes and removes the new file; the target stays as it was.
    void Discard();
    // The errno value of the last failure (kNotRegularFile for a target that
    // is not a regular file); 0 when none.
    int Error() const { return m_nError; }

private:
    bool Fail(int nError);
    void CloseFolder();
    bool OpenFolder(int dirFd, const std::string &dir);
    // Looks at m_name in m_dirFd; under kFollowLink a link there is resolved
    // (by pszPath, the whole name as given, when not NULL) and m_dirFd and
    // m_name become the file it names.
    bool FindTargetInFolder(LinkRule nRule, const char *pszPath, int *pnError);
    bool CreateUnnamed();
    bool CreateNamed();
    bool KeepOldStatus();
    bool LinkUnnamed();
    std::string NewTempName() const;
    // Gives take(name) fresh temporary names until it takes one (true,
    // m_tempName set) or fails for a reason other than a name taken (EEXIST).
    bool TakeFreshName(const std::function<bool(const std::string &)> &take);

    int m_fd = -1;
    int m_dirFd = -1;        // the target's folder, held from Open to the end
    bool m_bUnnamed = false;
    int m_nError = 0;
    std::string m_name;      // the target's name in m_dirFd
    struct stat m_old {};    // the target's status, when m_bExists
    bool m_bExists = false;
    std::string m_tempStem;  // the temporary name without its random end
    std::string m_tempName;  // the named temporary file in m_dirFd, while it exists
};

#endif
