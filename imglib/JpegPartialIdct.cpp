// The partial inverse DCT's place in a decode: it takes the blocks of the
// decode's own coefficient loop, and transforms what is read.
#include "JpegPartialIdct.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include <jpegint.h>  // no include guard: once per file

#include "CpuFeatures.h"
#include "JpegPartialIdctState.h"

namespace kit {

namespace {

std::atomic<int> g_Choice{int(IdctChoice::Best)};
std::atomic<uint64_t> g_Taken{0};

// The kernels of a choice that this processor runs; null for the library.
const IdctKernels *KernelsFor(IdctChoice choice) {
    switch (choice) {
    case IdctChoice::Best:
        return HaveAvx2() && Avx2IdctKernels() ? Avx2IdctKernels() : Sse2IdctKernels();
    case IdctChoice::Avx2:
        return HaveAvx2() ? Avx2IdctKernels() : nullptr;
    case IdctChoice::Sse2:
        return Sse2IdctKernels();
    case IdctChoice::Library:
        break;
    }
    return nullptr;
}

// A few blocks where transforms that round or wrap otherwise part ways:
// coefficients at the ends of their range, a large first row alone (the
// library's short cut), a first coefficient alone (the flat block), and
// ordinary ones.
void ProbeBlock(int index, int16_t *pBlock) {
    uint32_t seed = 0x9E3779B9u * uint32_t(index + 1);
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int k = 0; k < 64; ++k) {
        const uint32_t r = next();
        switch (index % 5) {
        case 0: pBlock[k] = int16_t(r); break;                                  // anything
        case 1: pBlock[k] = k < 8 ? int16_t(r) : 0; break;                      // first row only
        case 2: pBlock[k] = int16_t((r & 1) ? 32767 - (r >> 28) : -32768 + (r >> 28)); break;
        case 3: pBlock[k] = k == 0 ? int16_t(r) : 0; break;                     // flat
        default: pBlock[k] = int16_t(int(r % 2047) - 1023) >> (k / 8); break;    // ordinary
        }
    }
}

// True when the kernels give the library's samples for the component.
bool SameAsLibrary(j_decompress_ptr pInfo, jpeg_component_info *pComp, inverse_DCT_method_ptr library,
                   const IdctKernels &kernels, const int16_t *pQuant) {
    JSAMPLE theirs[8][8], ours[8][8];
    JSAMPROW theirRows[8], ourRows[8];
    for (int r = 0; r < 8; ++r) {
        theirRows[r] = theirs[r];
        ourRows[r] = ours[r];
    }
    alignas(16) int16_t block[64], rows[8][8];
    for (int probe = 0; probe < 15; ++probe) {
        ProbeBlock(probe, block);
        JBLOCK copy;  // the library may work in place
        std::memcpy(copy, block, sizeof copy);
        library(pInfo, pComp, copy, theirRows, 0);
        const int flat = kernels.columns(block, pQuant, 0xFF, rows);
        if (flat >= 0)
            std::memset(ours, flat, sizeof ours);
        else
            kernels.rows(rows, ourRows, 8);
        if (std::memcmp(theirs, ours, sizeof ours) != 0)
            return false;
    }
    return true;
}

}  // namespace

void ChooseSampledIdct(IdctChoice choice) { g_Choice.store(int(choice)); }

uint64_t SampledIdctComponentsTaken() { return g_Taken.load(std::memory_order_relaxed); }

bool SampledIdctAvailable(IdctChoice choice) {
    return choice == IdctChoice::Library || KernelsFor(choice) != nullptr;
}

void PartialIdct::Blocks(int component, JDIMENSION row, JDIMENSION column, JDIMENSION count, const JBLOCK *pBlocks,
                         JSAMPARRAY pOutput) {
    PartialIdctComponent &comp = components[component];
    jpeg_component_info *pComp = &pInfo->comp_info[component];
    pOutput += (row % JDIMENSION(pComp->v_samp_factor)) * DCTSIZE;
    if (!comp.library) {
        pKernels->blocks(*this, component, row, column, count, pBlocks, pOutput);
        return;
    }
    for (JDIMENSION i = 0; i < count; ++i)
        comp.library(pInfo, pComp, const_cast<JCOEFPTR>(pBlocks[i]), pOutput, (column + i) * DCTSIZE);
}

void PartialIdct::EndOfRow() { pKernels->finishRow(*this); }

namespace {

// The transform for pInfo (after jpeg_start_decompress, raw, full scale)
// with the reads given (null: none for that component, the library's
// transform); null where the choice is the library's.
PartialIdct *MakeIdct(j_decompress_ptr pInfo, const IdctReads *pReads, uint64_t *pTaken) {
    const IdctChoice choice = IdctChoice(g_Choice.load());
    const IdctKernels *pKernels = KernelsFor(choice);
    if (!pKernels || pInfo->dct_method != JDCT_ISLOW || !pInfo->raw_data_out)
        return nullptr;
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    // libjpeg frees the pool with nothing to destroy.
    PartialIdct *pState = new ((*pInfo->mem->alloc_small)(pCommon, JPOOL_IMAGE, sizeof(PartialIdct))) PartialIdct();
    pState->pInfo = pInfo;
    pState->pKernels = pKernels;
    *pTaken = 0;
    for (int c = 0; c < pInfo->num_components; ++c) {
        jpeg_component_info *pComp = &pInfo->comp_info[c];
        PartialIdctComponent &comp = pState->components[c];
        // libjpeg's transform, before the loop takes the module's place.
        comp.library = pInfo->idct->inverse_DCT[c];
        const IdctReads &reads = pReads[c];
        if (!reads.columnsRead || !reads.rowsRead || !pComp->quant_table ||
            reads.columnCount < pComp->width_in_blocks || reads.rowCount < pComp->height_in_blocks)
            continue;
        for (int k = 0; k < 64; ++k)
            comp.quant[k] = int16_t(pComp->quant_table->quantval[k]);
        if (!SameAsLibrary(pInfo, pComp, comp.library, *pKernels, comp.quant))
            continue;
        comp.library = nullptr;
        comp.reads = reads;
        ++*pTaken;
    }
    return pState;
}

}  // namespace

bool UseSampledIdct(j_decompress_ptr pInfo, const IdctReads *pReads) {
    uint64_t taken = 0;
    PartialIdct *pState = MakeIdct(pInfo, pReads, &taken);
    if (!pState || !UseBlockRows(pInfo, pState))
        return false;
    g_Taken.fetch_add(taken, std::memory_order_relaxed);
    return true;
}

PartialIdct *MakeWholeBlockIdct(j_decompress_ptr pInfo, unsigned components) {
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    IdctReads reads[MAX_COMPONENTS];
    for (int c = 0; c < pInfo->num_components; ++c) {
        if (!((components >> c) & 1))
            continue;
        const jpeg_component_info &comp = pInfo->comp_info[c];
        uint8_t *pColumns = static_cast<uint8_t *>((*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, comp.width_in_blocks));
        uint8_t *pRows = static_cast<uint8_t *>((*pInfo->mem->alloc_large)(pCommon, JPOOL_IMAGE, comp.height_in_blocks));
        std::memset(pColumns, 1, comp.width_in_blocks);
        std::memset(pRows, 0xFF, comp.height_in_blocks);
        reads[c] = IdctReads{pColumns, comp.width_in_blocks, pRows, comp.height_in_blocks};
    }
    uint64_t taken = 0;
    return MakeIdct(pInfo, reads, &taken);
}

}  // namespace kit
