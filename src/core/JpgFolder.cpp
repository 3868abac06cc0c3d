/*
 * Lists a folder's .jpg names, sorted and joined to the folder's path, by testing the last four
 * characters of each directory entry.
 */
#include "JpgFolder.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

bool HasJpgExtension(std::string_view name)
{
    if (name.size() < 4)
        return false;
    const char *tail = name.data() + name.size() - 4;
    // Setting bit 0x20 folds an ASCII capital to lower case, 'J' (0x4A) to 'j' (0x6A).
    return tail[0] == '.' && (tail[1] | 0x20) == 'j' && (tail[2] | 0x20) == 'p' && (tail[3] | 0x20) == 'g';
}

bool ListJpgFiles(const std::string &dir, std::vector<std::string> *pPaths)
{
    pPaths->clear();
    if (dir.empty()) {
        // opendir sets errno when it fails; this early exit sets it too, so either failure leaves
        // a reason.
        errno = ENOENT;
        return false;
    }
    DIR *handle = opendir(dir.c_str());
    if (!handle)
        return false;
    std::vector<std::string> names;
    while (const dirent *item = readdir(handle)) {
        if (HasJpgExtension(item->d_name))
            names.push_back(item->d_name);
    }
    closedir(handle);
    // The file system's own order changes from disk to disk; sorted names
    // make two runs over the same folder alike.
    std::sort(names.begin(), names.end());
    const std::string prefix = dir.back() == '/' ? dir : dir + "/";
    pPaths->reserve(names.size());
    for (const std::string &name : names)
        pPaths->push_back(prefix + name);
    return true;
}
