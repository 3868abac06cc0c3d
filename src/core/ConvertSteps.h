// ConvertSteps - the pieces of a conversion shared by the plain one
// (ConvertPicture.cpp) and the one with resizing and metadata choices
// (ConvertChoices.cpp). Internal to the core.
#ifndef PELORIN_CONVERTSTEPS_H
#define PELORIN_CONVERTSTEPS_H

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

// Notes why the conversion under way on this thread stopped at nStep, for
// ConvertPictureTo's pReason, and returns nStep. Called where the step
// fails, right after the library call that failed: that call's reason
// (LastLibraryFailure) is gone at the library's next call, and the image
// objects' destroys on the way out are such calls. The first note of an
// attempt wins: what fails after it follows from it.
ConvertStep NoteFailedStep(ConvertStep nStep);

// The same for a failure of the system's rather than the library's: the
// text of nErrno (a folder of the output that could not be made).
ConvertStep NoteFailedStep(ConvertStep nStep, int nErrno);

// The single picture's region in settings, for a whole picture of
// nFullWidth x nFullHeight when OneFullPic. false when the region's right or
// bottom does not fit 32 bits.
bool RegionOfSettings(const AppSettingsRecord &settings, int32_t nFullWidth, int32_t nFullHeight,
                      RECT *pRegion);

// Replaces the picture in image by its part in region (cut to the picture).
// CONVERT_OK, CONVERT_NO_OBJECT or CONVERT_CROP.
ConvertStep CropToRegion(ImageObject &image, const RECT &region);

// Saves hImage to pszOutput at settings' Quality, progressive and/or under
// MaxSize when asked and the library can (ConvertPictureWith), after making
// the folders of a batch picture that keeps its tree (OutputFolder.h).
// CONVERT_OK, CONVERT_FOLDER, CONVERT_TOO_LARGE, CONVERT_NOT_REGULAR or
// CONVERT_WRITE.
ConvertStep SaveConverted(ImageHandle hImage, const PictureEntry *pEntry, bool bOnePic,
                          const char *pszOutput, const AppSettingsRecord &settings);

#endif
