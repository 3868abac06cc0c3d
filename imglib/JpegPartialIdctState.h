// What the partial inverse DCT keeps while it takes a decode's blocks
// (JpegPartialIdct.h): shared by the code that installs it and by the
// kernels of each instruction set (JpegIdctKernels.h).
#ifndef RASTREL_JPEGPARTIALIDCTSTATE_H
#define RASTREL_JPEGPARTIALIDCTSTATE_H

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "JpegBlockRows.h"
#include "JpegPartialIdct.h"

namespace kit {

struct PartialIdctComponent {
    // Null: the kernels do this component, where it is read; else libjpeg's
    // transform does every block.
    void (*library)(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
    IdctReads reads;
    alignas(16) int16_t quant[64];
};

// Rows waiting for the row pass, each with its place: eight make a pass,
// and a block adds up to eight more.
struct PendingIdctRows {
    alignas(16) int16_t values[16][8];
    uint8_t *pOut[16];
    int count;
};

struct PartialIdct final : JpegBlockSink {
    void Blocks(int component, JDIMENSION row, JDIMENSION column, JDIMENSION count, const JBLOCK *pBlocks,
                JSAMPARRAY pOutput) override;
    void EndOfRow() override;

    j_decompress_ptr pInfo = nullptr;
    const IdctKernels *pKernels = nullptr;
    PartialIdctComponent components[MAX_COMPONENTS] = {};
    PendingIdctRows pending = {};
};

}  // namespace kit

#endif
