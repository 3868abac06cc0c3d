// pelorin-batch: converts pictures to smaller JPEG files from the command
// line, on the conversion code of the Pelorin program.
#include "BatchCommand.h"

#include <csignal>
#include <cstdlib>  // defines __GLIBC__ on glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char **argv)
{
    // Past the file size limit (ulimit -f) a write then fails with EFBIG,
    // and that picture fails, instead of the run dying with its new file
    // half written.
    std::signal(SIGXFSZ, SIG_IGN);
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
    return RunBatchCommand(argc, argv);
}
