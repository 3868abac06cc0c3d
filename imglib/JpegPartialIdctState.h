// What the partial inverse DCT keeps while it stands in for libjpeg's
// (JpegPartialIdct.h): shared by the code that installs it and by the
// per-block entry points, which are compiled with each instruction set's
// kernels (JpegIdctKernels.h).
#ifndef RASTREL_JPEGPARTIALIDCTSTATE_H
#define RASTREL_JPEGPARTIALIDCTSTATE_H

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>
#include <jpegint.h>

#include "JpegPartialIdct.h"

namespace kit {

struct PartialIdctComponent {
    bool taken;
    IdctReads reads;
    // The block row being decoded: the rows of the caller's buffer it
    // fills, and the marks of its block rows.
    JSAMPARRAY slotRows;
    const uint8_t *rowsRead;
    JDIMENSION blockRowsHere;
    alignas(16) int16_t quant[64];
};

// Rows waiting for the row pass, each with its place: eight make a pass,
// and a block adds up to eight more.
struct PendingIdctRows {
    alignas(16) int16_t values[16][8];
    uint8_t *pOut[16];
    int count;
};

// libjpeg calls the functions in pub; the rest is ours. pub comes first, so
// that the pointer libjpeg holds is the state's too.
struct PartialIdct {
    jpeg_inverse_dct pub;
    jpeg_inverse_dct *pLibrary;
    const IdctKernels *pKernels;
    PartialIdctComponent components[MAX_COMPONENTS];
    PendingIdctRows pending;
};

inline PartialIdct *PartialIdctOf(j_decompress_ptr pInfo) { return reinterpret_cast<PartialIdct *>(pInfo->idct); }

}  // namespace kit

#endif
