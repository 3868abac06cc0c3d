// The pictures of a folder, as the picture list and pelorin-batch both take
// them: the entries whose names end in ".jpg" in any case, not those of
// sub-folders, in byte order of the names.
#ifndef PELORIN_JPGFOLDER_H
#define PELORIN_JPGFOLDER_H

#include <string>
#include <string_view>
#include <vector>

// True when name ends in ".jpg" without regard to the case of the ASCII
// letters (".JPG", ".Jpg"); the locale plays no part.
bool HasJpgExtension(std::string_view name);

// Fills *pPaths with "<dir>/<name>" for every entry of dir whose name has
// the extension (one "/" is not doubled when dir ends in one), sorted. The
// entries are not looked at: one may be a folder or a device named like a
// picture. true when dir could be read (the list may be empty); false, with
// *pPaths empty and errno as opendir left it, when it could not, or dir is "".
bool ListJpgFiles(const std::string &dir, std::vector<std::string> *pPaths);

#endif
