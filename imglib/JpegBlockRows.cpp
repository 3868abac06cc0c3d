// libjpeg's coefficient loop for a raw decode, replaced by one that hands
// runs of blocks to a sink (JpegBlockRows.h).
//
// The loop for a picture in one scan follows libjpeg-turbo's
// decompress_onepass step for step: the same MCUs decoded in the same
// order, the same note of the last good block row before each, the same
// blocks kept (those inside each component; the MCUs' padding blocks at
// the right and bottom edges are decoded and dropped), the same counters
// advanced and the input pass finished after the last row. Only where the
// blocks go differs: eight MCUs at a time into runs of consecutive blocks,
// then to the sink. The entropy decoder expects zeroed blocks, so each run
// is zeroed again once the sink has had it.
//
// A picture in several scans has all its coefficients in libjpeg's arrays
// once jpeg_start_decompress returns (the library reads the whole file
// before the first output row when it is not asked for buffered-image
// output); its loop is decompress_data's, each block row of each component
// given whole. libjpeg smooths the blocks of such a picture (estimating the
// first AC terms from the neighbours' DC) where some coefficient is not
// known to full precision; such pictures are left to libjpeg's loop.
#include "JpegBlockRows.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>
#include <jpegint.h>  // no include guard: once per file

namespace kit {

namespace {

// MCUs filled before the runs go to the sink: enough that the runs are long
// (32 luma blocks of 4:2:0, 16 of 4:4:4), few enough that they stay in the
// first-level cache (at most 16 x 10 blocks of 128 bytes).
constexpr int kBatchMcus = 16;
// A scan of one component has MCUs of one block.
constexpr int kBatchBlocks = 32;

struct BlockRowLoop {
    jpeg_inverse_dct pub;  // first, so that pInfo->idct is the loop's address
    JpegBlockSink *pSink;
    // One scan: the MCUs' blocks, kBatchMcus of them (kBatchBlocks of one
    // block), laid out per component and block row of the MCU, each in a
    // run; ppMcu[m] lists MCU m's blocks for the entropy decoder.
    JBLOCK *pBatch;
    size_t batchBytes;
    JBLOCKROW *ppMcu[kBatchMcus > kBatchBlocks ? kBatchMcus : kBatchBlocks];
    int batchMcus;
    JBLOCK *pRun[MAX_COMPS_IN_SCAN][MAX_SAMP_FACTOR];
};

BlockRowLoop *LoopOf(j_decompress_ptr pInfo) { return reinterpret_cast<BlockRowLoop *>(pInfo->idct); }

// The block row of one scan's iMCU row: MCU rows (more than one only in a
// scan of one component), MCUs in batches, each batch's runs to the sink.
int DecompressOneScan(j_decompress_ptr pInfo, JSAMPIMAGE output) {
    BlockRowLoop *const pLoop = LoopOf(pInfo);
    const JDIMENSION iMcuRow = pInfo->input_iMCU_row;
    const JDIMENSION lastRow = pInfo->total_iMCU_rows - 1;
    const bool interleaved = pInfo->comps_in_scan > 1;
    int mcuRows = 1;
    if (!interleaved)
        mcuRows = iMcuRow < lastRow ? pInfo->cur_comp_info[0]->v_samp_factor
                                    : pInfo->cur_comp_info[0]->last_row_height;
    const JDIMENSION mcusPerRow = pInfo->MCUs_per_row;
    for (int mcuRow = 0; mcuRow < mcuRows; ++mcuRow) {
        for (JDIMENSION first = 0; first < mcusPerRow; first += JDIMENSION(pLoop->batchMcus)) {
            const JDIMENSION count = std::min<JDIMENSION>(JDIMENSION(pLoop->batchMcus), mcusPerRow - first);
            for (JDIMENSION m = 0; m < count; ++m) {
                if (!pInfo->entropy->insufficient_data)
                    pInfo->master->last_good_iMCU_row = iMcuRow;
                // The reader's sources never suspend.
                if (!(*pInfo->entropy->decode_mcu)(pInfo, pLoop->ppMcu[m]))
                    ERREXIT(pInfo, JERR_CANT_SUSPEND);
            }
            for (int ci = 0; ci < pInfo->comps_in_scan; ++ci) {
                const jpeg_component_info *pComp = pInfo->cur_comp_info[ci];
                const int c = pComp->component_index;
                const JDIMENSION column = first * JDIMENSION(pComp->MCU_width);
                if (!pComp->component_needed || column >= pComp->width_in_blocks)
                    continue;
                const JDIMENSION blocks =
                    std::min(count * JDIMENSION(pComp->MCU_width), pComp->width_in_blocks - column);
                for (int y = 0; y < pComp->MCU_height; ++y) {
                    // Within the iMCU row: the MCU row of a one-component
                    // scan, or the MCU's block row.
                    const int within = mcuRow + y;
                    const JDIMENSION row = iMcuRow * JDIMENSION(pComp->v_samp_factor) + JDIMENSION(within);
                    if (row >= pComp->height_in_blocks)
                        continue;
                    pLoop->pSink->Blocks(c, row, column, blocks, pLoop->pRun[ci][y], output[c]);
                }
            }
            std::memset(pLoop->pBatch, 0, pLoop->batchBytes);
        }
    }
    pLoop->pSink->EndOfRow();
    pInfo->output_iMCU_row++;
    if (++pInfo->input_iMCU_row < pInfo->total_iMCU_rows)
        return JPEG_ROW_COMPLETED;
    (*pInfo->inputctl->finish_input_pass)(pInfo);
    return JPEG_SCAN_COMPLETED;
}

// The block row of a picture whose coefficients are all read.
int DecompressFromArrays(j_decompress_ptr pInfo, JSAMPIMAGE output) {
    BlockRowLoop *const pLoop = LoopOf(pInfo);
    // As libjpeg: input that has not caught up is read first (none is left
    // outside buffered-image mode).
    while (pInfo->input_scan_number < pInfo->output_scan_number ||
           (pInfo->input_scan_number == pInfo->output_scan_number &&
            pInfo->input_iMCU_row <= pInfo->output_iMCU_row)) {
        if ((*pInfo->inputctl->consume_input)(pInfo) == JPEG_SUSPENDED)
            ERREXIT(pInfo, JERR_CANT_SUSPEND);
    }
    const JDIMENSION iMcuRow = pInfo->output_iMCU_row;
    const JDIMENSION lastRow = pInfo->total_iMCU_rows - 1;
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    for (int c = 0; c < pInfo->num_components; ++c) {
        const jpeg_component_info *pComp = &pInfo->comp_info[c];
        if (!pComp->component_needed)
            continue;
        const int perRow = pComp->v_samp_factor;
        JBLOCKARRAY rows = (*pInfo->mem->access_virt_barray)(pCommon, pInfo->coef->coef_arrays[c],
                                                             iMcuRow * JDIMENSION(perRow), JDIMENSION(perRow), FALSE);
        int blockRows = perRow;
        if (iMcuRow == lastRow) {
            blockRows = int(pComp->height_in_blocks % JDIMENSION(perRow));
            if (blockRows == 0)
                blockRows = perRow;
        }
        const JDIMENSION first = pInfo->master->first_MCU_col[c];
        const JDIMENSION last = pInfo->master->last_MCU_col[c];
        for (int y = 0; y < blockRows; ++y)
            pLoop->pSink->Blocks(c, iMcuRow * JDIMENSION(perRow) + JDIMENSION(y), first, last - first + 1,
                                 rows[y] + first, output[c]);
    }
    pLoop->pSink->EndOfRow();
    if (++pInfo->output_iMCU_row < pInfo->total_iMCU_rows)
        return JPEG_ROW_COMPLETED;
    return JPEG_SCAN_COMPLETED;
}

// True when every coefficient of every component is known to full
// precision, so that libjpeg would not smooth the blocks.
bool CoefficientsComplete(const jpeg_decompress_struct *pInfo) {
    if (!pInfo->progressive_mode || !pInfo->do_block_smoothing)
        return true;
    if (!pInfo->coef_bits)
        return false;
    for (int c = 0; c < pInfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (pInfo->coef_bits[c][k] != 0)
                return false;
    return true;
}

}  // namespace

bool UseBlockRows(j_decompress_ptr pInfo, JpegBlockSink *pSink) {
    if (!pSink || !pInfo->raw_data_out || pInfo->global_state != DSTATE_RAW_OK || pInfo->buffered_image)
        return false;
    for (int c = 0; c < pInfo->num_components; ++c)
        if (pInfo->comp_info[c].DCT_scaled_size != DCTSIZE)
            return false;
    // No cropping: every block column goes.
    for (int c = 0; c < pInfo->num_components; ++c)
        if (pInfo->master->first_MCU_col[c] != 0 ||
            pInfo->master->last_MCU_col[c] + 1 != pInfo->comp_info[c].width_in_blocks)
            return false;
    const bool arrays = pInfo->coef->coef_arrays != nullptr;
    if (arrays ? !CoefficientsComplete(pInfo) : pInfo->comps_in_scan != pInfo->num_components)
        return false;

    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    // Zeroed by value-initialisation; libjpeg frees the pool with nothing
    // to destroy.
    BlockRowLoop *pLoop =
        new ((*pInfo->mem->alloc_small)(pCommon, JPOOL_IMAGE, sizeof(BlockRowLoop))) BlockRowLoop();
    pLoop->pub = *pInfo->idct;
    pLoop->pSink = pSink;
    if (!arrays) {
        const bool interleaved = pInfo->comps_in_scan > 1;
        pLoop->batchMcus = interleaved ? kBatchMcus : kBatchBlocks;
        const size_t blocks = size_t(pLoop->batchMcus) * size_t(pInfo->blocks_in_MCU);
        pLoop->batchBytes = blocks * sizeof(JBLOCK);
        pLoop->pBatch = static_cast<JBLOCK *>((*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, pLoop->batchBytes));
        std::memset(pLoop->pBatch, 0, pLoop->batchBytes);
        JBLOCKROW *ppPointers = static_cast<JBLOCKROW *>((*pInfo->mem->alloc_small)(
            pCommon, JPOOL_IMAGE, blocks * sizeof(JBLOCKROW)));
        // Runs in scan order of the components and their block rows;
        // MCU m's blocks in the order the entropy decoder fills them.
        JBLOCK *pNext = pLoop->pBatch;
        for (int ci = 0; ci < pInfo->comps_in_scan; ++ci) {
            const jpeg_component_info *pComp = pInfo->cur_comp_info[ci];
            for (int y = 0; y < pComp->MCU_height; ++y) {
                pLoop->pRun[ci][y] = pNext;
                pNext += size_t(pLoop->batchMcus) * size_t(pComp->MCU_width);
            }
        }
        for (int m = 0; m < pLoop->batchMcus; ++m) {
            JBLOCKROW *ppMcu = ppPointers + size_t(m) * size_t(pInfo->blocks_in_MCU);
            pLoop->ppMcu[m] = ppMcu;
            int block = 0;
            for (int ci = 0; ci < pInfo->comps_in_scan; ++ci) {
                const jpeg_component_info *pComp = pInfo->cur_comp_info[ci];
                for (int y = 0; y < pComp->MCU_height; ++y)
                    for (int x = 0; x < pComp->MCU_width; ++x)
                        ppMcu[block++] = pLoop->pRun[ci][y] + m * pComp->MCU_width + x;
            }
        }
        pInfo->coef->decompress_data = DecompressOneScan;
    } else {
        pInfo->coef->decompress_data = DecompressFromArrays;
    }
    pInfo->idct = &pLoop->pub;
    return true;
}

uint64_t BlockRowsFootprint(const jpeg_decompress_struct *pInfo) {
    // An MCU holds at most D_MAX_BLOCKS_IN_MCU blocks; a scan of one
    // component, one.
    uint64_t perMcu = 0;
    for (int c = 0; c < pInfo->num_components; ++c)
        perMcu += uint64_t(pInfo->comp_info[c].h_samp_factor) * uint64_t(pInfo->comp_info[c].v_samp_factor);
    const uint64_t blocks = pInfo->num_components > 1 ? kBatchMcus * perMcu : kBatchBlocks;
    return blocks * (sizeof(JBLOCK) + sizeof(JBLOCKROW));
}

}  // namespace kit
