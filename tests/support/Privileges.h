// Running a piece of a test as a user whom permission bits stop, and in a
// child process of its own.
#ifndef PELORIN_TEST_PRIVILEGES_H
#define PELORIN_TEST_PRIVILEGES_H

#include <functional>

namespace support {

// Root ignores permission bits through CAP_DAC_OVERRIDE (and reads through
// CAP_DAC_READ_SEARCH, changes modes through CAP_FOWNER). This takes the
// three out of the calling process for good (effective, permitted and
// bounding sets, so neither access() nor a program it starts sees them), so
// a mode of 0555 stops it as it stops any user. Call it in a child
// (InChild, or a child's preparation before an exec). Without root there is
// nothing to drop.
void DropOverrides();

// Runs fn in a forked child and returns its exit status (fn's result), or
// 128 + the signal that ended it.
int InChild(const std::function<int()> &fn);

}  // namespace support

#endif
