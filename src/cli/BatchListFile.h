// BatchListFile: reads the paths of --files-from, one per line or, for
// lists made by "find -print0", one per NUL-terminated entry. The paths read
// are then listed by the same rules as PATH arguments (see BatchList).
#ifndef PELORIN_CLI_BATCHLISTFILE_H
#define PELORIN_CLI_BATCHLISTFILE_H

#include <cstdio>
#include <string>
#include <vector>

struct PathListResult {
    std::vector<std::string> paths;    // in the order read
    std::vector<std::string> skipped;  // one message per entry passed over
};

// The longest entry kept whole; a longer one is no file name this system
// opens, and is passed over with a message (and not held in memory).
constexpr size_t kMaxListEntry = 4096;

// Splits the bytes of stream into entries. With bNullSeparated the entries
// end at NUL bytes, else at newlines; every other byte (a carriage return
// too) belongs to the name, and the last entry needs no terminator. In a
// newline-separated list an entry holding a NUL byte is passed over with a
// message that points to -0. Empty entries are kept: the list rules skip
// them with a message. Returns false, with error set to strerror's text,
// when reading fails.
bool ReadPathList(std::FILE *stream, bool bNullSeparated, PathListResult &result, std::string &error);

// ReadPathList on the file at path, or on standard input for "-". false
// with error set (naming the file) when it cannot be opened or read.
bool ReadPathListFile(const std::string &path, bool bNullSeparated, PathListResult &result,
                      std::string &error);

#endif
