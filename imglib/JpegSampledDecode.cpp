// A JPEG decoded straight to a nearest-neighbour size.
//
// A full decode followed by KitImage::Resize keeps a few hundred thousand of
// a picture's pixels and throws the rest away after paying for them: the
// upsampling, the colour conversion and a buffer of the whole picture. Here
// libjpeg still reads every coefficient and runs its inverse transform, one
// block row (iMCU row) at a time, in raw mode: its output is the component
// planes at their stored resolution. Only the rows the sampling picks are
// then upsampled and converted, and only at the columns it picks.
//
// The pixels must be those of the full decode. That decode runs libjpeg's
// defaults (fancy upsampling, the integer transform), so the per-component
// upsampling below is libjpeg-turbo's, case for case:
//   - a component at full size is taken as it is;
//   - half width (h2v1) and half width and height (h2v2) use the triangle
//     filter (3/4 of the nearer sample, 1/4 of the further, with its own
//     rounding per output phase), unless the component is at most 2 samples
//     wide, where the library replicates instead;
//   - half height only (h1v2) uses the vertical triangle filter;
//   - any other whole ratio replicates samples.
// Rows above the first and below the last are copies of the first and the
// last (the library's context rows do the same), so edges need no special
// rule beyond clamping the row index. The colour conversion is the
// library's fixed-point YCbCr table (16 fractional bits).
//
// Grey, YCbCr and RGB pictures are handled; CMYK and YCCK ones (and ratios
// that are not whole numbers, which the library refuses anyway) are left to
// the full decode. A progressive picture goes the same way as a baseline one,
// but libjpeg keeps its whole coefficient buffer for it (two bytes a
// coefficient, one coefficient a stored sample).
#include <cstring>
#include <new>

#include "JpegBlockRows.h"
#include "JpegColour.h"
#include "JpegPartialIdct.h"
#include "JpegReader.h"
#include "JpegTargetJob.h"
#include "KitImage.h"

namespace kit {

namespace {

enum class Upsample { Direct, Replicate, H2V1, H1V2, H2V2 };

struct ComponentPlan {
    Upsample method = Upsample::Direct;
    int hExpand = 1;
    int vExpand = 1;
    JDIMENSION width = 0;   // stored samples in a row
    JDIMENSION height = 0;  // stored rows
    int rowsPerBlockRow = 0;
    JSAMPARRAY rows = nullptr;  // three block rows, used in turn
    JSAMPROW samples = nullptr; // this component at the target columns
    // Per target column: the stored sample it takes, and for the
    // horizontal triangle filter the other one and the rounding (see
    // PlanColumns): one formula for every column, no branch.
    uint32_t *pNear = nullptr;
    uint32_t *pOther = nullptr;
    uint8_t *pBias = nullptr;
};

class SampledJob : public JpegTargetJob {
public:
    using JpegTargetJob::JpegTargetJob;

    bool Decode(jpeg_decompress_struct *pInfo) override;

private:
    // Each component's upsampling, for a picture Takes accepted.
    void Plan(const jpeg_decompress_struct *pInfo);
    JSAMPROW PlaneRow(const ComponentPlan &plan, long row) const {
        if (row < 0)
            row = 0;
        if (row >= long(plan.height))
            row = long(plan.height) - 1;
        const long slot = (row / plan.rowsPerBlockRow) % 3;
        return plan.rows[slot * plan.rowsPerBlockRow + row % plan.rowsPerBlockRow];
    }
    // Each target column's stored samples and rounding for plan.
    void PlanColumns(ComponentPlan &plan) const;
    void SampleComponent(const ComponentPlan &plan, long sourceRow) const;
    void EmitRow(long sourceRow, uint8_t *pOut) const;
    // Marks the stored samples SampleComponent will read, for the inverse
    // transform to skip the others.
    void MarkReads(j_decompress_ptr pInfo, IdctReads *pReads) const;

    int m_Components = 0;
    J_COLOR_SPACE m_Space = JCS_UNKNOWN;
    ComponentPlan m_Plans[3];
    uint32_t *m_pColumns = nullptr;  // source column of each target column
};

// The pictures that decode in planes, taken to another size: the same size
// needs no sampling, so the full decode is the one to run.
bool Takes(const jpeg_decompress_struct *pInfo, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 ||
        (JDIMENSION(width) == pInfo->image_width && JDIMENSION(height) == pInfo->image_height))
        return false;
    return JpegDecodesInPlanes(pInfo);
}

// The transform writes whole blocks, up to a whole MCU's width.
JDIMENSION BlocksWide(const jpeg_component_info &comp) {
    return (comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) / JDIMENSION(comp.h_samp_factor) *
           JDIMENSION(comp.h_samp_factor);
}

void SampledJob::Plan(const jpeg_decompress_struct *pInfo) {
    m_Space = pInfo->jpeg_color_space;
    m_Components = pInfo->num_components;
    for (int c = 0; c < m_Components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        ComponentPlan &plan = m_Plans[c];
        plan.hExpand = pInfo->max_h_samp_factor / comp.h_samp_factor;
        plan.vExpand = pInfo->max_v_samp_factor / comp.v_samp_factor;
        plan.width = comp.downsampled_width;
        plan.height = comp.downsampled_height;
        plan.rowsPerBlockRow = comp.v_samp_factor * DCTSIZE;
        const bool wide = plan.width > 2;
        if (plan.hExpand == 1 && plan.vExpand == 1)
            plan.method = Upsample::Direct;
        else if (plan.hExpand == 2 && plan.vExpand == 1)
            plan.method = wide ? Upsample::H2V1 : Upsample::Replicate;
        else if (plan.hExpand == 1 && plan.vExpand == 2)
            plan.method = Upsample::H1V2;
        else if (plan.hExpand == 2 && plan.vExpand == 2)
            plan.method = wide ? Upsample::H2V2 : Upsample::Replicate;
        else
            plan.method = Upsample::Replicate;
    }
}

// plan.samples[x] = the upsampled component at (column of x, sourceRow).
void SampledJob::PlanColumns(ComponentPlan &plan) const {
    const uint32_t last = uint32_t(plan.width) - 1;
    for (int32_t x = 0; x < m_Width; ++x) {
        const uint32_t column = m_pColumns[x];
        switch (plan.method) {
        case Upsample::Replicate:
            plan.pNear[x] = column / uint32_t(plan.hExpand);
            break;
        case Upsample::H2V1:
        case Upsample::H2V2: {
            // The nearer stored sample and the one on the output sample's
            // side, with the library's rounding for that side. At the edges
            // the library takes the edge sample alone, which the same
            // formula gives with both samples the edge's: 3/4 + 1/4 of it.
            const uint32_t i = column >> 1;
            const bool right = (column & 1) != 0;
            plan.pNear[x] = i;
            plan.pOther[x] = right ? (i == last ? i : i + 1) : (i == 0 ? i : i - 1);
            const bool h2v2 = plan.method == Upsample::H2V2;
            plan.pBias[x] = uint8_t(right ? (h2v2 ? 7 : 2) : (h2v2 ? 8 : 1));
            break;
        }
        default:
            plan.pNear[x] = column;
            break;
        }
    }
}

// plan.samples[x] = the upsampled component at (column of x, sourceRow).
void SampledJob::SampleComponent(const ComponentPlan &plan, long sourceRow) const {
    // Locals, so that the stores (bytes, which may alias anything) do not
    // make the compiler read the plan again for every column.
    const uint32_t *const pNearColumn = plan.pNear;
    const uint32_t *const pOther = plan.pOther;
    const uint8_t *const pBias = plan.pBias;
    JSAMPROW const pOut = plan.samples;
    const int32_t count = m_Width;
    switch (plan.method) {
    case Upsample::Direct:
    case Upsample::Replicate: {
        const JSAMPROW pRow = PlaneRow(plan, plan.method == Upsample::Direct ? sourceRow : sourceRow / plan.vExpand);
        for (int32_t x = 0; x < count; ++x)
            pOut[x] = pRow[pNearColumn[x]];
        break;
    }
    case Upsample::H2V1: {
        const JSAMPROW pRow = PlaneRow(plan, sourceRow);
        for (int32_t x = 0; x < count; ++x)
            pOut[x] = JSAMPLE((pRow[pNearColumn[x]] * 3 + pRow[pOther[x]] + pBias[x]) >> 2);
        break;
    }
    case Upsample::H1V2: {
        const long row = sourceRow >> 1;
        const bool below = (sourceRow & 1) != 0;
        const JSAMPROW pNear = PlaneRow(plan, row);
        const JSAMPROW pFar = PlaneRow(plan, below ? row + 1 : row - 1);
        const int bias = below ? 2 : 1;
        for (int32_t x = 0; x < count; ++x) {
            const uint32_t i = pNearColumn[x];
            pOut[x] = JSAMPLE((pNear[i] * 3 + pFar[i] + bias) >> 2);
        }
        break;
    }
    case Upsample::H2V2: {
        const long row = sourceRow >> 1;
        const bool below = (sourceRow & 1) != 0;
        const JSAMPROW pNear = PlaneRow(plan, row);
        const JSAMPROW pFar = PlaneRow(plan, below ? row + 1 : row - 1);
        for (int32_t x = 0; x < count; ++x) {
            const uint32_t a = pNearColumn[x], b = pOther[x];
            const int here = pNear[a] * 3 + pFar[a], other = pNear[b] * 3 + pFar[b];
            pOut[x] = JSAMPLE((here * 3 + other + pBias[x]) >> 4);
        }
        break;
    }
    }
}

void SampledJob::EmitRow(long sourceRow, uint8_t *pOut) const {
    for (int c = 0; c < m_Components; ++c)
        SampleComponent(m_Plans[c], sourceRow);
    const int32_t count = m_Width;
    if (m_Components == 1) {
        std::memcpy(pOut, m_Plans[0].samples, size_t(count));
        return;
    }
    const JSAMPROW p0 = m_Plans[0].samples, p1 = m_Plans[1].samples, p2 = m_Plans[2].samples;
    if (m_Space == JCS_RGB) {
        for (int32_t x = 0; x < count; ++x, pOut += 3) {
            pOut[0] = p2[x];
            pOut[1] = p1[x];
            pOut[2] = p0[x];
        }
        return;
    }
    YccRowToBgr(p0, p1, p2, pOut, count);
}

void SampledJob::MarkReads(j_decompress_ptr pInfo, IdctReads *pReads) const {
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    for (int c = 0; c < m_Components; ++c) {
        const ComponentPlan &plan = m_Plans[c];
        const jpeg_component_info &comp = pInfo->comp_info[c];
        IdctReads &reads = pReads[c];
        reads.columnCount = BlocksWide(comp);
        reads.rowCount = pInfo->total_iMCU_rows * JDIMENSION(comp.v_samp_factor);
        uint8_t *pColumns = static_cast<uint8_t *>(
            (*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, reads.columnCount));
        uint8_t *pRows = static_cast<uint8_t *>(
            (*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, reads.rowCount));
        std::memset(pColumns, 0, reads.columnCount);
        std::memset(pRows, 0, reads.rowCount);
        // As SampleComponent reads: the columns PlanColumns chose, and the
        // vertical triangle filters' nearer row and the one on the output
        // row's side, none past the edges.
        const long lastColumn = long(plan.width) - 1, lastRow = long(plan.height) - 1;
        auto clamp = [](long v, long last) { return v < 0 ? 0 : (v > last ? last : v); };
        auto markColumn = [&](long i) { pColumns[clamp(i, lastColumn) / DCTSIZE] = 1; };
        auto markRow = [&](long i) {
            const long stored = clamp(i, lastRow);
            pRows[stored / DCTSIZE] = uint8_t(pRows[stored / DCTSIZE] | (1u << (stored % DCTSIZE)));
        };
        const bool filtered = plan.method == Upsample::H2V1 || plan.method == Upsample::H2V2;
        for (int32_t x = 0; x < m_Width; ++x) {
            markColumn(long(plan.pNear[x]));
            if (filtered)
                markColumn(long(plan.pOther[x]));
        }
        for (int32_t y = 0; y < m_Height; ++y) {
            const long row = static_cast<long>(int64_t(y) * sourceHeight / m_Height);
            switch (plan.method) {
            case Upsample::Replicate: markRow(row / plan.vExpand); break;
            case Upsample::H1V2:
            case Upsample::H2V2:
                markRow(row >> 1);
                markRow((row & 1) ? (row >> 1) + 1 : (row >> 1) - 1);
                break;
            default: markRow(row); break;
            }
        }
        reads.columnsRead = pColumns;
        reads.rowsRead = pRows;
    }
    UseSampledIdct(pInfo, pReads);
}

bool SampledJob::Decode(jpeg_decompress_struct *pInfo) {
    const bool takes = Takes(pInfo, m_Width, m_Height);
    if (takes)
        Plan(pInfo);
    const int bpp = pInfo->num_components == 1 ? 8 : 24;
    if (!StartRawDecode(pInfo, takes, bpp))
        return false;

    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    m_pColumns = static_cast<uint32_t *>((*pInfo->mem->alloc_large)(
        pCommon, JPOOL_IMAGE, size_t(m_Width) * sizeof(uint32_t)));
    for (int32_t x = 0; x < m_Width; ++x)
        m_pColumns[x] = static_cast<uint32_t>(int64_t(x) * sourceWidth / m_Width);
    for (int c = 0; c < m_Components; ++c) {
        ComponentPlan &plan = m_Plans[c];
        const jpeg_component_info &comp = pInfo->comp_info[c];
        plan.rows = (*pInfo->mem->alloc_sarray)(pCommon, JPOOL_IMAGE, BlocksWide(comp) * DCTSIZE,
                                                JDIMENSION(plan.rowsPerBlockRow * 3));
        plan.samples = static_cast<JSAMPROW>(
            (*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, size_t(m_Width)));
        plan.pNear = static_cast<uint32_t *>(
            (*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, size_t(m_Width) * sizeof(uint32_t)));
        plan.pOther = static_cast<uint32_t *>(
            (*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, size_t(m_Width) * sizeof(uint32_t)));
        plan.pBias = static_cast<uint8_t *>((*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, size_t(m_Width)));
        PlanColumns(plan);
    }

    IdctReads reads[3];
    MarkReads(pInfo, reads);

    const JDIMENSION linesPerBlockRow = JDIMENSION(pInfo->max_v_samp_factor * DCTSIZE);
    const JDIMENSION blockRows = pInfo->total_iMCU_rows;
    JSAMPARRAY planes[3] = {nullptr, nullptr, nullptr};
    auto readBlockRow = [&](JDIMENSION index) {
        for (int c = 0; c < m_Components; ++c)
            planes[c] = m_Plans[c].rows + (index % 3) * JDIMENSION(m_Plans[c].rowsPerBlockRow);
        return jpeg_read_raw_data(pInfo, planes, linesPerBlockRow) == linesPerBlockRow;
    };

    if (!readBlockRow(0))
        return false;
    const size_t rowBytes = size_t(m_Width) * size_t(bpp / 8);
    int32_t y = 0;
    long lastSourceRow = -1;
    for (JDIMENSION k = 0; k < blockRows; ++k) {
        // The block row below is read first: the vertical filters reach one
        // stored row into it.
        if (k + 1 < blockRows && !readBlockRow(k + 1))
            return false;
        const int64_t end = int64_t(k + 1) * linesPerBlockRow;
        for (; y < m_Height; ++y) {
            const long sourceRow = static_cast<long>(int64_t(y) * sourceHeight / m_Height);
            if (sourceRow >= end)
                break;
            if (sourceRow == lastSourceRow)
                std::memcpy(image.Row(y), image.Row(y - 1), rowBytes);
            else
                EmitRow(sourceRow, image.Row(y));
            lastSourceRow = sourceRow;
        }
    }
    if (y != m_Height)
        return false;
    // As the full decode: the rest of the file is read, so a broken tail
    // fails here too.
    jpeg_finish_decompress(pInfo);
    return true;
}

}  // namespace

bool SampledJpegFootprint(const jpeg_decompress_struct *pInfo, int32_t width, int32_t height,
                          uint64_t *pBytes) {
    if (!Takes(pInfo, width, height))
        return false;
    // Three block rows of each component, its samples at the target columns,
    // the blocks' marks of what is read, and the column map.
    uint64_t bytes = uint64_t(width) * sizeof(uint32_t);
    for (int c = 0; c < pInfo->num_components; ++c) {
        const jpeg_component_info &comp = pInfo->comp_info[c];
        bytes += uint64_t(BlocksWide(comp)) * DCTSIZE * uint64_t(comp.v_samp_factor) * DCTSIZE * 3 +
                 uint64_t(width) + BlocksWide(comp) +
                 uint64_t(pInfo->total_iMCU_rows) * uint64_t(comp.v_samp_factor);
    }
    *pBytes = bytes + BlockRowsFootprint(pInfo) + JpegCoefficientBytes(pInfo);
    return true;
}

SampledJpeg LoadJpegSampled(const char *path, int32_t width, int32_t height, KitImage *pImage,
                            int32_t *pSourceWidth, int32_t *pSourceHeight) {
    return RunJpegTargetJob<SampledJob, SampledJpeg>(path, width, height, pImage, pSourceWidth, pSourceHeight);
}

}  // namespace kit
