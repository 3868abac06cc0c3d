#include "OutputFolder.h"

#include "ConvertPicture.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor it holds when it goes out of scope.
class FolderFd
{
public:
    explicit FolderFd(int fd) : m_fd(fd) {}
    ~FolderFd() { Reset(-1); }
    FolderFd(const FolderFd &) = delete;
    FolderFd &operator=(const FolderFd &) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// True when the link at path resolves to a folder inside the folder whose
// resolved path is rootReal.
bool LinkStaysInside(const std::string &path, const std::string &rootReal)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return false;
    const std::string target = resolved;
    struct stat info;
    if (stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const std::string inside = rootReal == "/" ? rootReal : rootReal + "/";
    return target == rootReal || target.compare(0, inside.size(), inside) == 0;
}

} // namespace

bool MakeFolderUnder(const std::string &root, const std::string &folder)
{
    if (root.empty()) {
        errno = ENOENT;
        return false;
    }
    FolderFd fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    std::string walked = root.back() == '/' ? root : root + "/";
    std::string rootReal;  // resolved when a link is met
    size_t nStart = 0;
    while (nStart < folder.size()) {
        size_t nEnd = folder.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = folder.size();
        const std::string part = folder.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (part.empty())
            continue;
        if (part == "." || part == "..") {
            errno = EINVAL;
            return false;
        }
        walked += part + "/";
        // Made from the folder open above, never through a name looked up
        // again: mkdirat makes a folder or fails, and does not follow a link.
        if (mkdirat(fd.Get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        int next = openat(fd.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (errno != ELOOP && errno != ENOTDIR)
                return false;
            // A link: written through only when it stays inside the tree.
            struct stat info;
            if (fstatat(fd.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            if (rootReal.empty()) {
                char resolved[PATH_MAX];
                if (!realpath(root.c_str(), resolved))
                    return false;
                rootReal = resolved;
            }
            if (!LinkStaysInside(walked, rootReal)) {
                errno = ENOTDIR;
                return false;
            }
            next = openat(fd.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (next < 0)
                return false;
        }
        fd.Reset(next);
    }
    return true;
}

bool MakeTreeFolders(const PictureEntry *pEntry, const AppSettingsRecord &settings)
{
    std::string folder;
    if (!TreeFolderOf(pEntry, &folder)) {
        errno = EINVAL;
        return false;
    }
    if (folder.empty() || settings.OutputPath[0] == '\0')
        return true;
    const std::string root(settings.OutputPath, strnlen(settings.OutputPath, sizeof settings.OutputPath));
    return MakeFolderUnder(root, folder);
}
