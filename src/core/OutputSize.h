// OutputSize - the size a converted picture gets from the size asked for
// (a box of width x height) and the fit chosen.
#ifndef PELORIN_OUTPUTSIZE_H
#define PELORIN_OUTPUTSIZE_H

#include <stdint.h>

struct AppSettingsRecord;

// How a picture meets the box.
//   exact (FitExact): the picture becomes exactly width x height; its
//     proportions are not kept.
//   within (FitWithin): the largest size inside the box with the picture's
//     proportions: the side that meets the box first gets the box's side,
//     the other its share rounded to the nearest pixel (a half rounds up),
//     never below 1.
// bNoEnlarge leaves a picture at its size where the fit would make it
// larger:
//   with within, a picture already inside the box (both sides at most the
//     box's) keeps its size; a larger one is fitted as without it;
//   with exact, each side is the box's side or the source's, whichever is
//     smaller: a side is only ever made smaller, so a picture inside the box
//     keeps its size and one wider than the box but lower keeps its height
//     (800 x 300 in 640 x 480 gives 640 x 300).
struct OutputBox {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFit = 0;         // FitExact or FitWithin (AppSettings.h); others read as exact
    bool bNoEnlarge = false;
};

// The size of a nSourceWidth x nSourceHeight picture (the part converted,
// upright) in box. true and the size in *pWidth and *pHeight; false, and
// both untouched, when a side of the box or of the source is 0 or less or a
// pointer is NULL.
bool FitOutputSize(int32_t nSourceWidth, int32_t nSourceHeight, const OutputBox &box,
                   int32_t *pWidth, int32_t *pHeight);

// The box a conversion of the single picture (bOnePic) or of a batch
// picture asks for in settings: OneNewWidth x OneNewHeight or Width x
// Height, with the settings' Fit and NoEnlarge.
OutputBox OutputBoxOf(const AppSettingsRecord &settings, bool bOnePic);

#endif
