// The JPEG reader's decompressor, for the full decode of
// FormatHandler_Jpeg.cpp and for code beside it that drives libjpeg itself
// (the sampled decode of JpegSampledDecode.cpp).
//
// RunJpegReadJob sets a decompressor up exactly as the full decode does (the
// same input buffer, the same warnings treated as a broken file, the same
// scan limit, the same largest size) and hands it to the job after
// jpeg_read_header. An error inside the job jumps back into RunJpegReadJob,
// over the job's own frames: Decode must keep nothing with a destructor on
// its stack. What it builds lives in the job object (owned by the caller)
// or in the decompressor's pools.
#ifndef RASTREL_JPEGREADER_H
#define RASTREL_JPEGREADER_H

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kit {

class KitImage;

class JpegReadJob {
public:
    virtual ~JpegReadJob() = default;
    // Runs after the header was read and the size accepted; true when the
    // job decoded what it wanted. The decompressor is destroyed afterwards.
    virtual bool Decode(jpeg_decompress_struct *pInfo) = 0;
};

// False when the file is broken or too large, or the job said false. With
// reuseThreadMemory, large block arrays (a progressive picture's
// coefficients) go into memory the calling thread keeps for its next
// picture (JpegBlockMemory.h); else into libjpeg's own.
bool RunJpegReadJob(FILE *pFile, JpegReadJob *pJob, bool reuseThreadMemory = true);

// The DCT scaling for a picture of width x height that will be shrunk to
// fitWidth x fitHeight: the largest reduction, 1/8, 1/4 or 1/2, whose sides
// (rounded up, as libjpeg rounds them) are still at least twice the target,
// so that the smooth stretch after it has detail to filter. 1 for no target.
unsigned JpegScaleFor(JDIMENSION width, JDIMENSION height, int32_t fitWidth, int32_t fitHeight);

// RunJpegReadJob on the regular file at path, closed before this returns;
// false also when it cannot be opened.
bool RunJpegReadJobOnPath(const char *path, JpegReadJob *pJob, bool reuseThreadMemory = true);

// The resolution the reader stores from a JFIF header, in pixels a metre.
int32_t JpegPelsPerMeter(unsigned unit, unsigned density);

// The bytes libjpeg keeps for the coefficients of a picture stored in
// several scans (a progressive one), whose header pInfo holds: 0 for a
// picture in one scan, decoded a block row at a time.
uint64_t JpegCoefficientBytes(const jpeg_decompress_struct *pInfo);

// Whether the decodes that work in the stored planes take the picture whose
// header pInfo holds: grey, YCbCr or RGB, each component a whole fraction
// of the largest sampling. libjpeg's own upsampling refuses the other
// samplings ("Fractional sampling not implemented yet"), so a picture the
// full load refuses is refused on every path.
bool JpegDecodesInPlanes(const jpeg_decompress_struct *pInfo);

// The outcome of a sampled decode.
enum class SampledJpeg {
    Done,        // *pImage holds the picture stretched to the size asked
    NotHandled,  // a picture of another kind: decode it fully, then stretch
    Failed,      // the file did not decode this way
};

// Decodes the JPEG at path straight to width x height by nearest neighbour,
// giving the pixels (and header) that a full decode followed by
// KitImage::Resize gives. *pSourceWidth and *pSourceHeight receive the
// picture's own size when Done.
SampledJpeg LoadJpegSampled(const char *path, int32_t width, int32_t height, KitImage *pImage,
                            int32_t *pSourceWidth, int32_t *pSourceHeight);

// The bytes a sampled decode of the picture whose header pInfo holds (after
// jpeg_read_header) to width x height keeps besides its result: its block
// rows and, for a picture in several scans, libjpeg's coefficients. false
// when LoadJpegSampled leaves that picture to the full decode.
bool SampledJpegFootprint(const jpeg_decompress_struct *pInfo, int32_t width, int32_t height,
                          uint64_t *pBytes);

}  // namespace kit

#endif
