// The partial inverse DCT's place in libjpeg: its inverse-DCT module is
// replaced, for the components taken, by one that transforms what is read.
#include "JpegPartialIdct.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "CpuFeatures.h"
#include "JpegPartialIdctState.h"  // brings jpegint.h, which has no include guard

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

// The share of the first component's rows that are read, in eighths of
// blocks: the partial transform's work, beside the library's full one.
double ShareRead(const IdctReads &reads) {
    uint64_t read = 0;
    for (JDIMENSION r = 0; r < reads.rowCount; ++r)
        read += uint64_t(__builtin_popcount(reads.rowsRead[r]));
    return reads.rowCount ? double(read) / (8.0 * reads.rowCount) : 1.0;
}

bool UsePartialIdct(j_decompress_ptr pInfo, const IdctReads *pReads) {
    const IdctChoice choice = IdctChoice(g_Choice.load());
    const IdctKernels *pKernels = KernelsFor(choice);
    if (!pKernels || pInfo->dct_method != JDCT_ISLOW || !pInfo->raw_data_out)
        return false;
    // libjpeg-turbo's own transform (whole blocks, in vector code) costs
    // about what this one does where a fifth of the rows or more are read
    // (a reduction by less than five): measured on photos and renders, the
    // partial one gains from there on, 2% at 6x, 7% at 12x. A choice forced
    // by the tests takes every picture.
    if (choice == IdctChoice::Best && pReads[0].rowsRead && ShareRead(pReads[0]) > 0.2)
        return false;
    j_common_ptr pCommon = reinterpret_cast<j_common_ptr>(pInfo);
    // Zeroed by value-initialisation; libjpeg frees the pool with nothing
    // to destroy.
    PartialIdct *pState =
        new ((*pInfo->mem->alloc_small)(pCommon, JPOOL_IMAGE, sizeof(PartialIdct))) PartialIdct();
    pState->pLibrary = pInfo->idct;
    pState->pKernels = pKernels;
    pState->pub = *pInfo->idct;
    bool any = false;
    for (int c = 0; c < pInfo->num_components; ++c) {
        jpeg_component_info *pComp = &pInfo->comp_info[c];
        PartialIdctComponent &comp = pState->components[c];
        const IdctReads &reads = pReads[c];
        if (!reads.columnsRead || !reads.rowsRead || !pComp->quant_table ||
            pComp->DCT_scaled_size != DCTSIZE || reads.rowsPerBlockRow == 0)
            continue;
        for (int k = 0; k < 64; ++k)
            comp.quant[k] = int16_t(pComp->quant_table->quantval[k]);
        if (!SameAsLibrary(pInfo, pComp, pInfo->idct->inverse_DCT[c], *pKernels, comp.quant))
            continue;
        comp.taken = true;
        g_Taken.fetch_add(1, std::memory_order_relaxed);
        comp.reads = reads;
        pState->pub.inverse_DCT[c] = pKernels->block;
        any = true;
    }
    // The library's start_pass runs once per output pass, and a raw decode
    // has only the one already started.
    if (any)
        pInfo->idct = &pState->pub;
    return any;
}

void PartialIdctStartRow(j_decompress_ptr pInfo, JDIMENSION iMcuRow) {
    PartialIdct *const pState = PartialIdctOf(pInfo);
    for (int c = 0; c < pInfo->num_components; ++c) {
        PartialIdctComponent &comp = pState->components[c];
        if (!comp.taken)
            continue;
        const IdctReads &reads = comp.reads;
        const JDIMENSION perRow = JDIMENSION(pInfo->comp_info[c].v_samp_factor);
        const JDIMENSION first = iMcuRow * perRow;
        comp.slotRows = reads.ringRows + (iMcuRow % (reads.ringLength / reads.rowsPerBlockRow)) * reads.rowsPerBlockRow;
        comp.rowsRead = reads.rowsRead + (first < reads.rowCount ? first : reads.rowCount);
        comp.blockRowsHere = first < reads.rowCount ? std::min(perRow, reads.rowCount - first) : 0;
    }
}

void PartialIdctFinishRow(j_decompress_ptr pInfo) { PartialIdctOf(pInfo)->pKernels->finishRow(pInfo); }

}  // namespace kit
