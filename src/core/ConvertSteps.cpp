#include "ConvertSteps.h"

#include "OutputFolder.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace {

bool SizeOfObject(ImageHandle hImage, int32_t *pWidth, int32_t *pHeight)
{
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::GetSizeOfImageObject(hImage, size) || size[0] <= 0 || size[1] <= 0)
        return false;
    *pWidth = size[0];
    *pHeight = size[1];
    return true;
}

// The box alone gives the output size: exact, enlarging allowed.
bool BoxSetsTheSize(const OutputBox &box)
{
    return box.nFit != FitWithin && !box.bNoEnlarge;
}

// One picture through the plan's steps, each a member that returns the
// step reached. A step that fails in the library takes the library's reason
// at once, before any later call (the destroy of the objects among them)
// clears it.
class PixelSteps
{
public:
    PixelSteps(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput, ConvertOutcome &outcome)
        : m_entry(entry), m_plan(plan), m_pszOutput(pszOutput), m_outcome(outcome)
    {
    }

    ConvertStep Run()
    {
        // The orientation is read only when a turn may follow.
        if (m_plan.bTurnFirst || m_plan.bTurnAfter)
            m_nOrientation = PictureOrientation(m_entry.szFileName);
        m_bTurnAfter = m_plan.bTurnAfter && m_nOrientation != 1;
        // A picture turned after its stretch is stretched as it is stored.
        m_bSwapAfter = m_bTurnAfter && SwapsSides(m_nOrientation);

        m_image.Reset();
        ImageObject created(ImageLibrary::CreateEmptyImageObject());
        m_image.Swap(created);
        if (!m_image.Get())
            return Failed(CONVERT_NO_OBJECT);
        if (m_plan.bColourToSrgb && !ImageLibrary::SetImageObjectColour(m_image.Get(), RASTREL_COLOUR_TO_SRGB))
            return Failed(CONVERT_LOAD);
        ConvertStep nStep = Load();
        if (nStep == CONVERT_OK)
            nStep = TurnFirst();
        if (nStep == CONVERT_OK)
            nStep = Cut();
        if (nStep == CONVERT_OK)
            nStep = Resize();
        if (nStep == CONVERT_OK)
            nStep = KeepDetails();
        if (nStep == CONVERT_OK)
            nStep = Save();
        if (nStep == CONVERT_OK)
            SizeOfObject(m_image.Get(), &m_outcome.measures.nNewWidth, &m_outcome.measures.nNewHeight);
        return nStep;
    }

private:
    ConvertStep Failed(ConvertStep nStep)
    {
        m_outcome.failure = LastLibraryFailure();
        return nStep;
    }

    ConvertStep Load()
    {
        const char *pszSource = m_entry.szFileName;
        if (m_plan.nLoad == PlanLoad::Whole) {
            if (!ImageLibrary::ImageObjectLoad(m_image.Get(), pszSource))
                return Failed(CONVERT_LOAD);
            SizeOfObject(m_image.Get(), &m_outcome.measures.nSourceWidth, &m_outcome.measures.nSourceHeight);
            return CONVERT_OK;
        }
        // Loaded at the output size. Unless the box alone gives it, the size
        // is worked out from the stored sides (ReadStoredSize), never from a
        // reduced picture, whose rounded sides could give a pixel less.
        int32_t stored[2] = {0, 0};
        const bool bFixed = m_plan.nLoad == PlanLoad::Stretched && BoxSetsTheSize(m_plan.box);
        const bool bSwap = (m_plan.bTurnFirst || m_bTurnAfter) && SwapsSides(m_nOrientation);
        if (bFixed) {
            m_nOutWidth = m_plan.box.nWidth;
            m_nOutHeight = m_plan.box.nHeight;
        } else {
            if (!ReadStoredSize(pszSource, stored))
                return Failed(CONVERT_LOAD);
            if (stored[0] <= 0 || stored[1] <= 0)
                return CONVERT_LOAD;
            // The fit takes the sides as the picture is written: upright
            // when it is turned, before or after its stretch.
            if (!FitOutputSize(bSwap ? stored[1] : stored[0], bSwap ? stored[0] : stored[1], m_plan.box,
                               &m_nOutWidth, &m_nOutHeight))
                return CONVERT_LOAD;
        }
        // Asked of the library in the file's stored orientation.
        const int32_t nLoadWidth = bSwap ? m_nOutHeight : m_nOutWidth;
        const int32_t nLoadHeight = bSwap ? m_nOutWidth : m_nOutHeight;
        bool bLoaded = false;
        if (m_plan.nLoad == PlanLoad::Stretched) {
            bLoaded = ImageLibrary::ImageObjectLoadStretched(m_image.Get(), pszSource, nLoadWidth, nLoadHeight,
                                                             stored) != 0;
        } else if (ImageLibrary::Has(ImageLibrary::Entry::ImageObjectLoadSmooth)) {
            // Filtered while it loads: the stretch after it has nothing left
            // to do.
            bLoaded = ImageLibrary::ImageObjectLoadSmooth(m_image.Get(), pszSource, nLoadWidth, nLoadHeight,
                                                          nullptr) != 0;
        } else {
            bLoaded = ImageLibrary::ImageObjectLoadForSize(m_image.Get(), pszSource, nLoadWidth, nLoadHeight) != 0;
        }
        if (!bLoaded)
            return Failed(CONVERT_LOAD);
        m_bSized = true;
        m_outcome.measures.nSourceWidth = stored[0];
        m_outcome.measures.nSourceHeight = stored[1];
        return CONVERT_OK;
    }

    // Upright before the region and the box apply, so that they apply to
    // the picture as it is seen.
    ConvertStep TurnFirst()
    {
        if (m_plan.bTurnFirst && m_nOrientation != 1 &&
            !ImageLibrary::OrientImageObject(m_image.Get(), m_nOrientation))
            return Failed(CONVERT_ORIENT);
        return CONVERT_OK;
    }

    // The single picture's region: in the picture as it is now, upright
    // when it was turned, as the page showed it.
    ConvertStep Cut()
    {
        if (!m_plan.bOnePic)
            return CONVERT_OK;
        RECT region;
        if (m_plan.bWholePicture) {
            const bool bSwap = m_plan.bTurnFirst && SwapsSides(m_nOrientation);
            region = RECT{0, 0, bSwap ? m_entry.nHeight : m_entry.nWidth, bSwap ? m_entry.nWidth : m_entry.nHeight};
        } else {
            // Computed wide: a region near INT32_MAX must not wrap round.
            const int64_t nRight = int64_t(m_plan.nRegionLeft) + m_plan.nRegionWidth;
            const int64_t nBottom = int64_t(m_plan.nRegionTop) + m_plan.nRegionHeight;
            if (nRight > INT32_MAX || nBottom > INT32_MAX || nRight < INT32_MIN || nBottom < INT32_MIN)
                return CONVERT_CROP;
            region = RECT{m_plan.nRegionLeft, m_plan.nRegionTop, static_cast<int32_t>(nRight),
                          static_cast<int32_t>(nBottom)};
        }
        ImageObject part(ImageLibrary::CreateEmptyImageObject());
        if (!part.Get())
            return Failed(CONVERT_NO_OBJECT);
        if (!ImageLibrary::GetImageObjectSubBlock(m_image.Get(), part.Get(), region))
            return Failed(CONVERT_CROP);
        // The region carries on; the whole picture is not needed any more.
        m_image.Swap(part);
        return CONVERT_OK;
    }

    ConvertStep Resize()
    {
        if (!m_bSized) {
            int32_t nWidth = 0;
            int32_t nHeight = 0;
            if (!SizeOfObject(m_image.Get(), &nWidth, &nHeight))
                return Failed(m_plan.bOnePic ? CONVERT_CROP : CONVERT_LOAD);
            if (!FitOutputSize(m_bSwapAfter ? nHeight : nWidth, m_bSwapAfter ? nWidth : nHeight, m_plan.box,
                               &m_nOutWidth, &m_nOutHeight))
                return CONVERT_RESIZE;
        } else if (m_plan.nLoad == PlanLoad::Stretched) {
            // Loaded at its size already.
            return CONVERT_OK;
        }
        const int32_t nStretchWidth = m_bSwapAfter ? m_nOutHeight : m_nOutWidth;
        const int32_t nStretchHeight = m_bSwapAfter ? m_nOutWidth : m_nOutHeight;
        const bool bStretched =
            m_plan.bSmooth ? ImageLibrary::StretchImageObjectSmooth(m_image.Get(), nStretchWidth, nStretchHeight) != 0
                           : ImageLibrary::StretchImageObject(m_image.Get(), nStretchWidth, nStretchHeight) != 0;
        return bStretched ? CONVERT_OK : Failed(CONVERT_RESIZE);
    }

    // The kept EXIF and XMP say orientation 1: the pixels are made upright
    // first. A source with nothing to keep, or of a format the library
    // reads no details from, leaves the object without them; the picture is
    // still converted.
    ConvertStep KeepDetails()
    {
        if (m_bTurnAfter && !ImageLibrary::OrientImageObject(m_image.Get(), m_nOrientation))
            return Failed(CONVERT_ORIENT);
        if (m_plan.nKeepMetadata != 0)
            ImageLibrary::CopyImageMetadata(m_image.Get(), m_entry.szFileName, m_plan.nKeepMetadata);
        return CONVERT_OK;
    }

    ConvertStep Save()
    {
        const ImageHandle hImage = m_image.Get();
        int32_t nResult = 0;
        NewFileWrite write;
        const ConvertStep nFolder = WriteNewFile(
            m_entry, m_plan, m_pszOutput, ImageLibrary::Has(ImageLibrary::Entry::SaveImageObjectAt),
            [&](int fd, const char *pszName) {
                return ImageLibrary::SaveImageObjectAt(hImage, fd, pszName, m_plan.nQuality, m_plan.nSaveOptions,
                                                       m_plan.nMaxBytes, &nResult) != 0;
            },
            [&](const char *pszPath) {
                if (m_plan.SavesWithChoices())
                    return ImageLibrary::SaveImageObjectEx(hImage, pszPath, m_plan.nQuality, m_plan.nSaveOptions,
                                                           m_plan.nMaxBytes, &nResult) != 0;
                nResult = m_plan.nQuality;
                return ImageLibrary::SaveImageObject(hImage, pszPath, m_plan.nQuality) != 0;
            },
            &write, &m_outcome.failure);
        if (nFolder != CONVERT_OK)
            return nFolder;
        if (write.bWritten) {
            m_outcome.nQualityWritten = nResult;
            return CONVERT_OK;
        }
        return nResult == -1 ? CONVERT_TOO_LARGE : WriteFailureStep(write.nErrno);
    }

    const PictureEntry &m_entry;
    const ConversionPlan &m_plan;
    const char *m_pszOutput = nullptr;
    ConvertOutcome &m_outcome;
    ImageObject m_image{nullptr};
    int32_t m_nOrientation = 1;
    bool m_bTurnAfter = false;
    bool m_bSwapAfter = false;
    bool m_bSized = false;  // loaded at the output size m_nOutWidth x m_nOutHeight
    int32_t m_nOutWidth = 0;
    int32_t m_nOutHeight = 0;
};

} // namespace

bool ReadStoredSize(const char *pszPath, int32_t size[2])
{
    return ImageLibrary::GetImageHeaderSize(pszPath, size) || ImageLibrary::GetImageSize(pszPath, size);
}

ConvertStep WriteNewFile(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput,
                         bool bIntoFolder, const std::function<bool(int, const char *)> &intoFolder,
                         const std::function<bool(const char *)> &byPath, NewFileWrite *pWrite,
                         LibraryFailure *pFailure)
{
    *pWrite = NewFileWrite();
    int fd = -1;
    std::string name;
    // A picture that keeps its tree gets its folders here, once there is a
    // file to write.
    if (bIntoFolder) {
        const ConvertStep nFolder = OpenOutputFolder(&entry, plan.bOnePic, plan.outputRoot, pszOutput, &fd, &name);
        if (nFolder != CONVERT_OK) {
            *pFailure = FolderFailure(errno);
            return nFolder;
        }
    } else if (!MakeTreeFolders(&entry, plan.bOnePic, plan.outputRoot, pszOutput)) {
        *pFailure = FolderFailure(errno);
        return CONVERT_FOLDER;
    }
    errno = 0;
    pWrite->bWritten = bIntoFolder ? intoFolder(fd, name.c_str()) : byPath(pszOutput);
    pWrite->nErrno = errno;
    // The library's reason, before any later call clears it.
    if (!pWrite->bWritten)
        *pFailure = LastLibraryFailure();
    if (fd >= 0)
        close(fd);
    return CONVERT_OK;
}

ConvertStep ConvertPixels(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput,
                          ConvertOutcome &outcome)
{
    return PixelSteps(entry, plan, pszOutput, outcome).Run();
}
