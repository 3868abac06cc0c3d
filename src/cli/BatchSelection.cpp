#include "BatchSelection.h"

#include <algorithm>
#include <sys/stat.h>
#include <unordered_set>

std::vector<std::string> SelectShard(const std::vector<std::string> &pictures, const BatchShard &shard)
{
    if (shard.n <= 1)
        return pictures;
    std::vector<const std::string *> sorted;
    sorted.reserve(pictures.size());
    for (const std::string &path : pictures)
        sorted.push_back(&path);
    // std::string compares its bytes as unsigned char: the order is the
    // same whatever the locale.
    std::sort(sorted.begin(), sorted.end(), [](const std::string *a, const std::string *b) { return *a < *b; });
    std::unordered_set<const std::string *> taken;
    for (size_t p = static_cast<size_t>(shard.k - 1); p < sorted.size(); p += static_cast<size_t>(shard.n))
        taken.insert(sorted[p]);
    std::vector<std::string> share;
    share.reserve(taken.size());
    for (const std::string &path : pictures) {
        if (taken.count(&path))
            share.push_back(path);
    }
    return share;
}

bool OutputIsNewer(const std::string &source, const std::string &outPath)
{
    struct stat sourceInfo, outInfo;
    if (outPath.empty() || stat(source.c_str(), &sourceInfo) != 0 || stat(outPath.c_str(), &outInfo) != 0)
        return false;
    if (!S_ISREG(sourceInfo.st_mode) || !S_ISREG(outInfo.st_mode))
        return false;
    if (outInfo.st_mtim.tv_sec != sourceInfo.st_mtim.tv_sec)
        return outInfo.st_mtim.tv_sec > sourceInfo.st_mtim.tv_sec;
    return outInfo.st_mtim.tv_nsec > sourceInfo.st_mtim.tv_nsec;
}
