// What the decodes straight to a size given in advance share: the sampled
// decode and the smooth one both read libjpeg's stored planes (raw mode)
// into a picture of the target size, report the picture's stored size, and
// leave the pictures they do not take to the load that decodes in colour.
#ifndef RASTREL_JPEGTARGETJOB_H
#define RASTREL_JPEGTARGETJOB_H

#include <cstdint>
#include <memory>
#include <new>

#include "JpegReader.h"
#include "KitImage.h"

namespace kit {

class JpegTargetJob : public JpegReadJob {
public:
    JpegTargetJob(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}

    KitImage image;         // the target picture, filled by Decode
    int32_t sourceWidth = 0;  // the picture's stored size
    int32_t sourceHeight = 0;
    bool notHandled = false;  // a picture this decode leaves to the load

protected:
    // The start of every Decode: notes the stored size; when the decode
    // takes the picture (takes), makes the target picture of bpp bits at
    // the file's resolution and starts libjpeg's raw decode. false when it
    // does not take it (notHandled then set) or the picture cannot be had.
    bool StartRawDecode(jpeg_decompress_struct *pInfo, bool takes, int bpp);

    const int32_t m_Width;
    const int32_t m_Height;
};

// Runs a Job (a JpegTargetJob made from width and height) on the JPEG at
// path. Result::Done gives *pImage the picture and *pSourceWidth,
// *pSourceHeight its stored size; NotHandled a picture the job does not
// take (decode it fully instead); Failed a file that did not decode.
template <typename Job, typename Result>
Result RunJpegTargetJob(const char *path, int32_t width, int32_t height, KitImage *pImage,
                        int32_t *pSourceWidth, int32_t *pSourceHeight) {
    if (!path || !pImage || width <= 0 || height <= 0)
        return Result::NotHandled;
    std::unique_ptr<Job> job(new (std::nothrow) Job(width, height));
    if (!job)
        return Result::Failed;
    if (!RunJpegReadJobOnPath(path, job.get()))
        return job->notHandled ? Result::NotHandled : Result::Failed;
    pImage->Swap(job->image);
    *pSourceWidth = job->sourceWidth;
    *pSourceHeight = job->sourceHeight;
    return Result::Done;
}

}  // namespace kit

#endif
