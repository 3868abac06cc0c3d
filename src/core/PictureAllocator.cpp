#include "PictureAllocator.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

void KeepPictureBuffersInArenas()
{
#ifdef __GLIBC__
    // Every thread decodes one picture after another into buffers of about
    // the same size. Left to itself the allocator hands each freed buffer
    // back to the system and the next picture faults the pages in afresh
    // (a third of the CPU time on 15 threads went to the kernel); kept in
    // the thread's arena, each thread holds about one picture's buffers.
    // Larger buffers are still mapped and unmapped one by one.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}
