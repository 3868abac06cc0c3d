// OutputFolder - the folders a picture's output needs under the output
// directory when a run keeps the tree of folders it was listed from.
#ifndef PELORIN_OUTPUTFOLDER_H
#define PELORIN_OUTPUTFOLDER_H

#include <string>

#include "AppSettings.h"
#include "PictureEntry.h"

// Makes root/folder, one component of folder ("2023/june/", relative, no
// "." or "..") at a time, as mkdir -p would, with one difference: nothing
// is written through a name that is not a folder of the tree. Each present
// component must be a folder, or a symbolic link to a folder inside root;
// a file, device or pipe, a link out of root or a broken link fails. A
// folder made at the same moment by another run is taken as made. root
// itself must be a folder (a link to one is followed: the user named it).
// true when the whole path is in place; false with errno set (ENOTDIR for a
// component that may not be written through) otherwise, having made only
// the components before the one that failed.
bool MakeFolderUnder(const std::string &root, const std::string &folder);

// MakeFolderUnder(settings.OutputPath, TreeFolderOf(pEntry)) when the
// entry keeps a tree under an output directory; true when there is none.
bool MakeTreeFolders(const PictureEntry *pEntry, const AppSettingsRecord &settings);

#endif
