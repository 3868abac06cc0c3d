// The partial inverse DCT's place in libjpeg: its inverse-DCT module is
// replaced, for the components taken, by one that transforms what is read.
#include "JpegPartialIdct.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include <jpegint.h>

namespace kit {

namespace {

std::atomic<int> g_Choice{int(IdctChoice::Best)};
std::atomic<uint64_t> g_Taken{0};

bool HaveAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool have = [] {
        __builtin_cpu_init();  // may run before the library's constructors
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
#else
    return false;
#endif
}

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

struct ComponentState {
    bool taken = false;
    IdctReads reads;
    // The block row being decoded: the rows of the caller's buffer it
    // fills, and the marks of its block rows.
    JSAMPARRAY slotRows = nullptr;
    const uint8_t *rowsRead = nullptr;
    JDIMENSION blockRowsHere = 0;
    alignas(16) int16_t quant[64];
};

// Rows waiting for the row pass, each with its place: eight make a pass,
// and a block adds up to eight more.
struct PendingRows {
    alignas(16) int16_t values[16][8];
    uint8_t *pOut[16];
    int count;
};

// libjpeg calls the functions in pub; the rest is ours. pub comes first, so
// that the pointer libjpeg holds is the state's too.
struct PartialIdct {
    jpeg_inverse_dct pub;
    jpeg_inverse_dct *pLibrary;
    const IdctKernels *pKernels;
    ComponentState components[MAX_COMPONENTS];
    PendingRows pending;
};

PartialIdct *StateOf(j_decompress_ptr pInfo) { return reinterpret_cast<PartialIdct *>(pInfo->idct); }

// Runs the row pass on the first eight pending rows (all of them, with
// all), keeping the rest.
void Flush(PartialIdct *pState, bool all) {
    PendingRows &p = pState->pending;
    while (p.count >= 8 || (all && p.count > 0)) {
        const int count = p.count < 8 ? p.count : 8;
        pState->pKernels->rows(p.values, p.pOut, count);
        p.count -= count;
        std::memmove(p.values, p.values + 8, size_t(p.count) * sizeof p.values[0]);
        std::memmove(p.pOut, p.pOut + 8, size_t(p.count) * sizeof p.pOut[0]);
    }
}

void TransformRead(j_decompress_ptr pInfo, jpeg_component_info *pComp, JCOEFPTR pCoefficients,
                   JSAMPARRAY pOutput, JDIMENSION column) {
    PartialIdct *const pState = StateOf(pInfo);
    const ComponentState &comp = pState->components[pComp->component_index];
    const JDIMENSION blockColumn = column / DCTSIZE;
    const size_t localRow = size_t(pOutput - comp.slotRows);
    if (localRow >= size_t(comp.blockRowsHere) * DCTSIZE || blockColumn >= comp.reads.columnCount) {
        // Not where the caller said: nothing is known of what is read.
        pState->pLibrary->inverse_DCT[pComp->component_index](pInfo, pComp, pCoefficients, pOutput, column);
        return;
    }
    unsigned mask = comp.rowsRead[localRow / DCTSIZE];
    if (mask == 0 || !comp.reads.columnsRead[blockColumn])
        return;
    PendingRows &pending = pState->pending;
    pState->pKernels->columns(pCoefficients, comp.quant, mask, pending.values + pending.count);
    for (int r = 0; mask != 0; ++r, mask >>= 1)
        if (mask & 1)
            pending.pOut[pending.count++] = pOutput[r] + column;
    if (pending.count >= 8)
        Flush(pState, false);
}

// A few blocks where transforms that round or wrap otherwise part ways:
// coefficients at the ends of their range, a large first row alone (the
// short cut), and ordinary ones.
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
        switch (index % 4) {
        case 0: pBlock[k] = int16_t(r); break;                                  // anything
        case 1: pBlock[k] = k < 8 ? int16_t(r) : 0; break;                      // first row only
        case 2: pBlock[k] = int16_t((r & 1) ? 32767 - (r >> 28) : -32768 + (r >> 28)); break;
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
    for (int probe = 0; probe < 12; ++probe) {
        ProbeBlock(probe, block);
        JBLOCK copy;  // the library may work in place
        std::memcpy(copy, block, sizeof copy);
        library(pInfo, pComp, copy, theirRows, 0);
        kernels.columns(block, pQuant, 0xFF, rows);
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

bool UsePartialIdct(j_decompress_ptr pInfo, const IdctReads *pReads) {
    const IdctKernels *pKernels = KernelsFor(IdctChoice(g_Choice.load()));
    if (!pKernels || pInfo->dct_method != JDCT_ISLOW || !pInfo->raw_data_out)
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
        ComponentState &comp = pState->components[c];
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
        pState->pub.inverse_DCT[c] = TransformRead;
        any = true;
    }
    // The library's start_pass runs once per output pass, and a raw decode
    // has only the one already started.
    if (any)
        pInfo->idct = &pState->pub;
    return any;
}

void PartialIdctStartRow(j_decompress_ptr pInfo, JDIMENSION iMcuRow) {
    PartialIdct *const pState = StateOf(pInfo);
    for (int c = 0; c < pInfo->num_components; ++c) {
        ComponentState &comp = pState->components[c];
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

void PartialIdctFinishRow(j_decompress_ptr pInfo) { Flush(StateOf(pInfo), true); }

}  // namespace kit
