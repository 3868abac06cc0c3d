// ConvertSteps - the steps ConvertWithPlan (ConvertPicture.h) takes on a
// picture's pixels, in the plan's order, and the write of the new file that
// the pixels' save and the lossless copy share. Internal to the core.
#ifndef PELORIN_CONVERTSTEPS_H
#define PELORIN_CONVERTSTEPS_H

#include <cerrno>
#include <functional>

#include "ConvertPicture.h"
#include "ImageLibrary.h"

// Destroys the object it holds when it goes out of scope, so every way out
// of a conversion leaves no image object behind.
class ImageObject
{
public:
    explicit ImageObject(ImageHandle hImage) : m_hImage(hImage) {}
    ~ImageObject() { Reset(); }
    ImageObject(const ImageObject &) = delete;
    ImageObject &operator=(const ImageObject &) = delete;

    ImageHandle Get() const { return m_hImage; }
    void Reset()
    {
        if (m_hImage)
            ImageLibrary::DestroyImageObject(m_hImage);
        m_hImage = nullptr;
    }
    void Swap(ImageObject &other)
    {
        ImageHandle hImage = m_hImage;
        m_hImage = other.m_hImage;
        other.m_hImage = hImage;
    }

private:
    ImageHandle m_hImage = nullptr;
};

// The stored width and height of the picture at pszPath into size, read
// from its header where the library can read it alone (the size probe
// decodes the whole file, nearly the cost of a load), else by the probe,
// which decides. false, the library's reason pending, when neither can.
bool ReadStoredSize(const char *pszPath, int32_t size[2]);

// How the library's write of a new file went.
struct NewFileWrite {
    bool bWritten = false;
    int nErrno = 0;  // errno right after the call
};

// Writes the new file pszOutput of entry. Into the folder held open
// (OpenOutputFolder, OutputFolder.h) by intoFolder(dirFd, name) when
// bIntoFolder (the bound library writes into a folder), so that a folder
// swapped for a link meanwhile cannot lead the file elsewhere; else by its
// path, through byPath(pszOutput), once the tree's folders are made
// (MakeTreeFolders). Returns CONVERT_OK once the write was called, *pWrite
// telling how it went and *pFailure holding the library's reason when it
// wrote nothing; the folder's step, with the system's reason in *pFailure,
// when the folder could not be made or opened.
ConvertStep WriteNewFile(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput,
                         bool bIntoFolder, const std::function<bool(int, const char *)> &intoFolder,
                         const std::function<bool(const char *)> &byPath, NewFileWrite *pWrite,
                         LibraryFailure *pFailure);

// The step of a write that the library refused: it tells a target name
// that is not a regular file by EINVAL.
inline ConvertStep WriteFailureStep(int nErrno)
{
    return nErrno == EINVAL ? CONVERT_NOT_REGULAR : CONVERT_WRITE;
}

// The conversion of entry by plan once its arguments were checked: load,
// turn, cut, fit and stretch, keep, save, as ConvertWithPlan tells. Fills
// outcome's measures, quality and, for a step that fails, its reason, and
// returns the step reached (CONVERT_OK when the file was written).
ConvertStep ConvertPixels(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput,
                          ConvertOutcome &outcome);

#endif
