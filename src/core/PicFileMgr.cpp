/*
 * Keeps the list of pictures to convert and fills in their dimensions and file sizes through the
 * image library. A path is checked, compared with those already listed and stored in a heap entry;
 * the list holds bare pointers, so an entry is deleted here when it leaves the list. Measuring
 * happens at once, or later over several threads when the caller collects the unmeasured entries.
 * Walks share one position kept by the list. The image library is loaded before pictures are added
 * and freed after the last entry is gone.
 */
#include "PicFileMgr.h"

#include "BatchRunner.h"
#include "CxList.h"
#include "ImageLibrary.h"
#include "PictureFolder.h"
#include "LibraryError.h"
#include "OutputPlan.h"
#include "PictureCost.h"
#include "WinUtil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Pictures are regular files; a directory, a device or a pipe (which would
// block the reader) is not.
bool IsRegularFile(const char *pszPath)
{
    // stat follows links, so a link to a picture passes and a broken link does not.
    struct stat st;
    return stat(pszPath, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// False with an empty reason means the entry was NULL or its name had no terminating NUL; the
// later failures all give a reason.
bool ReadPictureInfo(PictureEntry *pEntry, std::string *pReason)
{
    std::string reason;
    std::string &why = pReason ? *pReason : reason;
    why.clear();
    if (!pEntry || strnlen(pEntry->szFileName, sizeof pEntry->szFileName) >= sizeof pEntry->szFileName)
        return false;
    struct stat st;
    if (stat(pEntry->szFileName, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "Is a directory" : "not a regular file";
        return false;
    }
    // Cleared only once the file is known to be there, so a vanished file keeps its earlier
    // values. A failure after this point leaves zeros, or the width and height alone if just the
    // file size could not be read.
    pEntry->nWidth = 0;
    pEntry->nHeight = 0;
    pEntry->nFileSize = 0;
    pEntry->szNewName[0] = '\0';
    // The library's reason is read at once: its next call clears it.
    const auto failed = [&why] {
        why = LastLibraryFailure().text;
        if (why.empty())
            why = "the image library cannot read it";
        return false;
    };
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::GetImageSize(pEntry->szFileName, size))
        return failed();
    pEntry->nWidth = size[0];
    pEntry->nHeight = size[1];
    int32_t nBytes = 0;
    if (!ImageLibrary::GetImageFileSize(pEntry->szFileName, &nBytes))
        return failed();
    pEntry->nFileSize = nBytes;
    return true;
}

// Resets *pSizes first and fills it only when both queries succeed, so a failure never leaves half
// a result. pSizes must not be NULL.
bool ReadPictureHeader(const char *pszPath, PictureSizes *pSizes)
{
    *pSizes = PictureSizes();
    int32_t size[2] = {0, 0};
    int32_t nBytes = 0;
    if (!pszPath || !ImageLibrary::GetImageHeaderSize(pszPath, size)
        || !ImageLibrary::GetImageFileSize(pszPath, &nBytes))
        return false;
    pSizes->nWidth = size[0];
    pSizes->nHeight = size[1];
    pSizes->nFileSize = nBytes;
    return true;
}

PicFileMgr::PicFileMgr()
    : m_pList(new CxList)
{
    LoadImageLibrary();
}

PicFileMgr::~PicFileMgr()
{
    // The entries go first, while the list that leads to them still exists.
    Clear();
    delete m_pList;
    m_pList = nullptr;
    FreeImageLibrary();
}

bool PicFileMgr::AddFile(const char *pszPath, std::vector<PictureEntry *> *pUnmeasured)
{
    return AddListed(pszPath, 0, pUnmeasured);
}

bool PicFileMgr::AddListed(const char *pszPath, uint16_t nRootLength,
                           std::vector<PictureEntry *> *pUnmeasured)
{
    if (!pszPath || pszPath[0] == '\0')
        return false;
    // A path that does not fit the entry is refused, never cut into another name.
    if (std::strlen(pszPath) >= sizeof PictureEntry::szFileName)
        return false;
    if (!IsRegularFile(pszPath))
        return false;
    // A path already listed counts as success, but nothing is added to pUnmeasured. The text is
    // compared as it stands: "a/p.jpg" and "a/./p.jpg" become two entries.
    if (Find(pszPath))
        return true;
    PictureEntry *pEntry = new (std::nothrow) PictureEntry();
    if (!pEntry)
        return false;
    CopyCutText(pEntry->szFileName, sizeof pEntry->szFileName, pszPath);
    pEntry->nRootLength = nRootLength;
    // Queued before it joins the list, so when the vector cannot grow only the entry itself has to
    // be undone.
    if (pUnmeasured) {
        try {
            pUnmeasured->push_back(pEntry);
        } catch (const std::bad_alloc &) {
            delete pEntry;
            return false;
        }
    } else {
        // The result is not looked at: a picture that cannot be read is still listed, with its
        // sizes at 0.
        ReadPictureInfo(pEntry);
    }
    // When the list refuses the entry, its pointer must leave pUnmeasured before the delete, or
    // the caller would measure freed memory.
    if (!m_pList->Add(pEntry)) {
        if (pUnmeasured)
            pUnmeasured->pop_back();
        delete pEntry;
        return false;
    }
    return true;
}

// The entries are written in place, so they must stay alive and each appear once while this runs.
// onMeasured is called for unreadable pictures too.
void PicFileMgr::MeasurePictures(const std::vector<PictureEntry *> &entries, int nThreads,
                                 const std::function<void(size_t)> &onMeasured)
{
    const MemoryLimit limit =
        PictureMemoryLimit(DefaultMemoryBudget(), [&](size_t index) { return MeasuringBytesOf(entries[index]->szFileName); });
    RunInIndexOrder(entries.size(), nThreads, [&](size_t index) {
        RunWithinReservation([&] { return ReadPictureInfo(entries[index]); });
        if (onMeasured)
            onMeasured(index);
    }, nullptr, &limit);
}

// Two passes over the same indexes: quick header sizes first, then the full measuring under the
// memory limit. A stop seen between them skips the second pass altogether.
void PicFileMgr::MeasureHeadersThenPictures(
    const std::vector<std::string> &paths, int nThreads,
    const std::function<void(size_t, const PictureSizes &, bool)> &onHeader,
    const std::function<void(size_t, const PictureSizes &)> &onMeasured, const std::atomic<bool> *pStop)
{
    // A header is a few kilobytes read: no budget is needed for it.
    RunInIndexOrder(paths.size(), nThreads, [&](size_t index) {
        PictureSizes sizes;
        const bool bRead = ReadPictureHeader(paths[index].c_str(), &sizes);
        onHeader(index, sizes, bRead);
    }, pStop);
    if (pStop && pStop->load())
        return;
    const MemoryLimit limit =
        PictureMemoryLimit(DefaultMemoryBudget(), [&](size_t index) { return MeasuringBytesOf(paths[index]); });
    RunInIndexOrder(paths.size(), nThreads, [&](size_t index) {
        // Measured on a record of its own: the caller's entries may be on
        // show while this runs.
        PictureEntry measured;
        CopyCutText(measured.szFileName, sizeof measured.szFileName, paths[index].c_str());
        // Within what the run reserved for it (RunWithinReservation).
        PictureSizes sizes;
        // onMeasured gets no success flag; a failed read shows as a non-empty sizes.reason.
        RunWithinReservation([&] { return ReadPictureInfo(&measured, &sizes.reason); });
        sizes.nWidth = measured.nWidth;
        sizes.nHeight = measured.nHeight;
        sizes.nFileSize = measured.nFileSize;
        onMeasured(index, sizes);
    }, pStop, &limit);
}

bool HasPictureExtension(std::string_view name)
{
    // Only the last dot counts: "a.b.jpg" is asked about as ".jpg", while "a." and "a" are
    // refused. A format the library knows but cannot read is refused as well.
    const size_t nDot = name.rfind('.');
    if (nDot == std::string_view::npos || nDot + 1 == name.size())
        return false;
    // The query takes a NUL-ended text: the extension alone, with its dot.
    const std::string extension(name.substr(nDot));
    int32_t nIndex = 0;
    int32_t nAbilities = 0;
    return ImageLibrary::FindFormat(extension.c_str(), &nIndex, &nAbilities) &&
           (nAbilities & RASTREL_FORMAT_READS) != 0;
}

// True means the folder held at least one matching name, even if each was then left out, refused
// or already listed.
bool PicFileMgr::AddDirectory(const char *pszDir, const DirectoryListing &how)
{
    const bool bSubFolders = how.bSubFolders;
    if (!pszDir || pszDir[0] == '\0')
        return false;
    std::vector<std::string> paths;
    const PictureNameRule isPicture = how.bAllPictureTypes ? HasPictureExtension : HasJpgExtension;
    if (bSubFolders ? !ListPictureTree(pszDir, &paths, nullptr, how.pszLeaveOut ? how.pszLeaveOut : "", isPicture)
                    : !ListPictureFiles(pszDir, &paths, isPicture))
        return false;
    // The top folder with its "/", as the walk spelt it before each name.
    const size_t nDir = std::strlen(pszDir);
    // For "/pics" and "/pics/" alike this is 6, so "/pics/a/b.jpg" from there on is "a/b.jpg". It
    // is 0 without subfolders.
    const size_t nRoot = bSubFolders ? (pszDir[nDir - 1] == '/' ? nDir : nDir + 1) : 0;
    const std::string skipAppend = how.pszSkipAppendText ? how.pszSkipAppendText : "";
    for (const std::string &path : paths) {
        if (path.size() >= sizeof PictureEntry::szFileName)
            continue;
        // In a path without "/", npos + 1 wraps to 0 and the whole path is taken as the name.
        if (!skipAppend.empty() && IsBatchOutputName(path.substr(path.rfind('/') + 1), skipAppend))
            continue;
        AddListed(path.c_str(), static_cast<uint16_t>(nRoot), how.pUnmeasured);
    }
    return !paths.empty();
}

bool PicFileMgr::Remove(PictureEntry *pEntry)
{
    // The list is asked first, so a pointer it does not hold is never deleted.
    if (!pEntry || !m_pList->Remove(pEntry))
        return false;
    delete pEntry;
    return true;
}

size_t PicFileMgr::RemoveEntries(const std::vector<PictureEntry *> &entries)
{
    if (entries.empty())
        return 0;
    // The list is built again from the entries that stay: removing them one
    // by one would walk and renumber the list once for each.
    const std::unordered_set<const PictureEntry *> doomed(entries.begin(), entries.end());
    std::vector<PictureEntry *> kept, taken;
    kept.reserve(m_pList->GetCount());
    // Walks the list, not the request, so repeated or unlisted pointers do no harm: from A, B, C,
    // asking for B, B, X keeps A, C in order and returns 1.
    for (auto *pEntry = static_cast<PictureEntry *>(m_pList->GetFirst()); pEntry;
         pEntry = static_cast<PictureEntry *>(m_pList->GetNext()))
        (doomed.count(pEntry) ? taken : kept).push_back(pEntry);
    if (taken.empty())
        return 0;
    m_pList->RemoveAll();
    for (PictureEntry *pEntry : kept)
        m_pList->Add(pEntry);
    // Deleted only after the rebuilt list no longer refers to them.
    for (PictureEntry *pEntry : taken)
        delete pEntry;
    return taken.size();
}

bool PicFileMgr::Find(const char *pszPath)
{
    if (!pszPath)
        return false;
    // Moves the list's shared position, so adding a file during a GetNext walk disturbs that walk.
    for (auto *pEntry = static_cast<PictureEntry *>(m_pList->GetFirst()); pEntry;
         pEntry = static_cast<PictureEntry *>(m_pList->GetNext())) {
        if (std::strcmp(pEntry->szFileName, pszPath) == 0)
            return true;
    }
    return false;
}

uint32_t PicFileMgr::GetCount() const
{
    return m_pList->GetCount();
}

PictureEntry *PicFileMgr::GetAt(uint32_t nIndex)
{
    return static_cast<PictureEntry *>(m_pList->GetAt(nIndex));
}

PictureEntry *PicFileMgr::GetNext()
{
    return static_cast<PictureEntry *>(m_pList->GetNext());
}

void PicFileMgr::Clear()
{
    // GetNext runs after the current entry is deleted, so the list must step without touching the
    // entry itself.
    for (auto *pEntry = static_cast<PictureEntry *>(m_pList->GetFirst()); pEntry;
         pEntry = static_cast<PictureEntry *>(m_pList->GetNext()))
        delete pEntry;
    m_pList->RemoveAll();
}
