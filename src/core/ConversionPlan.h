// ConversionPlan - how a picture becomes its new file, settled once from
// the settings and from what the bound library can do, before any picture
// is read: what is loaded and at what size, how it is turned, cut, fitted
// and resampled, what it keeps, and how it is written. One plan serves every
// picture of a run, in the window and in pelorin-batch alike, and
// ConvertWithPlan (ConvertPicture.h) carries it out picture by picture.
//
// With every choice at its default the plan is the plain conversion:
// create an image object, load the picture, stretch it to the new size (the
// single picture: cut it to its region, then stretch), save it at the
// quality, destroy the objects. A choice the bound library cannot do is left
// out of the plan, as an older library leaves out the progressive save:
// smooth resizing needs CanResizeSmoothly(), turning upright
// CanTurnUpright(), keeping metadata CanKeepMetadata(), the colours turned
// into sRGB CanConvertColour() (ImageLibrary.h), the storage without loss
// CanWriteLosslessly() (OutputFormat.h). The fit needs nothing new.
#ifndef PELORIN_CONVERSIONPLAN_H
#define PELORIN_CONVERSIONPLAN_H

#include <stdint.h>

#include <string>

#include "AppSettings.h"
#include "OutputFormat.h"
#include "OutputSize.h"
#include "PictureEntry.h"

// How the picture is loaded.
enum class PlanLoad {
    // At its stored size (Rastrel_ImageObjectLoad); the stretch follows.
    Whole,
    // Straight to the output size by nearest neighbour
    // (Rastrel_ImageObjectLoadStretched): the pixels the whole load and the
    // stretch give, without the picture ever held at its own size.
    Stretched,
    // For the smooth stretch: at the output size through the smooth load
    // (Rastrel_ImageObjectLoadSmooth), else a JPEG decoded reduced, never
    // below twice that size (Rastrel_ImageObjectLoadForSize).
    Smooth,
};

struct ConversionPlan {
    bool bOnePic = false;  // the single picture page's conversion, not a batch picture's

    // Stored again without loss (Rastrel_TranscodeLossless), file to file:
    // nothing is loaded, turned, cut or resized. Only the format, the
    // progressive choice and the kept EXIF and XMP apply (the colour profile
    // always goes along). A batch picture's choice; the single picture is
    // always cut and resized.
    bool bLossless = false;

    // Load. The output size of a picture loaded at it (Stretched, Smooth) is
    // worked out before the load, from the stored size its header gives,
    // unless the box alone sets it (exact, enlarging allowed).
    PlanLoad nLoad = PlanLoad::Whole;
    // The colours turned into sRGB from the picture's colour profile as it
    // loads (Rastrel_SetImageObjectColour), since the new file does not keep
    // the profile: it then looks as the source did. A picture without a
    // profile, or with an sRGB one, loads as it would without.
    bool bColourToSrgb = false;

    // Turn. The EXIF orientation is read when a turn may follow (a file
    // without one counts as upright).
    bool bTurnFirst = false;  // upright before the region and the fit (AutoOrient)
    bool bTurnAfter = false;  // upright after the stretch, since the kept
                              // details say upright (KeepMetadata without
                              // AutoOrient); the box then holds the picture
                              // as it is written, upright

    // Cut: the single picture's region, in the picture as it is after the
    // first turn. The whole picture when bWholePicture: the entry's measured
    // size, its sides exchanged when it was turned a quarter.
    bool bWholePicture = true;
    int32_t nRegionLeft = 0;
    int32_t nRegionTop = 0;
    int32_t nRegionWidth = 0;
    int32_t nRegionHeight = 0;

    // Fit and resample: the output size is FitOutputSize of the picture's
    // size as it is written (OutputSize.h) in box.
    OutputBox box;
    bool bSmooth = false;  // the smooth stretch (Lanczos-3), else the nearest one

    // What the new file keeps of the source: RASTREL_METADATA_* bits (the
    // colour profile, EXIF and XMP), 0 for nothing. Stored without loss, the
    // EXIF and XMP bits alone.
    int32_t nKeepMetadata = 0;

    // Encode: the save with choices (Rastrel_SaveImageObjectEx, or the save
    // into a held folder) only with options or a size limit; the plain save
    // otherwise.
    OutputFormat nFormat = OutputFormat::Jpeg;
    int32_t nQuality = 0;
    int32_t nSaveOptions = 0;  // RASTREL_SAVE_PROGRESSIVE for a progressive JPEG (also
                               // without loss)
    int32_t nMaxBytes = 0;     // the largest file; 0: no limit
    bool SavesWithChoices() const { return nSaveOptions != 0 || nMaxBytes != 0; }

    // The output directory ("" next to each source), under which a batch
    // picture listed from a tree of folders keeps its folders.
    std::string outputRoot;
};

// The plan of the single picture (bOnePic) or of a batch picture with these
// settings and the library bound now (none loaded: the plain plan, which
// then fails at its first step).
ConversionPlan PlanConversion(const AppSettingsRecord &settings, bool bOnePic);

// true when a batch picture with these settings is stored without loss:
// Lossless is on and the bound library stores the Format so
// (CanWriteLosslessly, OutputFormat.h). Off otherwise, as a choice the
// library cannot do is; its stored value stays.
bool LosslessInForce(const AppSettingsRecord &settings);

// The load a plan takes, named as Rastrel_EstimateLoadMemory names it
// (RASTREL_LOAD_STRETCHED, RASTREL_LOAD_SMOOTH or RASTREL_LOAD_STRETCH; or-ed
// with RASTREL_LOAD_TURNED when the picture is turned first), with the size
// to ask its estimate for: the box, which bounds the output size, or for
// the smooth load, whose size follows each picture's fit and turn, a square
// of the box's larger side, which bounds it either way round. Stored
// without loss: RASTREL_LOAD_STRETCH to 1 x 1, the whole picture held.
struct ConversionLoad {
    int32_t nUse = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};
ConversionLoad PlannedLoad(const ConversionPlan &plan);

// The size the single picture page shows of pEntry's picture: its stored
// size, sides exchanged when AutoOrient is on, the library can turn it and
// its orientation is 5 to 8. pOrientation (may be NULL) receives the
// orientation the page turns the picture by: 1 when it is not turned. false,
// all untouched, for a NULL argument or an unmeasured entry.
bool UprightPictureSize(const PictureEntry *pEntry, const AppSettingsRecord &settings,
                        int32_t *pWidth, int32_t *pHeight, int32_t *pOrientation = nullptr);

// The EXIF orientation of the file at pszPath, 1 to 8: 1 when the library
// cannot read it or the file holds none.
int32_t PictureOrientation(const char *pszPath);

// Orientations 5 to 8 turn the picture a quarter (or mirror it along a
// diagonal): its width and height change places.
inline bool SwapsSides(int32_t nOrientation)
{
    return nOrientation >= 5 && nOrientation <= 8;
}

#endif
