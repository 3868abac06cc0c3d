#include "ConvertPicture.h"

#include "ConvertSteps.h"
#include "PictureCost.h"

#include <cstring>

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
        return WriteFailureStep(nErrno);
    }
}

// The plan's lossless storage: the source read first (its reason, if it
// cannot be, is the load's), then written file to file, into the folder
// held open where the library can.
ConvertStep StoreLosslessly(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput,
                            ConvertOutcome &outcome)
{
    int32_t size[2] = {0, 0};
    if (!ReadStoredSize(entry.szFileName, size)) {
        outcome.failure = LastLibraryFailure();
        return CONVERT_LOAD;
    }
    int32_t nHow = 0;
    NewFileWrite write;
    const ConvertStep nFolder = WriteNewFile(
        entry, plan, pszOutput, ImageLibrary::Has(ImageLibrary::Entry::TranscodeLosslessAt),
        [&](int fd, const char *pszName) {
            return ImageLibrary::TranscodeLosslessAt(entry.szFileName, fd, pszName, plan.nSaveOptions,
                                                     plan.nKeepMetadata, &nHow) != 0;
        },
        [&](const char *pszPath) {
            return ImageLibrary::TranscodeLossless(entry.szFileName, pszPath, plan.nSaveOptions, plan.nKeepMetadata,
                                                   &nHow) != 0;
        },
        &write, &outcome.failure);
    if (nFolder != CONVERT_OK)
        return nFolder;
    if (!write.bWritten)
        return LosslessStepOf(outcome.failure, write.nErrno);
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
