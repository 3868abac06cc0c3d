// BatchCommand: the whole of pelorin-batch, from the command line to the
// exit status.
#ifndef PELORIN_CLI_BATCHCOMMAND_H
#define PELORIN_CLI_BATCHCOMMAND_H

// Exit statuses.
enum BatchExit {
    BATCH_ALL_CONVERTED = 0,  // every listed picture was written (or skipped by choice)
    BATCH_SOME_FAILED = 1,    // at least one picture failed, or the library cannot do a choice asked
    BATCH_USAGE = 2,          // bad option or value, a refused setting, nothing listed
    BATCH_CANNOT_RUN = 3,     // the image library cannot be loaded
};

// Parses the arguments, reads the settings file (never writes it), lists
// the pictures, converts them and reports on standard error. Returns the
// exit status.
int RunBatchCommand(int argc, const char *const *argv);

#endif
