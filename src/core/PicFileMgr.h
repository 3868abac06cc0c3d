// PicFileMgr - the list of pictures to convert. It owns every PictureEntry it
// lists, refuses missing files and paths that do not fit 260 bytes, skips
// paths already listed, and measures each new picture through the image
// library, on which it keeps one reference for its lifetime.
#ifndef PELORIN_PICFILEMGR_H
#define PELORIN_PICFILEMGR_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PictureEntry.h"

class CxList;

// One picture's measurements, as ReadPictureInfo leaves them in an entry.
struct PictureSizes {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFileSize = 0;
    std::string reason;  // a full measure that failed: why (ReadPictureInfo); else ""
};

// The sizes a picture's header gives (ImageLibrary::GetImageHeaderSize),
// with the file's length: for a picture that decodes, what ReadPictureInfo
// measures, without decoding it. false, and all three 0, when the header
// cannot be read (or the library lacks the header reader) or the length
// cannot be had, as ReadPictureInfo leaves an unreadable picture.
bool ReadPictureHeader(const char *pszPath, PictureSizes *pSizes);

// How AddDirectory lists a folder; the defaults list its own *.jpg only,
// each measured at once.
struct DirectoryListing {
    // The names of every folder below too, in the order and by the rules
    // of ListPictureTree (PictureFolder.h); each new entry records the
    // length of its top folder (PictureEntry::nRootLength), so that its
    // output keeps its folders. A picture listed already keeps its record.
    bool bSubFolders = false;
    // With bSubFolders, the folder not walked (may be NULL).
    const char *pszLeaveOut = nullptr;
    // Every name of a picture type the image library reads
    // (HasPictureExtension), not only *.jpg.
    bool bAllPictureTypes = false;
    // Leaves out the names an earlier batch run with that append text wrote
    // (IsBatchOutputName in OutputPlan.h); they still count as matches.
    // NULL or "": none.
    const char *pszSkipAppendText = nullptr;
    // As for AddFile: the new entries are left unmeasured and gathered here.
    std::vector<PictureEntry *> *pUnmeasured = nullptr;
};

// true when name ends in the extension of a format the bound image library
// reads (Rastrel_FindFormat, any case: "x.PNG", "y.heic"); false without a
// library, or one without the format query.
bool HasPictureExtension(std::string_view name);

class PicFileMgr
{
public:
    // Creates the list and takes a reference on the image library (the
    // first reference loads it; see ImageLibrary.h).
    PicFileMgr();
    // Frees every entry and gives the reference back.
    virtual ~PicFileMgr();
    PicFileMgr(const PicFileMgr &) = delete;
    PicFileMgr &operator=(const PicFileMgr &) = delete;

    // Lists one picture file. true when pszPath is listed afterwards (added
    // now, or already listed: then nothing changes). false, nothing added,
    // for NULL, "", a path of 260 bytes or more, a name that is not a
    // regular file (after following links; directories, devices and pipes
    // are not pictures), or an allocation failure. A file the library cannot
    // measure is listed with 0 x 0 pixels and 0 bytes. The new entry is last.
    // With pUnmeasured, a new entry is not measured here but appended to
    // *pUnmeasured, listed with 0 x 0 pixels and 0 bytes until
    // MeasurePictures (or ReadPictureInfo) measures it: the caller measures
    // the new files of one addition together.
    bool AddFile(const char *pszPath, std::vector<PictureEntry *> *pUnmeasured = nullptr);

    // Lists every entry of the directory (not of its sub-directories) whose
    // name ends in ".jpg" without regard to case, joined as "<dir>/<name>"
    // (one "/" is not doubled when pszDir already ends in one), in byte order
    // of the names. Each goes through AddFile; a joined path of 260 bytes or
    // more is skipped. true when at least one name matched (even if none was
    // new); false for NULL, "", a directory that cannot be read, or no match.
    // how (DirectoryListing above) may add the folders below, leave names
    // out, and leave the new entries unmeasured.
    bool AddDirectory(const char *pszDir, const DirectoryListing &how = {});

    // Measures every entry (ReadPictureInfo) on up to nThreads threads, the
    // entries started in list order; onMeasured(index) (may be empty) is
    // called on the measuring thread after each. The decoders' own buffers
    // (a progressive JPEG's coefficients) stay within the default memory
    // budget of a batch run. No two entries may be one object, and nothing
    // else may touch them meanwhile.
    static void MeasurePictures(const std::vector<PictureEntry *> &entries, int nThreads,
                                const std::function<void(size_t)> &onMeasured);

    // A listing in two passes over the pictures at paths, each on up to
    // nThreads threads with the pictures started in list order: first every
    // header (ReadPictureHeader, onHeader(index, sizes, read)), then every
    // picture in full as ReadPictureInfo measures it (onMeasured(index,
    // sizes)); the callbacks run on the measuring threads. Nothing is
    // stored: the caller keeps what it is told. The full pass keeps the
    // decoders' buffers within the default memory budget. pStop (may be
    // NULL): once it reads true no further picture is started in either pass.
    static void MeasureHeadersThenPictures(
        const std::vector<std::string> &paths, int nThreads,
        const std::function<void(size_t, const PictureSizes &, bool)> &onHeader,
        const std::function<void(size_t, const PictureSizes &)> &onMeasured,
        const std::atomic<bool> *pStop = nullptr);

    // Takes pEntry out of the list and frees it: true. false for NULL or an
    // entry this manager does not list.
    bool Remove(PictureEntry *pEntry);

    // Takes every entry of entries that the list holds out of it and frees
    // it, in one pass over the list however many there are; entries it does
    // not list are left alone. The others keep their order. The number taken.
    size_t RemoveEntries(const std::vector<PictureEntry *> &entries);

    // true when some entry's path equals pszPath byte for byte (the file
    // system tells names apart by case). Moves the list's cursor. false for
    // NULL.
    bool Find(const char *pszPath);

    uint32_t GetCount() const;

    // The entry at nIndex (NULL past the end); it becomes the cursor.
    PictureEntry *GetAt(uint32_t nIndex);

    // The entry after the cursor, NULL at the end. GetAt(i) then GetNext()
    // until NULL walks from i to the end, one step per entry.
    PictureEntry *GetNext();

    // Frees every entry; the list is empty afterwards.
    void Clear();

protected:
    // AddFile, recording nRootLength on a new entry.
    bool AddListed(const char *pszPath, uint16_t nRootLength,
                   std::vector<PictureEntry *> *pUnmeasured = nullptr);

    CxList *m_pList = nullptr;
};

#endif
