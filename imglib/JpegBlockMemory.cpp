// Coefficient buffers of progressive JPEGs from memory each thread keeps.
//
// A progressive picture holds all its coefficients until the last scan:
// 128 bytes an 8 x 8 block, about 150 MB for a 50 MP 4:2:0 picture.
// libjpeg asks malloc for it, which maps it afresh for each picture (it is
// far past the largest size the allocator keeps in its arenas) and unmaps
// it after: every page is faulted in again, and every unmapping interrupts
// all the process's other threads to flush their address caches. Threads
// converting one picture after another then get in each other's way.
//
// Here libjpeg's block arrays are placed in one block of memory that the
// thread keeps from one picture to the next (grown when a larger picture
// needs it, with transparent huge pages asked for) and that goes with the
// thread, or with the library when it is unloaded first (ThreadState.h).
// Only libjpeg's three entry points for block arrays are replaced; its
// sample arrays and everything else stay with its own manager.
#include "JpegBlockMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>

#include "ThreadState.h"

namespace kit {

// libjpeg's handle of a block array points to a structure only its memory
// manager knows; the handles given out here point to these instead.
struct BlockArray {
    JBLOCKARRAY rows = nullptr;
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rowCount = 0;
    bool preZero = false;
    BlockArray *pNext = nullptr;
};

namespace {

BlockArray *ArrayOf(jvirt_barray_ptr handle) { return reinterpret_cast<BlockArray *>(handle); }

// The thread's block, kept between pictures.
struct ThreadBlock {
    void *pData = nullptr;
    size_t size = 0;
    ~ThreadBlock() { std::free(pData); }

    void Release() {
        std::free(pData);
        pData = nullptr;
        size = 0;
    }

    void *Get(size_t wanted) {
        if (wanted <= size)
            return pData;
        Release();
        constexpr size_t kHugePage = size_t(2) << 20;
        const size_t rounded = (wanted + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&pData, kHugePage, rounded) != 0) {
            pData = nullptr;
            return nullptr;
        }
        madvise(pData, rounded, MADV_HUGEPAGE);
        size = rounded;
        return pData;
    }
};

PerThread<ThreadBlock> g_blocks;

JpegBlockMemory *MemoryOf(j_common_ptr pInfo) { return static_cast<JpegBlockMemory *>(pInfo->client_data); }

jvirt_barray_ptr RequestBlockArray(j_common_ptr pInfo, int pool, boolean preZero,
                                   JDIMENSION blocksPerRow, JDIMENSION rowCount, JDIMENSION) {
    if (pool != JPOOL_IMAGE)
        ERREXIT1(pInfo, JERR_BAD_POOL_ID, pool);
    JpegBlockMemory *pMemory = MemoryOf(pInfo);
    void *pPlace = (*pInfo->mem->alloc_small)(pInfo, pool, sizeof(BlockArray));
    BlockArray *pArray = new (pPlace) BlockArray;
    pArray->blocksPerRow = blocksPerRow;
    pArray->rowCount = rowCount;
    pArray->preZero = preZero != 0;
    pArray->pNext = pMemory->pArrays;
    pMemory->pArrays = pArray;
    return reinterpret_cast<jvirt_barray_ptr>(pArray);
}

void RealizeArrays(j_common_ptr pInfo) {
    JpegBlockMemory *pMemory = MemoryOf(pInfo);
    pMemory->realizeOthers(pInfo);
    // Sizes checked before anything is placed: at most 65535 x 65535
    // pixels in 8 x 8 blocks with ten blocks an MCU stays far below
    // 2^63, so the sums cannot wrap.
    uint64_t total = 0;
    for (BlockArray *p = pMemory->pArrays; p; p = p->pNext)
        if (!p->rows)
            total += uint64_t(p->blocksPerRow) * p->rowCount * sizeof(JBLOCK);
    if (total == 0)
        return;
    if (total > SIZE_MAX / 2)
        ERREXIT1(pInfo, JERR_OUT_OF_MEMORY, 20);
    ThreadBlock *pBlock = g_blocks.Get();
    uint8_t *pBase = pBlock ? static_cast<uint8_t *>(pBlock->Get(size_t(total))) : nullptr;
    if (!pBase)
        ERREXIT1(pInfo, JERR_OUT_OF_MEMORY, 21);
    for (BlockArray *p = pMemory->pArrays; p; p = p->pNext) {
        if (p->rows)
            continue;
        const size_t rowBytes = size_t(p->blocksPerRow) * sizeof(JBLOCK);
        p->rows = static_cast<JBLOCKARRAY>((*pInfo->mem->alloc_large)(
            pInfo, JPOOL_IMAGE, size_t(p->rowCount) * sizeof(JBLOCKROW)));
        for (JDIMENSION r = 0; r < p->rowCount; ++r)
            p->rows[r] = reinterpret_cast<JBLOCKROW>(pBase + size_t(r) * rowBytes);
        // The memory held the last picture's coefficients: a progressive
        // decode needs zeros where a scan has not been yet.
        if (p->preZero)
            std::memset(pBase, 0, rowBytes * p->rowCount);
        pBase += rowBytes * p->rowCount;
    }
}

JBLOCKARRAY AccessBlockArray(j_common_ptr pInfo, jvirt_barray_ptr handle, JDIMENSION startRow,
                             JDIMENSION rowCount, boolean) {
    const BlockArray *pArray = ArrayOf(handle);
    if (!pArray->rows || startRow > pArray->rowCount || rowCount > pArray->rowCount - startRow)
        ERREXIT(pInfo, JERR_BAD_VIRTUAL_ACCESS);
    return pArray->rows + startRow;
}

}  // namespace

void UseThreadBlockMemory(j_decompress_ptr pInfo, JpegBlockMemory *pMemory) {
    *pMemory = JpegBlockMemory{};
    pMemory->realizeOthers = pInfo->mem->realize_virt_arrays;
    pInfo->client_data = pMemory;  // the reader uses client_data for nothing else
    pInfo->mem->request_virt_barray = RequestBlockArray;
    pInfo->mem->realize_virt_arrays = RealizeArrays;
    pInfo->mem->access_virt_barray = AccessBlockArray;
}

void ReleaseThreadBlockMemory() { g_blocks.Drop(); }

}  // namespace kit
