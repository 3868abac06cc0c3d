// The pictures of a folder, as the picture list and pelorin-batch both take
// them: the entries whose names end in ".jpg" in any case (or that another
// rule of names takes), in byte order of the names; and, on request, those
// of every folder below it.
#ifndef PELORIN_PICTUREFOLDER_H
#define PELORIN_PICTUREFOLDER_H

#include <string>
#include <string_view>
#include <vector>

// True when name ends in ".jpg" without regard to the case of the ASCII
// letters (".JPG", ".Jpg"); the locale plays no part.
bool HasJpgExtension(std::string_view name);

// Which names of a folder are pictures: HasJpgExtension, or another rule.
using PictureNameRule = bool (*)(std::string_view name);

// Fills *pPaths with "<dir>/<name>" for every entry of dir whose name
// isPicture takes (by default: ends in ".jpg"), one "/" not doubled when dir
// ends in one, sorted. The entries are not looked at: one may be a folder or
// a device named like a picture. true when dir could be read (the list may
// be empty); false, with *pPaths empty and errno as opendir left it, when it
// could not, or dir is "".
bool ListPictureFiles(const std::string &dir, std::vector<std::string> *pPaths,
                  PictureNameRule isPicture = HasJpgExtension);

// Why a sub-folder of a walk was passed over.
enum class FolderSkip {
    Unreadable,  // it could not be opened or read (nErrno says why)
    Link,        // a symbolic link to a folder: not followed
    Repeated,    // the same folder reached a second time (a bind mount)
    LeftOut,     // the folder the caller asked to leave out
    TooDeep,     // more than kMaxFolderDepth folders below the top one
};

struct SkippedFolder {
    std::string path;  // as it would have been spelt in the list
    FolderSkip why = FolderSkip::Unreadable;
    int nErrno = 0;    // for Unreadable
};

// How many folders deep a walk goes below the folder it starts from. Each
// level costs an open folder; a picture path of a list holds at most 259
// bytes, which no deeper picture could fit in.
constexpr int kMaxFolderDepth = 128;

// The pictures of a folder tree. The paths begin with dir as it is spelt,
// then "/" (not doubled), then the folders below it: "in/2023/june/x.jpg".
// Order: the folder's own names as ListPictureFiles gives them, then each
// sub-folder in byte order of its name, walked the same way before the next
// one begins (depth first). A sub-folder named like a picture is walked,
// not listed; every other name isPicture takes is listed unexamined, as
// above.
//
// Symbolic links to folders below dir are not followed, so that no link can
// lead the walk in a circle or out of the tree (dir itself may be a link);
// links named like pictures are listed as any entry is. A folder reached a
// second time (through a bind mount) is not walked again. A sub-folder that
// cannot be opened or read is passed over and the walk goes on. leaveOut
// (may be "") names a folder that is never walked when met below dir: the
// output directory of a run, whose pictures are earlier outputs. Every
// sub-folder passed over is told in *pSkipped (may be NULL).
// true when dir could be opened; false, with *pPaths empty and errno set,
// as ListPictureFiles.
bool ListPictureTree(const std::string &dir, std::vector<std::string> *pPaths,
                 std::vector<SkippedFolder> *pSkipped = nullptr, const std::string &leaveOut = std::string(),
                 PictureNameRule isPicture = HasJpgExtension);

#endif
