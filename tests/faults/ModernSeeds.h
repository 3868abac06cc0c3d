// Builders of seed files in the newer formats (ModernSeeds.cpp), each from
// the pattern pixels of SeedImages.h; an empty result when the encoder
// refused.
#ifndef PELORIN_MODERNSEEDS_H
#define PELORIN_MODERNSEEDS_H

#include "SeedImages.h"

namespace faults {

// withExif: an EXIF chunk holding orientation 6.
Bytes MakeWebp(int width, int height, bool alpha, bool lossless, bool withExif = false);
// irot: the quarter turns of an irot box (0 for none).
Bytes MakeAvif(int width, int height, bool alpha, int irot = 0);
// channels 1 (grey), 3 or 4 (with alpha); container: an ISO BMFF file with
// an xml box instead of a bare codestream.
Bytes MakeJxl(int width, int height, int channels, bool lossless, bool container = false);
Bytes MakeHeic(int width, int height, bool alpha);

}  // namespace faults

#endif
