// A raw decode whose blocks go to its caller in runs, in place of libjpeg's
// inverse transform block by block (JpegBlockRows.cpp).
//
// libjpeg's coefficient loop calls the inverse transform once per block,
// through a function pointer, with the block's place worked out again each
// time; for a decode that transforms a row or two of each block, or none,
// that call and that bookkeeping cost as much as the transform. Here the
// loop is replaced: the entropy decoder fills a few MCUs at a time into
// runs of consecutive blocks, one run per component and block row, and the
// caller's sink takes each run whole. A picture in several scans (a
// progressive one) gives its runs straight from libjpeg's coefficient
// arrays, a block row at a time.
//
// Everything else is libjpeg's: the entropy decoder, the markers and
// restart intervals, the warnings, the end of the scan and of the file, so
// a file fails here exactly where libjpeg's own loop fails on it.
#ifndef RASTREL_JPEGBLOCKROWS_H
#define RASTREL_JPEGBLOCKROWS_H

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kit {

// What takes the blocks of a raw decode.
class JpegBlockSink {
public:
    // count (at least 1) blocks of component `component` (its index in the
    // frame), block row `row` (counted over the picture), block columns
    // column to column + count - 1, one after the other at pBlocks, their
    // coefficients in natural order as the entropy decoder left them (not
    // dequantized). Only blocks inside the component's width_in_blocks x
    // height_in_blocks come, each once, rows in order. pOutput: the rows of
    // the caller's buffer given to jpeg_read_raw_data for the component,
    // where libjpeg's transform would write: block (row, x) at rows
    // 8 * (row % v_samp_factor) on, from sample 8 * x. The sink must not
    // keep pBlocks past the call.
    virtual void Blocks(int component, JDIMENSION row, JDIMENSION column, JDIMENSION count,
                        const JBLOCK *pBlocks, JSAMPARRAY pOutput) = 0;
    // After the last run of each block row (iMCU row), before
    // jpeg_read_raw_data returns.
    virtual void EndOfRow() {}

protected:
    ~JpegBlockSink() = default;
};

// Installs the loop on pInfo, after jpeg_start_decompress in raw mode at
// full scale (each component's DCT_scaled_size 8): each jpeg_read_raw_data
// then hands the next block row's blocks to pSink, which must outlive the
// decode, and writes nothing itself. False, with libjpeg's loop left in
// place, for a picture in several scans whose coefficients are not all
// complete (libjpeg smooths such blocks before the transform) or a
// decompressor set up otherwise. The loop's state lives in pInfo's image
// pool; it stands in for libjpeg's inverse-transform module (pInfo->idct),
// whose entry points the decode no longer calls.
bool UseBlockRows(j_decompress_ptr pInfo, JpegBlockSink *pSink);

// The bytes UseBlockRows keeps for the picture whose header pInfo holds:
// the few MCUs the entropy decoder fills at a time.
uint64_t BlockRowsFootprint(const jpeg_decompress_struct *pInfo);

}  // namespace kit

#endif
