#include "ConversionPlan.h"

#include "ImageLibrary.h"

#include <algorithm>
#include <cstring>

namespace {

// Nearest neighbour straight to the new size needs that load, and the
// stretch it stands for: a library without the stretch fails the picture
// where the plain conversion would, at the stretch.
bool CanLoadStretched()
{
    return ImageLibrary::Has(ImageLibrary::Entry::ImageObjectLoadStretched) &&
           ImageLibrary::Has(ImageLibrary::Entry::StretchImageObject);
}

bool TurnsUpright(const AppSettingsRecord &settings)
{
    return settings.AutoOrient && CanTurnUpright();
}

} // namespace

ConversionPlan PlanConversion(const AppSettingsRecord &settings, bool bOnePic)
{
    ConversionPlan plan;
    plan.bOnePic = bOnePic;
    plan.outputRoot.assign(settings.OutputPath, strnlen(settings.OutputPath, sizeof settings.OutputPath));

    plan.bSmooth = settings.Resample == ResampleSmooth && CanResizeSmoothly();
    plan.bTurnFirst = TurnsUpright(settings);
    if (settings.KeepMetadata && CanKeepMetadata()) {
        plan.nKeepMetadata = RASTREL_METADATA_ICC | RASTREL_METADATA_EXIF | RASTREL_METADATA_XMP;
        plan.bTurnAfter = !plan.bTurnFirst;
    }

    // A batch picture is loaded at its output size where the library can:
    // nearest neighbour decodes only the pixels it keeps, the smooth load
    // a JPEG already reduced. A picture turned first by nearest neighbour
    // is loaded whole, turned, then stretched; the single picture is cut
    // before it is resized.
    if (!bOnePic) {
        if (plan.bSmooth)
            plan.nLoad = PlanLoad::Smooth;
        else if (!plan.bTurnFirst && CanLoadStretched())
            plan.nLoad = PlanLoad::Stretched;
    }

    plan.bWholePicture = settings.OneFullPic;
    plan.nRegionLeft = settings.OneSelLeft;
    plan.nRegionTop = settings.OneSelTop;
    plan.nRegionWidth = settings.OneSelWidth;
    plan.nRegionHeight = settings.OneSelHeight;
    plan.box = OutputBoxOf(settings, bOnePic);

    plan.nFormat = settings.Format;
    plan.nQuality = settings.Quality;
    const bool bProgressive = settings.Progressive && plan.nFormat == OutputFormat::Jpeg;
    if (!bOnePic && LosslessInForce(settings)) {
        // File to file: no pixel step of the plan applies.
        plan.bLossless = true;
        plan.nLoad = PlanLoad::Whole;
        plan.bSmooth = plan.bTurnFirst = plan.bTurnAfter = false;
        plan.nKeepMetadata = settings.KeepMetadata ? RASTREL_METADATA_EXIF | RASTREL_METADATA_XMP : 0;
        plan.nSaveOptions = bProgressive ? RASTREL_SAVE_PROGRESSIVE : 0;
        return plan;
    }
    // Pixels out of a profile the new file does not keep would be shown as
    // sRGB: they are turned into sRGB. Kept with the profile, they stay.
    const bool bKeepsProfile = (plan.nKeepMetadata & RASTREL_METADATA_ICC) != 0 &&
                               (OutputFormatAbilities(plan.nFormat) & RASTREL_FORMAT_KEEPS_ICC) != 0;
    plan.bColourToSrgb = settings.ColourConvert && !bKeepsProfile && CanConvertColour();
    // Progressive and the size limit need the save with choices; a library
    // without it saves plainly, as when both are off. Only JPEG files are
    // progressive.
    if (CanSaveImageWithChoices()) {
        plan.nSaveOptions = bProgressive ? RASTREL_SAVE_PROGRESSIVE : 0;
        plan.nMaxBytes = settings.MaxSize > 0 ? settings.MaxSize : 0;
    }
    return plan;
}

bool LosslessInForce(const AppSettingsRecord &settings)
{
    return settings.Lossless && CanWriteLosslessly(settings.Format);
}

ConversionLoad PlannedLoad(const ConversionPlan &plan)
{
    ConversionLoad load;
    // Stored without loss, the picture is held whole (its pixels, or a
    // JPEG's coefficients, which take less), as a load before a stretch
    // holds it, and the stretch after it is next to nothing.
    if (plan.bLossless) {
        load.nUse = RASTREL_LOAD_STRETCH;
        load.nWidth = load.nHeight = 1;
        return load;
    }
    load.nWidth = plan.box.nWidth;
    load.nHeight = plan.box.nHeight;
    switch (plan.nLoad) {
    case PlanLoad::Stretched:
        load.nUse = RASTREL_LOAD_STRETCHED;
        break;
    case PlanLoad::Smooth:
        load.nUse = RASTREL_LOAD_SMOOTH;
        load.nWidth = load.nHeight = std::max(plan.box.nWidth, plan.box.nHeight);
        break;
    case PlanLoad::Whole:
        load.nUse = RASTREL_LOAD_STRETCH;
        break;
    }
    // Turned upright before the stretch: a second copy for the turn.
    if (plan.bTurnFirst)
        load.nUse |= RASTREL_LOAD_TURNED;
    return load;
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
