#include "BatchList.h"

#include "BatchProgress.h"
#include "PictureFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unordered_set>

namespace {

class ListBuilder {
public:
    ListBuilder(BatchListResult &result, size_t nMaxPath, bool bRecursive, const std::string &leaveOut)
        : m_result(result), m_nMaxPath(nMaxPath), m_bRecursive(bRecursive), m_leaveOut(leaveOut)
    {
    }

    void AddPath(const std::string &path)
    {
        // An empty entry names nothing (a blank line of a list).
        if (path.empty()) {
            m_result.skipped.push_back({"skipped (empty path)", false});
            return;
        }
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            Skip(path, std::strerror(errno), true);
            m_result.skipped.back().bPlaced = AddFile(path, 0, true);
            return;
        }
        if (S_ISDIR(info.st_mode))
            AddDirectory(path);
        else if (S_ISREG(info.st_mode))
            AddFile(path);
        else
            Skip(path, "not a regular file", true);  // a pipe or a device is no picture
    }

private:
    void Skip(const std::string &path, const char *reason, bool bFault)
    {
        m_result.skipped.push_back({std::string("skipped (") + reason + "): " + EscapePath(path), bFault});
    }

    // true when path has its place in the list (now or from before).
    bool AddFile(const std::string &path, size_t nRootLength = 0, bool bMissing = false)
    {
        if (path.size() > m_nMaxPath) {
            if (!bMissing)
                Skip(path, "path too long", true);
            return false;
        }
        // Paths are compared exactly: on this file system two names that
        // differ in case are two files.
        if (m_seen.insert(path).second)
            m_result.pictures.push_back(ListedPicture{path, nRootLength, bMissing});
        return true;
    }

    void AddDirectory(const std::string &dir)
    {
        // A tree named twice in one spelling would give only repeats, and
        // its lines about folders passed over twice.
        if (m_bRecursive && !m_walked.insert(dir).second)
            return;
        std::vector<std::string> paths;
        std::vector<SkippedFolder> folders;
        if (m_bRecursive ? !ListPictureTree(dir, &paths, &folders, m_leaveOut) : !ListPictureFiles(dir, &paths)) {
            Skip(dir, std::strerror(errno), true);
            return;
        }
        // A folder that could not be read or reached holds pictures the run
        // cannot convert; the others are left out by the rules.
        for (const SkippedFolder &folder : folders)
            Skip(folder.path, FolderSkipText(folder),
                 folder.why == FolderSkip::Unreadable || folder.why == FolderSkip::TooDeep);
        const size_t nRootLength = m_bRecursive ? (dir.back() == '/' ? dir.size() : dir.size() + 1) : 0;
        for (const std::string &path : paths) {
            struct stat info;
            // A sub-directory (or pipe, or device) named like a picture is
            // not a picture.
            if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            AddFile(path, nRootLength);
        }
    }

    static const char *FolderSkipText(const SkippedFolder &folder)
    {
        switch (folder.why) {
        case FolderSkip::Unreadable: return std::strerror(folder.nErrno);
        case FolderSkip::Link: return "a link to a directory, not followed";
        case FolderSkip::Repeated: return "a directory reached twice";
        case FolderSkip::LeftOut: return "the output directory";
        case FolderSkip::TooDeep: return "directories nested too deeply";
        }
        return "not read";
    }

    BatchListResult &m_result;
    size_t m_nMaxPath = 0;
    bool m_bRecursive = false;
    std::string m_leaveOut;
    std::unordered_set<std::string> m_walked;  // directories walked, as spelt
    // Paths listed so far, from all arguments. Spelling decides, so "a.jpg" and "./a.jpg" both
    // stay in the list.
    std::unordered_set<std::string> m_seen;
};

} // namespace

std::vector<std::string> BatchListResult::Paths() const
{
    std::vector<std::string> paths;
    paths.reserve(pictures.size());
    for (const ListedPicture &picture : pictures)
        paths.push_back(picture.path);
    return paths;
}

size_t BatchListResult::PresentCount() const
{
    size_t nPresent = 0;
    for (const ListedPicture &picture : pictures)
        nPresent += !picture.bMissing;
    return nPresent;
}

BatchListResult ListPictures(const std::vector<std::string> &paths, size_t nMaxPath, bool bRecursive,
                             const std::string &leaveOut)
{
    BatchListResult result;
    ListBuilder builder(result, nMaxPath, bRecursive, leaveOut);
    for (const std::string &path : paths)
        builder.AddPath(path);
    return result;
}
