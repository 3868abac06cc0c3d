#include "PictureFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

bool HasJpgExtension(std::string_view name)
{
    if (name.size() < 4)
        return false;
    const char *tail = name.data() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'j' && (tail[2] | 0x20) == 'p' && (tail[3] | 0x20) == 'g';
}

namespace {

// "<dir>/" with one separator.
std::string FolderPrefix(const std::string &dir)
{
    return dir.back() == '/' ? dir : dir + "/";
}

// The names of one folder, each sorted: the pictures, the sub-folders to
// walk, and the links to folders that are not followed.
struct FolderNames {
    std::vector<std::string> pictures;
    std::vector<std::string> folders;
    std::vector<std::string> folderLinks;
};

// Reads the folder open on fd (which stays open). false with errno set
// when it cannot be read.
bool ReadFolderNames(int fd, PictureNameRule isPicture, FolderNames *pNames)
{
    const int readFd = dup(fd);
    if (readFd < 0)
        return false;
    DIR *handle = fdopendir(readFd);
    if (!handle) {
        const int nError = errno;
        close(readFd);
        errno = nError;
        return false;
    }
    errno = 0;
    while (const dirent *item = readdir(handle)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type to a look at the entry.
            struct stat info;
            if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISLNK(info.st_mode) ? DT_LNK : DT_REG);
        }
        if (type == DT_DIR) {
            pNames->folders.push_back(name);
        } else if (isPicture(name)) {
            pNames->pictures.push_back(name);
        } else if (type == DT_LNK) {
            struct stat target;
            if (fstatat(fd, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode))
                pNames->folderLinks.push_back(name);
        }
        errno = 0;
    }
    const int nError = errno;
    closedir(handle);
    if (nError != 0) {
        errno = nError;
        return false;
    }
    // std::string orders its bytes as unsigned char, whatever the locale.
    std::sort(pNames->pictures.begin(), pNames->pictures.end());
    std::sort(pNames->folders.begin(), pNames->folders.end());
    std::sort(pNames->folderLinks.begin(), pNames->folderLinks.end());
    return true;
}

using FolderId = std::pair<dev_t, ino_t>;

class TreeWalk
{
public:
    TreeWalk(std::vector<std::string> *pPaths, std::vector<SkippedFolder> *pSkipped, PictureNameRule isPicture)
        : m_pPaths(pPaths), m_pSkipped(pSkipped), m_isPicture(isPicture)
    {
    }

    void LeaveOut(const std::string &folder)
    {
        struct stat info;
        if (!folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            m_bLeaveOut = true;
            m_leaveOut = FolderId(info.st_dev, info.st_ino);
        }
    }

    // Takes the top folder, open on fd; false with errno when it cannot be read.
    bool WalkTop(int fd, const std::string &prefix)
    {
        struct stat info;
        if (fstat(fd, &info) != 0)
            return false;
        m_seen.insert(FolderId(info.st_dev, info.st_ino));
        FolderNames names;
        if (!ReadFolderNames(fd, m_isPicture, &names))
            return false;
        Walk(fd, prefix, names, 0);
        return true;
    }

private:
    void Skip(const std::string &path, FolderSkip why, int nErrno = 0)
    {
        if (m_pSkipped)
            m_pSkipped->push_back(SkippedFolder{path, why, nErrno});
    }

    // The pictures of the folder open on fd, then its sub-folders, each
    // opened from fd itself so that no link met on the way is followed.
    void Walk(int fd, const std::string &prefix, const FolderNames &names, int nDepth)
    {
        for (const std::string &name : names.pictures)
            m_pPaths->push_back(prefix + name);
        size_t nLink = 0;
        for (const std::string &name : names.folders) {
            // Links are told in the place where they stand among the folders.
            for (; nLink < names.folderLinks.size() && names.folderLinks[nLink] < name; ++nLink)
                Skip(prefix + names.folderLinks[nLink], FolderSkip::Link);
            WalkChild(fd, prefix + name, name, nDepth + 1);
        }
        for (; nLink < names.folderLinks.size(); ++nLink)
            Skip(prefix + names.folderLinks[nLink], FolderSkip::Link);
    }

    void WalkChild(int parentFd, const std::string &path, const std::string &name, int nDepth)
    {
        if (nDepth > kMaxFolderDepth) {
            Skip(path, FolderSkip::TooDeep);
            return;
        }
        const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Replaced by a link since the folder was read: still not followed.
            if (errno == ELOOP)
                Skip(path, FolderSkip::Link);
            else
                Skip(path, FolderSkip::Unreadable, errno);
            return;
        }
        struct stat info;
        FolderNames names;
        if (fstat(fd, &info) != 0) {
            Skip(path, FolderSkip::Unreadable, errno);
        } else if (m_bLeaveOut && FolderId(info.st_dev, info.st_ino) == m_leaveOut) {
            Skip(path, FolderSkip::LeftOut);
        } else if (!m_seen.insert(FolderId(info.st_dev, info.st_ino)).second) {
            Skip(path, FolderSkip::Repeated);
        } else if (!ReadFolderNames(fd, m_isPicture, &names)) {
            Skip(path, FolderSkip::Unreadable, errno);
        } else {
            Walk(fd, path + "/", names, nDepth);
        }
        close(fd);
    }

    std::vector<std::string> *m_pPaths = nullptr;
    std::vector<SkippedFolder> *m_pSkipped = nullptr;
    PictureNameRule m_isPicture = HasJpgExtension;
    std::set<FolderId> m_seen;
    bool m_bLeaveOut = false;
    FolderId m_leaveOut;
};

} // namespace

bool ListPictureFiles(const std::string &dir, std::vector<std::string> *pPaths, PictureNameRule isPicture)
{
    pPaths->clear();
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    DIR *handle = opendir(dir.c_str());
    if (!handle)
        return false;
    std::vector<std::string> names;
    while (const dirent *item = readdir(handle)) {
        if (isPicture(item->d_name))
            names.push_back(item->d_name);
    }
    closedir(handle);
    // The file system's own order changes from disk to disk; sorted names
    // make two runs over the same folder alike.
    std::sort(names.begin(), names.end());
    const std::string prefix = FolderPrefix(dir);
    pPaths->reserve(names.size());
    for (const std::string &name : names)
        pPaths->push_back(prefix + name);
    return true;
}

bool ListPictureTree(const std::string &dir, std::vector<std::string> *pPaths, std::vector<SkippedFolder> *pSkipped,
                 const std::string &leaveOut, PictureNameRule isPicture)
{
    pPaths->clear();
    if (pSkipped)
        pSkipped->clear();
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    // The top folder is the one the user named: a link to it is followed.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    TreeWalk walk(pPaths, pSkipped, isPicture);
    walk.LeaveOut(leaveOut);
    const bool bRead = walk.WalkTop(fd, FolderPrefix(dir));
    const int nError = errno;
    close(fd);
    if (!bRead) {
        pPaths->clear();
        if (pSkipped)
            pSkipped->clear();
        errno = nError;
        return false;
    }
    return true;
}
