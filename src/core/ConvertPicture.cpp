#include "ConvertPicture.h"

#include <cerrno>

#include "ImageLibrary.h"
#include "OutputFolder.h"

#include <cstring>

namespace {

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

// Reports the step reached; true only for CONVERT_OK.
bool Finish(ConvertStep nStep, ConvertStep *pStep)
{
    if (pStep)
        *pStep = nStep;
    return nStep == CONVERT_OK;
}

// A batch picture goes to its new size by nearest neighbour from the whole
// picture: a library that can decode straight to that size gives the same
// pixels without holding the picture at its own size. Without that export
// (or without the stretch it replaces) the caller loads, then stretches.
bool CanLoadStretched()
{
    return ImageLibrary::Has(ImageLibrary::Entry::ImageObjectLoadStretched) &&
           ImageLibrary::Has(ImageLibrary::Entry::StretchImageObject);
}

ConvertStep LoadStretched(ImageHandle hImage, const char *pszPath, int32_t nWidth, int32_t nHeight,
                          ConvertMeasures *pMeasures)
{
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::ImageObjectLoadStretched(hImage, pszPath, nWidth, nHeight, size))
        return CONVERT_LOAD;
    pMeasures->nSourceWidth = size[0];
    pMeasures->nSourceHeight = size[1];
    return CONVERT_OK;
}

} // namespace

bool ConvertPictureWith(const PictureEntry *pEntry, bool bOnePic,
                        const AppSettingsRecord &settings, ConvertStep *pStep,
                        ConvertMeasures *pMeasures)
{
    char szOutput[kMaxOutputPath + 1];
    const bool bNamed = MakeOutputPath(pEntry, bOnePic, settings, szOutput, sizeof szOutput);
    return ConvertPictureTo(pEntry, bOnePic, settings, bNamed ? szOutput : nullptr, pStep, pMeasures);
}

bool ConvertPictureTo(const PictureEntry *pEntry, bool bOnePic, const AppSettingsRecord &settings,
                      const char *pszOutput, ConvertStep *pStep, ConvertMeasures *pMeasures)
{
    ConvertMeasures measures;
    if (!pMeasures)
        pMeasures = &measures;
    *pMeasures = ConvertMeasures();
    if (!pEntry || pEntry->szFileName[0] == '\0')
        return Finish(CONVERT_NO_ENTRY, pStep);
    const int32_t nNewWidth = bOnePic ? settings.OneNewWidth : settings.Width;
    const int32_t nNewHeight = bOnePic ? settings.OneNewHeight : settings.Height;
    // A negative size would leave the picture at its old size, yet report it
    // converted; it is refused like a size of 0.
    if (nNewWidth <= 0 || nNewHeight <= 0)
        return Finish(CONVERT_NO_SIZE, pStep);

    if (!pszOutput || pszOutput[0] == '\0' || strnlen(pszOutput, kMaxOutputPath + 1) > kMaxOutputPath)
        return Finish(CONVERT_PATH_TOO_LONG, pStep);

    ImageObject image(ImageLibrary::CreateEmptyImageObject());
    if (!image.Get())
        return Finish(CONVERT_NO_OBJECT, pStep);
    const bool bLoadStretched = !bOnePic && CanLoadStretched();
    if (bLoadStretched) {
        const ConvertStep nLoaded =
            LoadStretched(image.Get(), pEntry->szFileName, nNewWidth, nNewHeight, pMeasures);
        if (nLoaded != CONVERT_OK)
            return Finish(nLoaded, pStep);
    } else {
        if (!ImageLibrary::ImageObjectLoad(image.Get(), pEntry->szFileName))
            return Finish(CONVERT_LOAD, pStep);
        int32_t size[2] = {0, 0};
        if (ImageLibrary::GetSizeOfImageObject(image.Get(), size)) {
            pMeasures->nSourceWidth = size[0];
            pMeasures->nSourceHeight = size[1];
        }
    }

    if (bOnePic) {
        RECT region;
        if (settings.OneFullPic) {
            region = RECT{0, 0, pEntry->nWidth, pEntry->nHeight};
        } else {
            // Computed wide: a region near INT32_MAX must not wrap round.
            const int64_t nRight = int64_t(settings.OneSelLeft) + settings.OneSelWidth;
            const int64_t nBottom = int64_t(settings.OneSelTop) + settings.OneSelHeight;
            if (nRight > INT32_MAX || nBottom > INT32_MAX || nRight < INT32_MIN ||
                nBottom < INT32_MIN)
                return Finish(CONVERT_CROP, pStep);
            region = RECT{settings.OneSelLeft, settings.OneSelTop, static_cast<int32_t>(nRight),
                          static_cast<int32_t>(nBottom)};
        }
        ImageObject part(ImageLibrary::CreateEmptyImageObject());
        if (!part.Get())
            return Finish(CONVERT_NO_OBJECT, pStep);
        if (!ImageLibrary::GetImageObjectSubBlock(image.Get(), part.Get(), region))
            return Finish(CONVERT_CROP, pStep);
        // The region carries on; the whole picture is not needed any more.
        image.Swap(part);
        part.Reset();
    }

    if (!bLoadStretched && !ImageLibrary::StretchImageObject(image.Get(), nNewWidth, nNewHeight))
        return Finish(CONVERT_RESIZE, pStep);
    // A picture that keeps its tree needs its folders; they are made once
    // there is a picture to write into them.
    if (!bOnePic && !MakeTreeFolders(pEntry, settings))
        return Finish(CONVERT_FOLDER, pStep);
    // The library tells a name that is not a regular file by EINVAL.
    errno = 0;
    const bool bChoices = settings.Progressive || settings.MaxSize > 0;
    if (bChoices && CanSaveImageWithChoices()) {
        int32_t nResult = 0;
        if (!ImageLibrary::SaveImageObjectEx(image.Get(), pszOutput, settings.Quality,
                                             settings.Progressive ? RASTREL_SAVE_PROGRESSIVE : 0,
                                             settings.MaxSize > 0 ? settings.MaxSize : 0, &nResult)) {
            if (nResult == -1)
                return Finish(CONVERT_TOO_LARGE, pStep);
            return Finish(errno == EINVAL ? CONVERT_NOT_REGULAR : CONVERT_WRITE, pStep);
        }
    } else if (!ImageLibrary::SaveImageObject(image.Get(), pszOutput, settings.Quality)) {
        return Finish(errno == EINVAL ? CONVERT_NOT_REGULAR : CONVERT_WRITE, pStep);
    }
    pMeasures->nNewWidth = nNewWidth;
    pMeasures->nNewHeight = nNewHeight;
    return Finish(CONVERT_OK, pStep);
}

bool ConvertPicture(const PictureEntry *pEntry, bool bOnePic, ConvertStep *pStep)
{
    return ConvertPictureWith(pEntry, bOnePic, AppSettings, pStep);
}
