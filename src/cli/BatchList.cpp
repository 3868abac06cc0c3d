#include "BatchList.h"

#include "BatchProgress.h"
#include "JpgFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unordered_set>

namespace {

class ListBuilder {
public:
    ListBuilder(BatchListResult &result, size_t nMaxPath) : m_result(result), m_nMaxPath(nMaxPath) {}

    void AddPath(const std::string &path)
    {
        if (path.empty()) {
            m_result.skipped.push_back("skipped (empty path)");
            return;
        }
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            Skip(path, std::strerror(errno));
            return;
        }
        if (S_ISDIR(info.st_mode))
            AddDirectory(path);
        else if (S_ISREG(info.st_mode))
            AddFile(path);
        else
            Skip(path, "not a regular file");  // a pipe or a device is no picture
    }

private:
    void Skip(const std::string &path, const char *reason)
    {
        m_result.skipped.push_back(std::string("skipped (") + reason + "): " + EscapePath(path));
    }

    void AddFile(const std::string &path)
    {
        if (path.size() > m_nMaxPath) {
            Skip(path, "path too long");
            return;
        }
        // Paths are compared exactly: on this file system two names that
        // differ in case are two files.
        if (m_seen.insert(path).second)
            m_result.pictures.push_back(path);
    }

    void AddDirectory(const std::string &dir)
    {
        std::vector<std::string> paths;
        if (!ListJpgFiles(dir, &paths)) {
            Skip(dir, std::strerror(errno));
            return;
        }
        for (const std::string &path : paths) {
            struct stat info;
            // A sub-directory (or pipe, or device) named like a picture is
            // not a picture.
            if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            AddFile(path);
        }
    }

    BatchListResult &m_result;
    size_t m_nMaxPath = 0;
    std::unordered_set<std::string> m_seen;
};

} // namespace

BatchListResult ListPictures(const std::vector<std::string> &paths, size_t nMaxPath)
{
    BatchListResult result;
    ListBuilder builder(result, nMaxPath);
    for (const std::string &path : paths)
        builder.AddPath(path);
    return result;
}
