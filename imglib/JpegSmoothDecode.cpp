// A JPEG decoded and filtered smoothly to its new size in its own planes.
//
// Decoding to colour first and filtering after pays at the decoded size for
// what is thrown away: the chroma planes widened to the picture's size, the
// colour conversion of every pixel, and a filter over three channels of
// it. Here libjpeg decodes in raw mode, each component at its stored
// resolution, and the blocks go through the decode's own coefficient loop
// (JpegBlockRows.h) into each component's plane, reduced on each side as
// far as the plane keeps twice the target there: a block gives 1 to 8
// samples a side, from its lower frequencies (JpegScaledIdct.h), or all 64
// through the sampled decode's transform reading every row (libjpeg's
// bytes, JpegPartialIdct.h), or libjpeg's own where that one stands back.
// Each plane then goes through the Lanczos-3 filter of ResizeSmooth
// straight to the target, and the colour is converted there.
//
// A stored sample of a subsampled plane covers several pixels of the
// picture and sits at their centre, as libjpeg's fancy upsampling places it
// (the triangle filter's weights of 3/4 and 1/4 mean just that), and a
// reduced block's samples sit at the centres of their share of the block;
// the filter's positions for each plane are measured in its own samples, so
// the planes line up at the target exactly. Grey, YCbCr and RGB pictures go
// this way; CMYK and YCCK ones, and samplings libjpeg's upsampling
// refuses, are left to the load and filter in colour.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jpegint.h>  // no include guard: once per file

#include "JpegBlockRows.h"
#include "JpegColour.h"
#include "JpegPartialIdctState.h"
#include "JpegReader.h"
#include "JpegScaledIdct.h"
#include "JpegSmoothDecode.h"
#include "JpegTargetJob.h"
#include "KitImage.h"
#include "SizeLimits.h"

namespace kit {

namespace {

class SmoothJob : public JpegTargetJob {
public:
    using JpegTargetJob::JpegTargetJob;

    bool Decode(jpeg_decompress_struct *pInfo) override;
};

// The samples a block keeps on a side of side stored samples, in eighths:
// the fewest that leave at least twice target, all eight where even they
// leave less.
int EighthsKept(JDIMENSION side, int32_t target) {
    for (int eighths = 1; eighths < DCTSIZE; ++eighths)
        if ((uint64_t(side) * uint64_t(eighths) + DCTSIZE - 1) / DCTSIZE >= 2 * uint64_t(target))
            return eighths;
    return DCTSIZE;
}

// The blocks of each component into its plane: at full size through
// libjpeg's own transform (the bytes of the full decode), reduced through
// the transform of the lower frequencies (JpegScaledIdct.h).
struct PlaneSink final : JpegBlockSink {
    void Blocks(int component, JDIMENSION row, JDIMENSION column, JDIMENSION count, const JBLOCK *pBlocks,
                JSAMPARRAY) override {
        const Plane &plane = planes[component];
        if (plane.ppWords) {
            ScaledIdctBlocks(plane.idct, pBlocks, count, plane.ppWords + size_t(row) * size_t(plane.idct.rows),
                             column);
        } else if (pWhole) {
            // The whole transform takes the rows of the block row's iMCU row.
            const JDIMENSION perRow = JDIMENSION(pInfo->comp_info[component].v_samp_factor);
            pWhole->Blocks(component, row, column, count, pBlocks,
                           plane.ppRows + size_t(row / perRow * perRow) * DCTSIZE);
        } else {
            jpeg_component_info *pComp = &pInfo->comp_info[component];
            JSAMPARRAY ppRows = plane.ppRows + size_t(row) * DCTSIZE;
            for (JDIMENSION i = 0; i < count; ++i)
                plane.library(pInfo, pComp, const_cast<JCOEFPTR>(pBlocks[i]), ppRows, (column + i) * DCTSIZE);
        }
    }
    void EndOfRow() override {
        if (pWhole)
            pWhole->EndOfRow();
    }

    struct Plane {
        ScaledIdct idct;
        inverse_DCT_method_ptr library;
        JSAMPARRAY ppRows;  // whole: levels
        int16_t **ppWords;  // reduced: levels with fraction bits
    };
    j_decompress_ptr pInfo = nullptr;
    // The components kept whole: the partial transform reading every row
    // (libjpeg's bytes), else libjpeg's own (plane.library).
    PartialIdct *pWhole = nullptr;
    Plane planes[3] = {};
};

bool SmoothJob::Decode(jpeg_decompress_struct *pInfo) {
    const int components = pInfo->num_components;
    if (!StartRawDecode(pInfo, JpegDecodesInPlanes(pInfo), components == 1 ? 8 : 24))
        return false;

    // Each component is reduced on each side as far as it keeps twice the
    // target there (a plane smaller than that keeps all it has): the filter
    // after it has detail to work with, and what it would drop anyway is
    // not computed; where that saves too little to pay for the reduced
    // transform, and where the picture keeps libjpeg's loop (the decode's
    // own does not take it), the component is transformed in full.
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    PlaneSink *pSink = new ((*pInfo->mem->alloc_small)(pCommon, JPOOL_IMAGE, sizeof(PlaneSink))) PlaneSink();
    pSink->pInfo = pInfo;
    int across[3] = {DCTSIZE, DCTSIZE, DCTSIZE}, down[3] = {DCTSIZE, DCTSIZE, DCTSIZE};
    unsigned whole = 0;
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        const int kept[2] = {EighthsKept(comp.downsampled_height, m_Height),
                             EighthsKept(comp.downsampled_width, m_Width)};
        if (comp.quant_table && kept[0] * kept[1] < DCTSIZE2 && ReducedTransformPays(kept[0], kept[1])) {
            down[c] = kept[0];
            across[c] = kept[1];
            MakeScaledIdct(*comp.quant_table, down[c], across[c], &pSink->planes[c].idct);
        } else {
            whole |= 1u << c;
        }
    }
    for (int c = 0; c < components; ++c)
        pSink->planes[c].library = pInfo->idct->inverse_DCT[c];
    pSink->pWhole = MakeWholeBlockIdct(pInfo, whole);
    const bool ownLoop = UseBlockRows(pInfo, pSink);
    if (!ownLoop)
        for (int c = 0; c < components; ++c)
            across[c] = down[c] = DCTSIZE;

    // Each component's whole plane, rows of whole blocks (the transforms
    // write up to the MCU's edge; the reduced one up to eight values
    // further), of levels or, reduced, of levels with fraction bits. The
    // planes and their filtered copies outlive jpeg_finish_decompress,
    // which frees the image pool: they go with the decompressor.
    const JDIMENSION linesPerBlockRow = JDIMENSION(pInfo->max_v_samp_factor * DCTSIZE);
    JSAMPARRAY planes[3] = {nullptr, nullptr, nullptr};
    int16_t **wordPlanes[3] = {nullptr, nullptr, nullptr};
    JDIMENSION rowsPerBlockRow[3] = {0, 0, 0};
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        PlaneSink::Plane &plane = pSink->planes[c];
        const bool words = ownLoop && !((whole >> c) & 1);
        const JDIMENSION blocksWide = (comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) /
                                      JDIMENSION(comp.h_samp_factor) * JDIMENSION(comp.h_samp_factor);
        rowsPerBlockRow[c] = JDIMENSION(comp.v_samp_factor * down[c]);
        const uint64_t rowBytes = words ? (uint64_t(blocksWide) * JDIMENSION(across[c]) + 8) * sizeof(int16_t)
                                        : uint64_t(blocksWide) * JDIMENSION(across[c]);
        const uint64_t rows = uint64_t(pInfo->total_iMCU_rows) * rowsPerBlockRow[c];
        if (rowBytes * rows > kMaxPixelBytes)
            return false;
        planes[c] = (*pInfo->mem->alloc_sarray)(pCommon, JPOOL_PERMANENT, JDIMENSION(rowBytes), JDIMENSION(rows));
        plane.ppRows = planes[c];
        // The rows of libjpeg's large pool are aligned for any value.
        if (words)
            wordPlanes[c] = reinterpret_cast<int16_t **>(planes[c]);
        plane.ppWords = wordPlanes[c];
    }
    for (JDIMENSION k = 0; k < pInfo->total_iMCU_rows; ++k) {
        // With the decode's own loop the sink writes the planes; libjpeg's
        // writes the rows given here.
        JSAMPARRAY here[3];
        for (int c = 0; c < components; ++c)
            here[c] = planes[c] + (ownLoop ? 0 : k * rowsPerBlockRow[c]);
        if (jpeg_read_raw_data(pInfo, here, linesPerBlockRow) != linesPerBlockRow)
            return false;
    }
    // Each plane to the target. A component's sample spans this many of
    // the picture's pixels across and down. (The components' records and
    // the sink go with the image pool.)
    // The plane's last sample may reach past the picture's edge (an edge
    // inside a block, a subsampled plane of an odd size): the filter weighs
    // it by the share inside.
    struct Geometry {
        double scaleAcross, scaleDown, extentAcross, extentDown;
        int32_t width, height;
    } geometry[3];
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        const double spanAcross = double(pInfo->max_h_samp_factor) * DCTSIZE / (double(comp.h_samp_factor) * across[c]);
        const double spanDown = double(pInfo->max_v_samp_factor) * DCTSIZE / (double(comp.v_samp_factor) * down[c]);
        Geometry &g = geometry[c];
        g.width = int32_t((uint64_t(sourceWidth) * uint64_t(comp.h_samp_factor) * uint64_t(across[c]) +
                           uint64_t(pInfo->max_h_samp_factor) * DCTSIZE - 1) /
                          (uint64_t(pInfo->max_h_samp_factor) * DCTSIZE));
        g.height = int32_t((uint64_t(sourceHeight) * uint64_t(comp.v_samp_factor) * uint64_t(down[c]) +
                            uint64_t(pInfo->max_v_samp_factor) * DCTSIZE - 1) /
                           (uint64_t(pInfo->max_v_samp_factor) * DCTSIZE));
        g.extentAcross = std::min(double(sourceWidth) / spanAcross, double(g.width));
        g.extentDown = std::min(double(sourceHeight) / spanDown, double(g.height));
        g.scaleAcross = std::min(g.extentAcross / m_Width, double(g.width));
        g.scaleDown = std::min(g.extentDown / m_Height, double(g.height));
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
        filters[c].ppWords = wordPlanes[c];
        filters[c].width = g.width;
        filters[c].height = g.height;
        filters[c].scaleAcross = g.scaleAcross;
        filters[c].scaleDown = g.scaleDown;
        filters[c].extentAcross = g.extentAcross;
        filters[c].extentDown = g.extentDown;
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
    return RunJpegTargetJob<SmoothJob, SmoothJpeg>(path, width, height, pImage, pSourceWidth, pSourceHeight);
}

}  // namespace kit
