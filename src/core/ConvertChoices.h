// ConvertChoices - the conversion with the choices beyond the plain one:
// smooth resizing (Resample), keeping the proportions (Fit), not enlarging
// (NoEnlarge), turning photos upright (AutoOrient) and keeping the colour
// profile and photo details (KeepMetadata).
//
// A choice the bound library cannot do is left out, as an older library
// leaves out the progressive save: smooth resizing needs
// CanResizeSmoothly(), turning upright CanTurnUpright(), keeping metadata
// CanKeepMetadata() (ImageLibrary.h). The fit needs nothing new.
#ifndef PELORIN_CONVERTCHOICES_H
#define PELORIN_CONVERTCHOICES_H

#include <stdint.h>

#include "ConvertPicture.h"

// true when settings asks for any of the choices above, so that the
// conversion takes ConvertWithChoices; false for the plain conversion.
bool UsesConvertChoices(const AppSettingsRecord &settings);

// true when settings ask for smooth resizing and the bound library can do it;
// without the library's exports the plain stretch is used.
bool ResizesSmoothly(const AppSettingsRecord &settings);

// true when settings ask for photos turned upright and the bound library
// can read the orientation and turn the picture.
bool TurnsUpright(const AppSettingsRecord &settings);

// The conversion of ConvertPictureTo, once its arguments were checked, in
// these steps:
//  1. The EXIF orientation is read when AutoOrient or KeepMetadata is on (a
//     file without one counts as upright).
//  2. Load. A batch picture (not bOnePic) resized smoothly is loaded for its
//     output size: a JPEG is decoded already reduced, never below twice that
//     size (the size asked of the library is in the file's stored
//     orientation: width and height exchanged for orientations 5 to 8 when
//     the picture is turned first).
//  3. With AutoOrient the picture is turned upright, so the region and the
//     box below apply to the picture as it is seen.
//  4. The single picture is cut to its region (the whole picture, upright,
//     when OneFullPic).
//  5. The output size is FitOutputSize (OutputSize.h) of the picture's size
//     as it is written (for a batch picture its size as stored in the file;
//     upright when it is turned, in 3 or in 6) in the box, and the picture
//     is stretched to it (as stored, when it is turned in 6): smoothly with
//     Resample smooth, else by the plain stretch.
//  6. With KeepMetadata the colour profile, EXIF and XMP of the source are
//     copied (a source without any, or not a JPEG, gives a file without
//     them; that is no failure). The details written say the picture is
//     upright, so without AutoOrient the stretched picture is turned
//     upright here: the new file shows as the source did in a viewer that
//     honours the orientation, inside the box.
//  7. Saved as the plain conversion saves.
// pMeasures (not NULL, all 0) receives the source's stored size and the
// written size. Returns CONVERT_OK or the step that failed
// (CONVERT_ORIENT when turning failed).
ConvertStep ConvertWithChoices(const PictureEntry *pEntry, bool bOnePic,
                               const AppSettingsRecord &settings, const char *pszOutput,
                               ConvertMeasures *pMeasures);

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

#endif
