// pelorin-batch: converts pictures to smaller JPEG files from the command
// line, on the conversion code of the Pelorin program.
#include "BatchCommand.h"

int main(int argc, char **argv)
{
    return RunBatchCommand(argc, argv);
}
