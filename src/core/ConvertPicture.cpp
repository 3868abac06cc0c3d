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
    if (plan.box.nWidth <= 0 || plan.box.nHeight <= 0)
        return CONVERT_NO_SIZE;
    if (!pszOutput || pszOutput[0] == '\0' || strnlen(pszOutput, kMaxOutputPath + 1) > kMaxOutputPath)
        return CONVERT_PATH_TOO_LONG;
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
        outcome.nStep = ConvertPixels(*pEntry, plan, pszOutput, outcome);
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
