// The inverse DCT of the sampled decode, only where the sampling reads.
//
// A decode straight to a much smaller size reads a row or two of most
// blocks. libjpeg's own inverse transform writes all 64 samples of every
// block; the one here takes the blocks from the decode's own coefficient
// loop (JpegBlockRows.h) and, per block, runs the column pass (all eight
// columns at once) and queues the rows the caller marked as read; the row
// pass then runs on eight queued rows at a time, from one block or several.
// A block with no row or no column read is not transformed at all.
//
// The samples it writes are libjpeg-turbo's (its SIMD islow transform, see
// JpegIdctKernels.h). Before it takes a component over, a few blocks of
// extreme coefficients go through both; where the library answers
// differently (its plain C transform, chosen when the processor or the
// environment rules out SIMD), the library's transform does that
// component's blocks, still from the same loop.
#ifndef RASTREL_JPEGPARTIALIDCT_H
#define RASTREL_JPEGPARTIALIDCT_H

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kit {

struct PartialIdct;

// The vector kernels of one instruction set (JpegIdctKernels.h).
struct IdctKernels {
    // 64 coefficients (natural order) and their quantizers into the rows of
    // the column pass's 16-bit output whose bits are set in wanted (not
    // zero), in order, at pRows[0], pRows[1], ...; or, for a block whose
    // coefficients but the first are all zero (every sample the same),
    // nothing, and that sample is returned; -1 otherwise.
    int (*columns)(const int16_t *pCoefficients, const int16_t *pQuant, unsigned wanted, int16_t (*pRows)[8]);
    // Eight rows of the column pass into eight samples each; the first
    // count rows are stored at ppOut[i].
    void (*rows)(const int16_t (*pRows)[8], uint8_t *const *ppOut, int count);
    // A run of blocks of a component taken over (JpegBlockSink::Blocks,
    // with pOutput at the block row's first row), and the end of a block
    // row: every queued row transformed and stored.
    void (*blocks)(PartialIdct &state, int component, JDIMENSION row, JDIMENSION column, JDIMENSION count,
                   const JBLOCK *pBlocks, JSAMPARRAY pOutput);
    void (*finishRow)(PartialIdct &state);
};

// Null where the build has no such code. Avx2IdctKernels is compiled for
// AVX2: call it only on a processor that has it (SampledIdctAvailable).
const IdctKernels *Sse2IdctKernels();
const IdctKernels *Avx2IdctKernels();

// Which transform the sampled decode runs. Best: AVX2 where the processor
// has it, else SSE2 (x86), else the library's. The others force one, for
// the tests; a forced set the processor lacks falls back to the library.
// Library leaves the whole decode to libjpeg's loop and transform.
enum class IdctChoice { Best, Library, Sse2, Avx2 };
void ChooseSampledIdct(IdctChoice choice);
// True when the processor and the build can run that choice's kernels.
bool SampledIdctAvailable(IdctChoice choice);
// How many components the partial transform has taken over so far.
uint64_t SampledIdctComponentsTaken();

// What one component of a raw decode reads: per block column, nonzero when
// any sample of it is read; per block row (counted over the picture), a
// bit for each of its eight rows that is read.
struct IdctReads {
    const uint8_t *columnsRead = nullptr;
    JDIMENSION columnCount = 0;
    const uint8_t *rowsRead = nullptr;
    JDIMENSION rowCount = 0;
};

// Installs the decode's own coefficient loop on pInfo (after
// jpeg_start_decompress, in raw mode, at full scale) with the partial
// transform for each component whose reads are given (an array of
// num_components; the marks they point to must outlive the decode) and the
// library's for the others. False, with libjpeg's loop and transform left in
// place, where the loop does not take the picture (UseBlockRows) or the
// choice is Library. The state lives in pInfo's image pool.
bool UseSampledIdct(j_decompress_ptr pInfo, const IdctReads *pReads);

// The same transform, for a decode that keeps every sample (the smooth
// decode at full size) and drives the loop itself: every block of the
// components whose bit is set in components (bit c for component c), the
// others left to the library's transform, all through the state's Blocks
// and EndOfRow (JpegPartialIdctState.h). Null where the choice is the
// library's. The state lives in pInfo's image pool.
PartialIdct *MakeWholeBlockIdct(j_decompress_ptr pInfo, unsigned components);

}  // namespace kit

#endif
