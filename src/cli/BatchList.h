// BatchList: turns the PATH arguments into the list of pictures to convert,
// by the rules of the program's picture list: a regular file is taken as it
// is, a directory gives its *.jpg files (any case; with bRecursive those of
// its sub-directories too, by ListPictureTree), and a path already listed is
// not listed again. A path that does not exist is passed over with a line,
// yet keeps its place in the list, marked missing: a share of the list
// (--shard) and the names of the run do not shift when one file of it is
// gone by the time a later share runs. Unlike the program's list nothing is
// measured here: a batch never looks at a picture's size, and measuring
// every picture one by one before the threads start would cost about a
// third of a decode each.
#ifndef PELORIN_CLI_BATCHLIST_H
#define PELORIN_CLI_BATCHLIST_H

#include <string>
#include <vector>

struct ListedPicture {
    std::string path;
    // The bytes of path that name the directory a recursive walk found it
    // in, with its "/" (PictureEntry::nRootLength); 0 for a file named by
    // itself or without bRecursive.
    size_t nRootLength = 0;
    // Named (as a PATH or in a list) but not there: never converted, yet
    // counted where the list's order matters.
    bool bMissing = false;
};

// A path passed over, and whether that is a fault: a named path that is not
// there or cannot be taken (not a regular file, too long, a folder that
// cannot be read), which makes the run's exit status 1, or a choice of the
// listing rules (a link to a folder not followed, a folder reached twice,
// the output folder), which does not.
struct ListedSkip {
    std::string message;
    bool bFault = false;
    // A missing path that keeps its place among the pictures (bMissing):
    // it is a fault of the share that holds that place only.
    bool bPlaced = false;
};

struct BatchListResult {
    std::vector<ListedPicture> pictures;  // in the order given; a directory's names sorted
    std::vector<ListedSkip> skipped;      // one per path passed over
    // The paths of pictures, in their order.
    std::vector<std::string> Paths() const;
    // How many pictures are not missing.
    size_t PresentCount() const;
};

// nMaxPath: the longest path a picture record holds; longer paths are
// skipped with a message rather than cut into another file's name.
// leaveOut: a directory a recursive walk does not enter (the output
// directory); "" for none.
BatchListResult ListPictures(const std::vector<std::string> &paths, size_t nMaxPath, bool bRecursive = false,
                             const std::string &leaveOut = std::string());

#endif
