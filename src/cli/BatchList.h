// BatchList: turns the PATH arguments into the list of pictures to convert,
// by the rules of the program's picture list: a regular file is taken as it is, a
// directory gives its *.jpg files (any case; with bRecursive those of its
// sub-directories too, by ListJpgTree), a path that does not exist is
// skipped and a path already listed is not listed again. Unlike the program's list nothing is measured here: a batch never
// looks at a picture's size, and measuring every picture one by one before
// the threads start would cost about a third of a decode each.
#ifndef PELORIN_CLI_BATCHLIST_H
#define PELORIN_CLI_BATCHLIST_H

#include <string>
#include <vector>

struct BatchListResult {
    std::vector<std::string> pictures;  // in the order given; a directory's names sorted
    // For each picture, the bytes of its path that name the directory a
    // recursive walk found it in, with its "/" (PictureEntry::nRootLength);
    // 0 for a file named by itself or without bRecursive.
    std::vector<size_t> rootLengths;
    std::vector<std::string> skipped;   // one message per path passed over
};

// nMaxPath: the longest path a picture record holds; longer paths are
// skipped with a message rather than cut into another file's name.
// leaveOut: a directory a recursive walk does not enter (the output
// directory); "" for none.
BatchListResult ListPictures(const std::vector<std::string> &paths, size_t nMaxPath, bool bRecursive = false,
                             const std::string &leaveOut = std::string());

#endif
