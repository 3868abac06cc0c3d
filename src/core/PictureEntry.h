// PictureEntry - one picture's record: its path, an optional new name, its
// measurements, and the folder it was listed from when a walk of sub-folders
// found it.
#ifndef PELORIN_PICTUREENTRY_H
#define PELORIN_PICTUREENTRY_H

#include <stdint.h>

#include <string>

struct PictureEntry {
    char szFileName[260] = {};  // full path of the source picture
    char szNewName[260] = {};   // new file name; empty: the usual naming rules
    int32_t nWidth = 0;         // pixels; 0 until measured or when measuring failed
    int32_t nHeight = 0;
    int32_t nFileSize = 0;      // bytes; 0 as above
    // Bytes at the start of szFileName that name the folder a walk of
    // sub-folders started from, with its "/": 3 for "in/2023/june/x.jpg"
    // found under "in". The rest keeps its folders under an output
    // directory. 0: listed by itself or from one folder.
    uint16_t nRootLength = 0;
};

// Measures the picture named by pEntry->szFileName through the image library.
// false, and the record untouched, for a NULL entry or a name that is not an
// existing regular file (after following links). Otherwise clears the new
// name and the three numbers, then fills width and height
// (ImageLibrary::GetImageSize) and the file size (GetImageFileSize); true
// only when both succeeded. A failed size query leaves all three 0 and skips
// the file-size query. pReason (may be NULL) receives why it failed, in the
// library's words ("Premature end of JPEG file") or the system's for a file
// that is gone; "" when it succeeded.
bool ReadPictureInfo(PictureEntry *pEntry, std::string *pReason = nullptr);

#endif
