/*
 * Sets up a job's target picture and libjpeg's raw output before the derived Decode reads any
 * planes.
 */
#include "JpegTargetJob.h"

#include "SizeLimits.h"

namespace kit {

bool JpegTargetJob::StartRawDecode(jpeg_decompress_struct *pInfo, bool takes, int bpp) {
    sourceWidth = static_cast<int32_t>(pInfo->image_width);
    sourceHeight = static_cast<int32_t>(pInfo->image_height);
    if (!takes) {
        notHandled = true;
        return false;
    }
    if (!SizeAllowed(m_Width, m_Height, bpp) || !image.CreateToOverwrite(m_Width, m_Height, bpp))
        return false;
    // Only after creation, which resets the header and leaves both densities zero.
    image.Header().biXPelsPerMeter = JpegPelsPerMeter(pInfo->density_unit, pInfo->X_density);
    image.Header().biYPelsPerMeter = JpegPelsPerMeter(pInfo->density_unit, pInfo->Y_density);
    // Must precede jpeg_start_decompress, which sets up the output stages from this flag.
    pInfo->raw_data_out = TRUE;
    jpeg_start_decompress(pInfo);
    return true;
}

}  // namespace kit
