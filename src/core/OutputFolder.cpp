#include "OutputFolder.h"

#include "ConvertPicture.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How many links one walk follows before it gives up, as the system does.
constexpr int kMostLinks = 40;

// A walk down from a folder the user named, every folder below it opened
// relative to the one above with O_NOFOLLOW and held open: no step goes
// through a name looked up again, so a folder swapped for a link while the
// walk runs can only make it fail. A link met on the way is followed by
// reading it and walking its target the same way, from the folders held,
// and only as long as it stays inside the root.
class FolderWalk
{
public:
    explicit FolderWalk(const std::string &root) : m_root(root) {}
    ~FolderWalk()
    {
        for (const int fd : m_stack)
            close(fd);
    }
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    // The root itself is looked up as named (a link to it is followed).
    bool Start()
    {
        const int fd = open(m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        m_stack.push_back(fd);
        return true;
    }

    // One component: made first when bMake and missing (never through a
    // link: mkdirat makes a folder or fails).
    bool Step(const std::string &part, bool bMake)
    {
        if (part.empty() || part == ".")
            return true;
        if (part == "..") {
            if (m_stack.size() == 1) {
                errno = ENOTDIR;  // above the root
                return false;
            }
            close(m_stack.back());
            m_stack.pop_back();
            return true;
        }
        if (bMake && mkdirat(Top(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        const int fd = openat(Top(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            m_stack.push_back(fd);
            return true;
        }
        if (errno != ELOOP && errno != ENOTDIR)
            return false;
        struct stat info;
        if (fstatat(Top(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) {
            errno = ENOTDIR;  // a file, a device or a pipe
            return false;
        }
        return FollowLink(part);
    }

    // Takes the held folder away from the walk.
    int Release()
    {
        const int fd = m_stack.back();
        m_stack.pop_back();
        return fd;
    }

private:
    int Top() const { return m_stack.back(); }

    bool FollowLink(const std::string &part)
    {
        if (++m_nLinks > kMostLinks) {
            errno = ELOOP;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t nLength = readlinkat(Top(), part.c_str(), target, sizeof target - 1);
        if (nLength <= 0)
            return false;
        std::string rest(target, static_cast<size_t>(nLength));
        if (rest[0] == '/') {
            // An absolute link leads back into the tree or nowhere.
            if (m_rootReal.empty()) {
                char resolved[PATH_MAX];
                if (!realpath(m_root.c_str(), resolved))
                    return false;
                m_rootReal = resolved;
            }
            const std::string inside = m_rootReal == "/" ? m_rootReal : m_rootReal + "/";
            if (rest != m_rootReal && rest.compare(0, inside.size(), inside) != 0) {
                errno = ENOTDIR;
                return false;
            }
            rest = rest.substr(std::min(rest.size(), inside.size()));
            while (m_stack.size() > 1) {
                close(m_stack.back());
                m_stack.pop_back();
            }
        }
        size_t nStart = 0;
        while (nStart <= rest.size()) {
            size_t nEnd = rest.find('/', nStart);
            if (nEnd == std::string::npos)
                nEnd = rest.size();
            if (!Step(rest.substr(nStart, nEnd - nStart), false))
                return false;
            nStart = nEnd + 1;
        }
        return true;
    }

    std::string m_root;
    std::string m_rootReal;  // resolved when an absolute link is met
    std::vector<int> m_stack;  // the root, then each folder below it
    int m_nLinks = 0;
};

} // namespace

int OpenFolderUnder(const std::string &root, const std::string &folder)
{
    if (root.empty()) {
        errno = ENOENT;
        return -1;
    }
    FolderWalk walk(root);
    if (!walk.Start())
        return -1;
    size_t nStart = 0;
    while (nStart < folder.size()) {
        size_t nEnd = folder.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = folder.size();
        const std::string part = folder.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (part == "." || part == "..") {
            errno = EINVAL;
            return -1;
        }
        if (!walk.Step(part, true))
            return -1;
    }
    return walk.Release();
}

bool MakeFolderUnder(const std::string &root, const std::string &folder)
{
    const int fd = OpenFolderUnder(root, folder);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

namespace {

// The folder the tree of pEntry gives under root, in *pFolder, when the
// batch picture's output lies in it ("" when it does not, or there is no
// tree). false, errno EINVAL, for a tree folder TreeFolderOf refuses.
bool TreeFolderOfOutput(const PictureEntry *pEntry, bool bOnePic, const std::string &root,
                        const std::string &output, std::string *pFolder)
{
    pFolder->clear();
    if (bOnePic || root.empty())
        return true;
    std::string folder;
    if (!TreeFolderOf(pEntry, &folder)) {
        errno = EINVAL;
        return false;
    }
    if (folder.empty())
        return true;
    const std::string below = (root.back() == '/' ? root : root + "/") + folder;
    if (output.size() > below.size() && output.compare(0, below.size(), below) == 0 &&
        output.find('/', below.size()) == std::string::npos)
        *pFolder = folder;
    return true;
}

} // namespace

LibraryFailure FolderFailure(int nErrno)
{
    LibraryFailure failure = SystemFailure(nErrno);
    // strerror would call it "Not a directory".
    if (nErrno == ENOTDIR)
        failure.text = "a name on the way is not a folder of the tree (a file, or a link out of it)";
    return failure;
}

bool MakeTreeFolders(const PictureEntry *pEntry, bool bOnePic, const std::string &root, const char *pszOutput)
{
    std::string folder;
    if (!TreeFolderOfOutput(pEntry, bOnePic, root, pszOutput ? pszOutput : "", &folder))
        return false;
    return folder.empty() || MakeFolderUnder(root, folder);
}

ConvertStep OpenOutputFolder(const PictureEntry *pEntry, bool bOnePic, const std::string &root,
                             const char *pszOutput, int *pFd, std::string *pName)
{
    *pFd = -1;
    const std::string output = pszOutput ? pszOutput : "";
    const size_t nSlash = output.rfind('/');
    *pName = nSlash == std::string::npos ? output : output.substr(nSlash + 1);
    std::string folder;
    if (!TreeFolderOfOutput(pEntry, bOnePic, root, output, &folder))
        return CONVERT_FOLDER;
    // A name planned in the folder that the tree gives: the folder is
    // reached from the output directory down, held all the way.
    if (!folder.empty()) {
        *pFd = OpenFolderUnder(root, folder);
        return *pFd >= 0 ? CONVERT_OK : CONVERT_FOLDER;
    }
    // Any other name's folder is the one its path names, looked up once.
    const std::string dir =
        nSlash == std::string::npos ? std::string(".") : (nSlash == 0 ? std::string("/") : output.substr(0, nSlash));
    *pFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return *pFd >= 0 ? CONVERT_OK : CONVERT_WRITE;
}
