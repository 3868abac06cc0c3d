// pelorin-batch: converts pictures to smaller JPEG files from the command
// line, on the conversion code of the Pelorin program.
#include "BatchCommand.h"
#include "PictureAllocator.h"

#include <csignal>

int main(int argc, char **argv)
{
    // Past the file size limit (ulimit -f) a write then fails with EFBIG,
    // and that picture fails, instead of the run dying with its new file
    // half written.
    std::signal(SIGXFSZ, SIG_IGN);
    KeepPictureBuffersInArenas();
    return RunBatchCommand(argc, argv);
}
