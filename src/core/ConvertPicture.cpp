#include "ConvertPicture.h"

#include "ConvertSteps.h"
#include "OutputFolder.h"
#include "PictureCost.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// What may be refused before any file is read.
ConvertStep CheckArguments(const PictureEntry *pEntry, const ConversionPlan &plan, const char *pszOutput)
{
    if (!pEntry || pEntry->szFileName[0] == '\0')
        return CONVERT_NO_ENTRY;
    if (!plan.bLossless && (plan.box.nWidth <= 0 || plan.box.nHeight <= 0))
        return CONVERT_NO_SIZE;
    if (!pszOutput || pszOutput[0] == '\0' || strnlen(pszOutput, kMaxOutputPath + 1) > kMaxOutputPath)
        return CONVERT_PATH_TOO_LONG;
    return CONVERT_OK;
}

// The step a failed lossless transcode stopped at, by the library's reason:
// the source's (it could not be read), the target's (it could not be
// written), or the pair's (no lossless way from that source to that format).
ConvertStep LosslessStepOf(const LibraryFailure &failure, int nErrno)
{
    switch (failure.nCode) {
    case RASTREL_ERR_UNSUPPORTED:
        return CONVERT_LOSSLESS;
    case RASTREL_ERR_NOT_FOUND:
    case RASTREL_ERR_UNKNOWN_FORMAT:
    case RASTREL_ERR_DAMAGED:
    case RASTREL_ERR_TOO_LARGE:
    case RASTREL_ERR_READ:
    case RASTREL_ERR_OUT_OF_MEMORY:
    case RASTREL_ERR_OVER_ALLOWANCE:
        return CONVERT_LOAD;
    default:
        break;
    }
    // The library tells a target name that is not a regular file by EINVAL.
    return nErrno == EINVAL ? CONVERT_NOT_REGULAR : CONVERT_WRITE;
}

// The plan's lossless storage: the source read first (its reason, if it
// cannot be, is the load's), then written file to file, into the folder
// held open where the library can.
ConvertStep StoreLosslessly(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput,
                            ConvertOutcome &outcome)
{
    int32_t size[2] = {0, 0};
    if (!ImageLibrary::GetImageHeaderSize(entry.szFileName, size) && !ImageLibrary::GetImageSize(entry.szFileName, size)) {
        outcome.failure = LastLibraryFailure();
        return CONVERT_LOAD;
    }
    int32_t nHow = 0;
    bool bStored = false;
    int nErrno = 0;
    if (ImageLibrary::Has(ImageLibrary::Entry::TranscodeLosslessAt)) {
        // Into the folder held open, as every other save: a folder swapped
        // for a link while the picture is written cannot lead it elsewhere.
        int fd = -1;
        std::string name;
        const ConvertStep nFolder = OpenOutputFolder(&entry, plan.bOnePic, plan.outputRoot, pszOutput, &fd, &name);
        if (nFolder != CONVERT_OK) {
            outcome.failure = FolderFailure(errno);
            return nFolder;
        }
        errno = 0;
        bStored = ImageLibrary::TranscodeLosslessAt(entry.szFileName, fd, name.c_str(), plan.nSaveOptions,
                                                    plan.nKeepMetadata, &nHow) != 0;
        nErrno = errno;
        if (!bStored)
            outcome.failure = LastLibraryFailure();
        close(fd);
    } else {
        // A library without it writes by the path.
        if (!MakeTreeFolders(&entry, plan.bOnePic, plan.outputRoot, pszOutput)) {
            outcome.failure = FolderFailure(errno);
            return CONVERT_FOLDER;
        }
        errno = 0;
        bStored = ImageLibrary::TranscodeLossless(entry.szFileName, pszOutput, plan.nSaveOptions, plan.nKeepMetadata,
                                                  &nHow) != 0;
        nErrno = errno;
        if (!bStored)
            outcome.failure = LastLibraryFailure();
    }
    if (!bStored)
        return LosslessStepOf(outcome.failure, nErrno);
    // Nothing is resized: the new picture has the source's sides.
    outcome.measures = ConvertMeasures{size[0], size[1], size[0], size[1]};
    return CONVERT_OK;
}

} // namespace

ConvertOutcome ConvertWithPlan(const PictureEntry *pEntry, const ConversionPlan &plan, const char *pszOutput)
{
    ConvertOutcome outcome;
    outcome.nStep = CheckArguments(pEntry, plan, pszOutput);
    if (outcome.nStep != CONVERT_OK)
        return outcome;
    // Within the memory a batch run reserved for the picture, when there is
    // such a run: each attempt starts afresh.
    RunWithinReservation([&] {
        outcome = ConvertOutcome();
        outcome.nStep = plan.bLossless ? StoreLosslessly(*pEntry, plan, pszOutput, outcome)
                                       : ConvertPixels(*pEntry, plan, pszOutput, outcome);
        return outcome.Converted();
    });
    return outcome;
}

bool ConvertPictureWith(const PictureEntry *pEntry, bool bOnePic,
                        const AppSettingsRecord &settings, ConvertStep *pStep,
                        ConvertMeasures *pMeasures, LibraryFailure *pFailure)
{
    char szOutput[kMaxOutputPath + 1];
    const bool bNamed = MakeOutputPath(pEntry, bOnePic, settings, szOutput, sizeof szOutput);
    return ConvertPictureTo(pEntry, bOnePic, settings, bNamed ? szOutput : nullptr, pStep, pMeasures, pFailure);
}

bool ConvertPictureTo(const PictureEntry *pEntry, bool bOnePic, const AppSettingsRecord &settings,
                      const char *pszOutput, ConvertStep *pStep, ConvertMeasures *pMeasures,
                      LibraryFailure *pFailure)
{
    const ConvertOutcome outcome = ConvertWithPlan(pEntry, PlanConversion(settings, bOnePic), pszOutput);
    if (pStep)
        *pStep = outcome.nStep;
    if (pMeasures)
        *pMeasures = outcome.measures;
    if (pFailure)
        *pFailure = outcome.failure;
    return outcome.Converted();
}

bool ConvertPicture(const PictureEntry *pEntry, bool bOnePic, ConvertStep *pStep, LibraryFailure *pFailure)
{
    return ConvertPictureWith(pEntry, bOnePic, AppSettings, pStep, nullptr, pFailure);
}
