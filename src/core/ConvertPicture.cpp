#include "ConvertPicture.h"

#include <cerrno>

#include "ConvertChoices.h"
#include "ConvertSteps.h"
#include "ImageLibrary.h"
#include "LibraryError.h"
#include "OutputFolder.h"
#include "PictureCost.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Why the attempt under way on this thread failed (NoteFailedStep).
thread_local ConvertReason t_reason;
thread_local bool t_bReasonNoted = false;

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
        return NoteFailedStep(CONVERT_LOAD);
    pMeasures->nSourceWidth = size[0];
    pMeasures->nSourceHeight = size[1];
    return CONVERT_OK;
}

// One attempt at ConvertPictureTo's conversion.
bool ConvertOnce(const PictureEntry *pEntry, bool bOnePic, const AppSettingsRecord &settings,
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

    // Smooth resizing, another fit, turning upright and kept metadata take
    // their own path; without any of them the conversion is the plain one.
    if (UsesConvertChoices(settings))
        return Finish(ConvertWithChoices(pEntry, bOnePic, settings, pszOutput, pMeasures), pStep);

    ImageObject image(ImageLibrary::CreateEmptyImageObject());
    if (!image.Get())
        return Finish(NoteFailedStep(CONVERT_NO_OBJECT), pStep);
    const bool bLoadStretched = !bOnePic && CanLoadStretched();
    if (bLoadStretched) {
        const ConvertStep nLoaded =
            LoadStretched(image.Get(), pEntry->szFileName, nNewWidth, nNewHeight, pMeasures);
        if (nLoaded != CONVERT_OK)
            return Finish(nLoaded, pStep);
    } else {
        if (!ImageLibrary::ImageObjectLoad(image.Get(), pEntry->szFileName))
            return Finish(NoteFailedStep(CONVERT_LOAD), pStep);
        int32_t size[2] = {0, 0};
        if (ImageLibrary::GetSizeOfImageObject(image.Get(), size)) {
            pMeasures->nSourceWidth = size[0];
            pMeasures->nSourceHeight = size[1];
        }
    }

    if (bOnePic) {
        RECT region;
        if (!RegionOfSettings(settings, pEntry->nWidth, pEntry->nHeight, &region))
            return Finish(CONVERT_CROP, pStep);
        const ConvertStep nCrop = CropToRegion(image, region);
        if (nCrop != CONVERT_OK)
            return Finish(nCrop, pStep);
    }

    if (!bLoadStretched && !ImageLibrary::StretchImageObject(image.Get(), nNewWidth, nNewHeight))
        return Finish(NoteFailedStep(CONVERT_RESIZE), pStep);
    const ConvertStep nSave = SaveConverted(image.Get(), pEntry, bOnePic, pszOutput, settings);
    if (nSave != CONVERT_OK)
        return Finish(nSave, pStep);
    pMeasures->nNewWidth = nNewWidth;
    pMeasures->nNewHeight = nNewHeight;
    return Finish(CONVERT_OK, pStep);
}

} // namespace

ConvertStep NoteFailedStep(ConvertStep nStep)
{
    if (!t_bReasonNoted) {
        const LibraryFailure failure = LastLibraryFailure();
        t_reason.nCode = failure.nCode;
        t_reason.text = failure.text;
        t_bReasonNoted = true;
    }
    return nStep;
}

ConvertStep NoteFailedStep(ConvertStep nStep, int nErrno)
{
    if (!t_bReasonNoted) {
        t_reason.nCode = 0;
        // The folders of a kept tree refuse a name that is not a folder of
        // the tree with ENOTDIR (OutputFolder.h), a link out of it too.
        if (nStep == CONVERT_FOLDER && nErrno == ENOTDIR)
            t_reason.text = "a name on the way is not a folder of the tree (a file, or a link out of it)";
        else
            t_reason.text = nErrno != 0 ? std::strerror(nErrno) : "";
        t_bReasonNoted = true;
    }
    return nStep;
}

bool ConvertPictureWith(const PictureEntry *pEntry, bool bOnePic,
                        const AppSettingsRecord &settings, ConvertStep *pStep,
                        ConvertMeasures *pMeasures, ConvertReason *pReason)
{
    char szOutput[kMaxOutputPath + 1];
    const bool bNamed = MakeOutputPath(pEntry, bOnePic, settings, szOutput, sizeof szOutput);
    return ConvertPictureTo(pEntry, bOnePic, settings, bNamed ? szOutput : nullptr, pStep, pMeasures, pReason);
}

bool ConvertPictureTo(const PictureEntry *pEntry, bool bOnePic, const AppSettingsRecord &settings,
                      const char *pszOutput, ConvertStep *pStep, ConvertMeasures *pMeasures,
                      ConvertReason *pReason)
{
    // Within the memory a batch run reserved for the picture, when there is
    // such a run: each attempt starts afresh, its reason too.
    ConvertStep nStep = CONVERT_OK;
    ConvertMeasures measures;
    const bool bDone = RunWithinReservation([&] {
        measures = ConvertMeasures();
        t_reason = ConvertReason();
        t_bReasonNoted = false;
        return ConvertOnce(pEntry, bOnePic, settings, pszOutput, &nStep, &measures);
    });
    if (pMeasures)
        *pMeasures = measures;
    if (pReason)
        *pReason = bDone ? ConvertReason() : t_reason;
    Finish(nStep, pStep);
    return bDone;
}

ConversionLoad BatchConversionLoad(const AppSettingsRecord &settings)
{
    ConversionLoad load;
    load.nUse = RASTREL_LOAD_STRETCH;
    load.nWidth = settings.Width;
    load.nHeight = settings.Height;
    // The same choices as ConvertPictureTo and ConvertWithChoices make.
    if (UsesConvertChoices(settings)) {
        if (ResizesSmoothly(settings)) {
            load.nUse = RASTREL_LOAD_SMOOTH;
            load.nWidth = load.nHeight = std::max(settings.Width, settings.Height);
        }
        // Turned upright before the stretch: a second copy for the turn.
        if (TurnsUpright(settings))
            load.nUse |= RASTREL_LOAD_TURNED;
    } else if (CanLoadStretched()) {
        load.nUse = RASTREL_LOAD_STRETCHED;
    }
    return load;
}

bool ConvertPicture(const PictureEntry *pEntry, bool bOnePic, ConvertStep *pStep, ConvertReason *pReason)
{
    return ConvertPictureWith(pEntry, bOnePic, AppSettings, pStep, nullptr, pReason);
}

bool RegionOfSettings(const AppSettingsRecord &settings, int32_t nFullWidth, int32_t nFullHeight,
                      RECT *pRegion)
{
    if (settings.OneFullPic) {
        *pRegion = RECT{0, 0, nFullWidth, nFullHeight};
        return true;
    }
    // Computed wide: a region near INT32_MAX must not wrap round.
    const int64_t nRight = int64_t(settings.OneSelLeft) + settings.OneSelWidth;
    const int64_t nBottom = int64_t(settings.OneSelTop) + settings.OneSelHeight;
    if (nRight > INT32_MAX || nBottom > INT32_MAX || nRight < INT32_MIN || nBottom < INT32_MIN)
        return false;
    *pRegion = RECT{settings.OneSelLeft, settings.OneSelTop, static_cast<int32_t>(nRight),
                    static_cast<int32_t>(nBottom)};
    return true;
}

ConvertStep CropToRegion(ImageObject &image, const RECT &region)
{
    ImageObject part(ImageLibrary::CreateEmptyImageObject());
    if (!part.Get())
        return NoteFailedStep(CONVERT_NO_OBJECT);
    if (!ImageLibrary::GetImageObjectSubBlock(image.Get(), part.Get(), region))
        return NoteFailedStep(CONVERT_CROP);
    // The region carries on; the whole picture is not needed any more.
    image.Swap(part);
    return CONVERT_OK;
}

ConvertStep SaveConverted(ImageHandle hImage, const PictureEntry *pEntry, bool bOnePic,
                          const char *pszOutput, const AppSettingsRecord &settings)
{
    const bool bChoices = (settings.Progressive || settings.MaxSize > 0) && CanSaveImageWithChoices();
    const int32_t nOptions = bChoices && settings.Progressive ? RASTREL_SAVE_PROGRESSIVE : 0;
    const int32_t nMaxBytes = bChoices && settings.MaxSize > 0 ? settings.MaxSize : 0;
    int32_t nResult = 0;
    bool bSaved = false;
    // The library tells a name that is not a regular file by EINVAL.
    if (ImageLibrary::Has(ImageLibrary::Entry::SaveImageObjectAt)) {
        // Into the folder held open: a folder swapped for a link while the
        // picture is written cannot lead it elsewhere. A picture that keeps
        // its tree gets its folders here, once there is a picture to write.
        int fd = -1;
        std::string name;
        const ConvertStep nFolder = OpenOutputFolder(pEntry, bOnePic, settings, pszOutput, &fd, &name);
        if (nFolder != CONVERT_OK)
            return NoteFailedStep(nFolder, errno);
        errno = 0;
        bSaved = ImageLibrary::SaveImageObjectAt(hImage, fd, name.c_str(), settings.Quality, nOptions, nMaxBytes,
                                                 &nResult) != 0;
        const int nError = errno;
        close(fd);
        errno = nError;
    } else {
        // A library without the save into a folder saves by the path.
        if (!bOnePic && !MakeTreeFolders(pEntry, settings))
            return NoteFailedStep(CONVERT_FOLDER, errno);
        errno = 0;
        bSaved = bChoices ? ImageLibrary::SaveImageObjectEx(hImage, pszOutput, settings.Quality, nOptions,
                                                            nMaxBytes, &nResult) != 0
                          : ImageLibrary::SaveImageObject(hImage, pszOutput, settings.Quality) != 0;
    }
    if (bSaved)
        return CONVERT_OK;
    if (nResult == -1)
        return NoteFailedStep(CONVERT_TOO_LARGE);
    return NoteFailedStep(errno == EINVAL ? CONVERT_NOT_REGULAR : CONVERT_WRITE);
}
