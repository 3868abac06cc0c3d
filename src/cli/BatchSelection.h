// BatchSelection: which of the listed pictures this run converts: its
// share of the list (--shard). The pictures already done (--skip-existing)
// are passed over by the run itself (OutputIsNewer in BatchRun.h).
#ifndef PELORIN_CLI_BATCHSELECTION_H
#define PELORIN_CLI_BATCHSELECTION_H

#include "BatchOptions.h"

#include <string>
#include <vector>

// The positions in pictures of the members of share shard.k of shard.n,
// ascending (list order). The shares are taken from the list sorted by byte
// value of each path as it is listed (a PATH or list entry as written, a
// directory's pictures as that directory's spelling followed by the file
// name, or with --recursive by the path below it; nothing is resolved
// against the working directory): the picture at 0-based position p of the
// sorted list belongs to share (p mod n) + 1. Runs given the same list in
// the same spelling therefore split it the same way on any machine and in
// any working directory, and the n shares together hold every picture once.
// pictures must hold no path twice (ListPictures sees to that).
std::vector<size_t> SelectShardIndexes(const std::vector<std::string> &pictures, const BatchShard &shard);

#endif
