#include "ConvertChoices.h"

#include "ConvertSteps.h"
#include "ImageLibrary.h"
#include "OutputSize.h"

#include <utility>

namespace {

// Orientations 5 to 8 turn the picture a quarter (or mirror it along a
// diagonal): its width and height change places.
bool SwapsSides(int32_t nOrientation)
{
    return nOrientation >= 5 && nOrientation <= 8;
}

bool SizeOfObject(ImageHandle hImage, int32_t *pWidth, int32_t *pHeight)
{
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::GetSizeOfImageObject(hImage, size) || size[0] <= 0 || size[1] <= 0)
        return false;
    *pWidth = size[0];
    *pHeight = size[1];
    return true;
}

// Loads a batch picture that will be stretched smoothly at the size it will
// have: its stored size is read first, then the output size is worked out
// from it (not from the reduced picture, whose rounded sides could give a
// pixel less) and the library decodes a JPEG at a reduced size that keeps
// twice that; a library that filters while it loads gives the picture at
// the output size already (in the stored orientation), and the stretch
// after it has nothing left to do. *pOutWidth x *pOutHeight receives the
// output size, upright when bUpright (the picture is turned before or after
// its stretch). false when the file could not be read.
bool LoadForOutput(ImageHandle hImage, const char *pszPath, const OutputBox &box,
                   int32_t nOrientation, bool bUpright, ConvertMeasures *pMeasures,
                   int32_t *pOutWidth, int32_t *pOutHeight)
{
    // From the header where the library can read it alone: the size probe
    // decodes the whole file, nearly the cost of the load itself. A header
    // it cannot read goes to the probe, which decides.
    int32_t stored[2] = {0, 0};
    if (!ImageLibrary::GetImageHeaderSize(pszPath, stored) && !ImageLibrary::GetImageSize(pszPath, stored))
        return false;
    if (stored[0] <= 0 || stored[1] <= 0)
        return false;
    const bool bSwap = bUpright && SwapsSides(nOrientation);
    const int32_t nSeenWidth = bSwap ? stored[1] : stored[0];
    const int32_t nSeenHeight = bSwap ? stored[0] : stored[1];
    if (!FitOutputSize(nSeenWidth, nSeenHeight, box, pOutWidth, pOutHeight))
        return false;
    int32_t nLoadWidth = *pOutWidth;
    int32_t nLoadHeight = *pOutHeight;
    if (bSwap)
        std::swap(nLoadWidth, nLoadHeight);
    if (ImageLibrary::Has(ImageLibrary::Entry::ImageObjectLoadSmooth)) {
        if (!ImageLibrary::ImageObjectLoadSmooth(hImage, pszPath, nLoadWidth, nLoadHeight, nullptr))
            return false;
    } else if (!ImageLibrary::ImageObjectLoadForSize(hImage, pszPath, nLoadWidth, nLoadHeight)) {
        return false;
    }
    pMeasures->nSourceWidth = stored[0];
    pMeasures->nSourceHeight = stored[1];
    return true;
}

} // namespace

bool UsesConvertChoices(const AppSettingsRecord &settings)
{
    return settings.Resample == ResampleSmooth || settings.Fit == FitWithin || settings.NoEnlarge ||
           settings.AutoOrient || settings.KeepMetadata;
}

bool ResizesSmoothly(const AppSettingsRecord &settings)
{
    return settings.Resample == ResampleSmooth && CanResizeSmoothly();
}

bool TurnsUpright(const AppSettingsRecord &settings)
{
    return settings.AutoOrient && CanTurnUpright();
}

int32_t PictureOrientation(const char *pszPath)
{
    int32_t nOrientation = 1;
    if (!pszPath || !ImageLibrary::GetImageOrientation(pszPath, &nOrientation) ||
        nOrientation < 1 || nOrientation > 8)
        return 1;
    return nOrientation;
}

bool UprightPictureSize(const PictureEntry *pEntry, const AppSettingsRecord &settings,
                        int32_t *pWidth, int32_t *pHeight, int32_t *pOrientation)
{
    if (!pEntry || !pWidth || !pHeight || pEntry->nWidth <= 0 || pEntry->nHeight <= 0)
        return false;
    const int32_t nOrientation = TurnsUpright(settings) ? PictureOrientation(pEntry->szFileName) : 1;
    const bool bSwap = SwapsSides(nOrientation);
    *pWidth = bSwap ? pEntry->nHeight : pEntry->nWidth;
    *pHeight = bSwap ? pEntry->nWidth : pEntry->nHeight;
    if (pOrientation)
        *pOrientation = nOrientation;
    return true;
}

ConvertStep ConvertWithChoices(const PictureEntry *pEntry, bool bOnePic,
                               const AppSettingsRecord &settings, const char *pszOutput,
                               ConvertMeasures *pMeasures)
{
    const char *pszSource = pEntry->szFileName;
    const bool bSmooth = ResizesSmoothly(settings);
    const bool bKeepMetadata = settings.KeepMetadata && CanKeepMetadata();
    const bool bTurnFirst = TurnsUpright(settings);
    const int32_t nOrientation =
        bTurnFirst || bKeepMetadata ? PictureOrientation(pszSource) : 1;
    // Kept details say the picture is upright: without AutoOrient it is
    // turned after its stretch, and the box holds it as it is written.
    const bool bTurnAfter = bKeepMetadata && !bTurnFirst && nOrientation != 1;
    const bool bSwapAfter = bTurnAfter && SwapsSides(nOrientation);
    const OutputBox box = OutputBoxOf(settings, bOnePic);

    ImageObject image(ImageLibrary::CreateEmptyImageObject());
    if (!image.Get())
        return NoteFailedStep(CONVERT_NO_OBJECT);
    int32_t nOutWidth = 0;
    int32_t nOutHeight = 0;
    const bool bSized = bSmooth && !bOnePic;
    if (bSized) {
        if (!LoadForOutput(image.Get(), pszSource, box, nOrientation, bTurnFirst || bTurnAfter, pMeasures,
                           &nOutWidth, &nOutHeight))
            return NoteFailedStep(CONVERT_LOAD);
    } else {
        if (!ImageLibrary::ImageObjectLoad(image.Get(), pszSource))
            return NoteFailedStep(CONVERT_LOAD);
        SizeOfObject(image.Get(), &pMeasures->nSourceWidth, &pMeasures->nSourceHeight);
    }

    if (bTurnFirst && nOrientation != 1 && !ImageLibrary::OrientImageObject(image.Get(), nOrientation))
        return NoteFailedStep(CONVERT_ORIENT);

    int32_t nWidth = 0;
    int32_t nHeight = 0;
    if (!SizeOfObject(image.Get(), &nWidth, &nHeight))
        return NoteFailedStep(CONVERT_LOAD);
    if (bOnePic) {
        // The region is in the coordinates of the picture as it is now:
        // upright when it was turned, as the page showed it.
        RECT region;
        if (!RegionOfSettings(settings, nWidth, nHeight, &region))
            return CONVERT_CROP;
        const ConvertStep nCrop = CropToRegion(image, region);
        if (nCrop != CONVERT_OK)
            return nCrop;
        if (!SizeOfObject(image.Get(), &nWidth, &nHeight))
            return NoteFailedStep(CONVERT_CROP);
    }
    if (!bSized && !FitOutputSize(bSwapAfter ? nHeight : nWidth, bSwapAfter ? nWidth : nHeight, box,
                                  &nOutWidth, &nOutHeight))
        return CONVERT_RESIZE;

    // A picture turned after the stretch is stretched as it is stored.
    const int32_t nStretchWidth = bSwapAfter ? nOutHeight : nOutWidth;
    const int32_t nStretchHeight = bSwapAfter ? nOutWidth : nOutHeight;
    const bool bStretched = bSmooth
        ? ImageLibrary::StretchImageObjectSmooth(image.Get(), nStretchWidth, nStretchHeight) != 0
        : ImageLibrary::StretchImageObject(image.Get(), nStretchWidth, nStretchHeight) != 0;
    if (!bStretched)
        return NoteFailedStep(CONVERT_RESIZE);

    if (bKeepMetadata) {
        // The EXIF and XMP written say orientation 1: the pixels must be
        // upright.
        if (bTurnAfter && !ImageLibrary::OrientImageObject(image.Get(), nOrientation))
            return NoteFailedStep(CONVERT_ORIENT);
        // A source with nothing to keep, or not a JPEG, leaves the object
        // without metadata; the picture is still converted.
        ImageLibrary::CopyImageMetadata(image.Get(), pszSource,
                                        RASTREL_METADATA_ICC | RASTREL_METADATA_EXIF |
                                            RASTREL_METADATA_XMP);
    }

    const ConvertStep nSave = SaveConverted(image.Get(), pEntry, bOnePic, pszOutput, settings);
    if (nSave != CONVERT_OK)
        return nSave;
    SizeOfObject(image.Get(), &pMeasures->nNewWidth, &pMeasures->nNewHeight);
    return CONVERT_OK;
}
