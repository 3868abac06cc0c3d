// A JPEG decoded and filtered smoothly to its new size in its own planes.
//
// Decoding to colour first and filtering after pays at the decoded size for
// what is thrown away: the chroma planes widened to the picture's size, the
// colour conversion of every pixel, and a filter over three channels of
// it. Here libjpeg decodes in raw mode (at the same DCT scaling the
// reduced load uses: the largest of 1/2, 1/4, 1/8 that keeps twice the
// target), each component at its stored resolution; each plane goes
// through the Lanczos-3 filter of ResizeSmooth straight to the target, and
// the colour is converted there.
//
// A stored sample of a subsampled plane covers several pixels of the
// picture and sits at their centre, as libjpeg's fancy upsampling places it
// (the triangle filter's weights of 3/4 and 1/4 mean just that); the
// filter's positions for that plane are measured in its own samples, so
// the planes line up at the target exactly. Grey, YCbCr and RGB pictures go
// this way; CMYK and YCCK ones, and samplings libjpeg's upsampling
// refuses, are left to the load and filter in colour.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "JpegColour.h"
#include "JpegReader.h"
#include "JpegSmoothDecode.h"
#include "KitImage.h"
#include "SizeLimits.h"

namespace kit {

namespace {

class SmoothJob : public JpegReadJob {
public:
    SmoothJob(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}

    bool Decode(jpeg_decompress_struct *pInfo) override;

    KitImage image;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    bool notHandled = false;

private:
    const int32_t m_Width;
    const int32_t m_Height;
};

bool SmoothJob::Decode(jpeg_decompress_struct *pInfo) {
    sourceWidth = static_cast<int32_t>(pInfo->image_width);
    sourceHeight = static_cast<int32_t>(pInfo->image_height);
    if (!JpegDecodesInPlanes(pInfo)) {
        notHandled = true;
        return false;
    }
    const int components = pInfo->num_components;
    const int bpp = components == 1 ? 8 : 24;
    if (!SizeAllowed(m_Width, m_Height, bpp) || !image.CreateToOverwrite(m_Width, m_Height, bpp))
        return false;
    image.Header().biXPelsPerMeter = JpegPelsPerMeter(pInfo->density_unit, pInfo->X_density);
    image.Header().biYPelsPerMeter = JpegPelsPerMeter(pInfo->density_unit, pInfo->Y_density);

    const unsigned denom = JpegScaleFor(pInfo->image_width, pInfo->image_height, m_Width, m_Height);
    pInfo->scale_num = 1;
    pInfo->scale_denom = denom;
    pInfo->raw_data_out = TRUE;
    jpeg_start_decompress(pInfo);

    // Each component's whole plane at its decoded resolution, rows of
    // whole blocks (the transform writes up to the MCU's edge). The planes
    // and their filtered copies outlive jpeg_finish_decompress, which frees
    // the image pool: they go with the decompressor.
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    const JDIMENSION linesPerBlockRow = JDIMENSION(pInfo->max_v_samp_factor * pInfo->min_DCT_scaled_size);
    JSAMPARRAY planes[3] = {nullptr, nullptr, nullptr};
    JDIMENSION rowsPerBlockRow[3] = {0, 0, 0};
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        const JDIMENSION blocksWide = (comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) /
                                      JDIMENSION(comp.h_samp_factor) * JDIMENSION(comp.h_samp_factor);
        rowsPerBlockRow[c] = JDIMENSION(comp.v_samp_factor * comp.DCT_scaled_size);
        const uint64_t rowBytes = uint64_t(blocksWide) * JDIMENSION(comp.DCT_scaled_size);
        const uint64_t rows = uint64_t(pInfo->total_iMCU_rows) * rowsPerBlockRow[c];
        if (rowBytes * rows > kMaxPixelBytes)
            return false;
        planes[c] = (*pInfo->mem->alloc_sarray)(pCommon, JPOOL_PERMANENT, JDIMENSION(rowBytes), JDIMENSION(rows));
    }
    for (JDIMENSION k = 0; k < pInfo->total_iMCU_rows; ++k) {
        JSAMPARRAY here[3];
        for (int c = 0; c < components; ++c)
            here[c] = planes[c] + k * rowsPerBlockRow[c];
        if (jpeg_read_raw_data(pInfo, here, linesPerBlockRow) != linesPerBlockRow)
            return false;
    }
    // Each plane to the target. A component's sample spans this many of
    // the picture's pixels across and down. (The components' records go
    // with the image pool.)
    struct Geometry {
        double scaleAcross, scaleDown;
        int32_t width, height;
    } geometry[3];
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        const double spanAcross = double(pInfo->max_h_samp_factor) * DCTSIZE /
                                  (double(comp.h_samp_factor) * comp.DCT_scaled_size);
        const double spanDown = double(pInfo->max_v_samp_factor) * DCTSIZE /
                                (double(comp.v_samp_factor) * comp.DCT_scaled_size);
        geometry[c].width = int32_t(comp.downsampled_width);
        geometry[c].height = int32_t(comp.downsampled_height);
        geometry[c].scaleAcross = std::min(double(sourceWidth) / spanAcross / m_Width, double(geometry[c].width));
        geometry[c].scaleDown = std::min(double(sourceHeight) / spanDown / m_Height, double(geometry[c].height));
    }
    const bool rgb = pInfo->jpeg_color_space == JCS_RGB;
    // As the full decode: the rest of the file is read, so a broken tail
    // fails here too.
    jpeg_finish_decompress(pInfo);

    JSAMPARRAY targets[3] = {nullptr, nullptr, nullptr};
    PlaneToFilter filters[3];
    for (int c = 0; c < components; ++c) {
        targets[c] = components == 1 ? const_cast<JSAMPARRAY>(image.Rows())
                                     : (*pInfo->mem->alloc_sarray)(pCommon, JPOOL_PERMANENT, JDIMENSION(m_Width),
                                                                   JDIMENSION(m_Height));
        const Geometry &g = geometry[c];
        filters[c].ppRows = planes[c];
        filters[c].width = g.width;
        filters[c].height = g.height;
        filters[c].scaleAcross = g.scaleAcross;
        filters[c].scaleDown = g.scaleDown;
        filters[c].ppOut = targets[c];
    }
    if (!ResamplePlanes(filters, components, m_Width, m_Height))
        return false;
    if (components == 3) {
        for (int32_t y = 0; y < m_Height; ++y) {
            uint8_t *pOut = image.Row(y);
            if (rgb) {
                const JSAMPROW r = targets[0][y], g = targets[1][y], b = targets[2][y];
                for (int32_t x = 0; x < m_Width; ++x, pOut += 3) {
                    pOut[0] = b[x];
                    pOut[1] = g[x];
                    pOut[2] = r[x];
                }
            } else {
                YccRowToBgr(targets[0][y], targets[1][y], targets[2][y], pOut, m_Width);
            }
        }
    }
    return true;
}

}  // namespace

SmoothJpeg LoadJpegSmooth(const char *path, int32_t width, int32_t height, KitImage *pImage,
                          int32_t *pSourceWidth, int32_t *pSourceHeight) {
    if (!path || !pImage || width <= 0 || height <= 0)
        return SmoothJpeg::NotHandled;
    std::unique_ptr<SmoothJob> job(new (std::nothrow) SmoothJob(width, height));
    if (!job)
        return SmoothJpeg::Failed;
    if (!RunJpegReadJobOnPath(path, job.get()))
        return job->notHandled ? SmoothJpeg::NotHandled : SmoothJpeg::Failed;
    pImage->Swap(job->image);
    *pSourceWidth = job->sourceWidth;
    *pSourceHeight = job->sourceHeight;
    return SmoothJpeg::Done;
}

}  // namespace kit
