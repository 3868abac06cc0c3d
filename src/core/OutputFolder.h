// OutputFolder - the folders a picture's output needs under the output
// directory when a run keeps the tree of folders it was listed from.
#ifndef PELORIN_OUTPUTFOLDER_H
#define PELORIN_OUTPUTFOLDER_H

#include <string>

#include "AppSettings.h"
#include "ConvertPicture.h"
#include "PictureEntry.h"

// Makes root/folder, one component of folder ("2023/june/", relative, no
// "." or "..") at a time, as mkdir -p would, with one difference: nothing
// is written through a name that is not a folder of the tree. Each present
// component must be a folder, or a symbolic link to a folder inside root;
// a file, device or pipe, a link out of root or a broken link fails. A
// folder made at the same moment by another run is taken as made. root
// itself must be a folder (a link to one is followed: the user named it).
// Below root every folder is opened relative to the one above with
// O_NOFOLLOW and held open on the way, and a link is followed by reading
// it and walking its target from the folders held ("..", never above root;
// an absolute target only inside root's resolved path): a folder swapped
// for a link while the walk runs makes it fail, never leads it out.
// The folder made, held open (an O_PATH descriptor the caller closes); -1
// with errno set (ENOTDIR for a component that may not be written through)
// otherwise, having made only the components before the one that failed.
int OpenFolderUnder(const std::string &root, const std::string &folder);

// OpenFolderUnder, the folder closed again: true when it is in place.
bool MakeFolderUnder(const std::string &root, const std::string &folder);

// Why a folder of the output could not be made or opened (errno nErrno):
// the system's words, except for ENOTDIR, by which the folders of a kept
// tree refuse a name that is not a folder of the tree (a file, or a link
// out of it), which it says so.
LibraryFailure FolderFailure(int nErrno);

// The folders of a batch picture's output pszOutput under the output
// directory root ("" for none) when the picture keeps a tree
// (TreeFolderOf) and pszOutput lies in the folder the tree gives there:
// MakeFolderUnder(root, that folder). true when there is nothing to make
// (no root, no tree, the single picture, an output elsewhere); false, errno
// set, when a folder may not be made, or TreeFolderOf refuses the entry's
// (EINVAL).
bool MakeTreeFolders(const PictureEntry *pEntry, bool bOnePic, const std::string &root, const char *pszOutput);

// The folder the new file pszOutput of pEntry goes into, held open in *pFd
// (the caller closes it), and the file's name in it in *pName, so that the
// save is made relative to the folder and never through its path again. A
// batch picture whose name lies in the folder its tree gives under the
// output directory root gets that folder by OpenFolderUnder (made as
// needed); any other name's folder is opened by its path (a link to it
// followed), once, and nothing is made for it. CONVERT_OK; CONVERT_FOLDER,
// *pFd -1 and errno set, when a folder of the tree may not be made or
// written through (as OpenFolderUnder says); CONVERT_WRITE when another
// name's folder cannot be opened.
ConvertStep OpenOutputFolder(const PictureEntry *pEntry, bool bOnePic, const std::string &root,
                             const char *pszOutput, int *pFd, std::string *pName);

#endif
