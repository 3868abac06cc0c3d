// OutputPlan - the names a batch run writes, settled before the first
// picture is converted.
//
// A run never replaces one of its own sources and never writes one file
// twice. Each picture, in list order, takes its usual name (MakeOutputPath)
// unless that name is one of the run's sources or was already given to an
// earlier picture of the run; it then takes the first numbered name
// NAME-2.jpg, NAME-3.jpg, ... that is neither a source nor given to an
// earlier picture. A file an earlier run left under a name the plan gives,
// usual or numbered, is replaced: the names are a function of the list
// alone, so a run started again gives every picture the name it had (and
// --skip-existing can pass over it), and shares of one list name their
// pictures as one run over it would, whenever each of them runs.
//
// The disk is consulted only for what the list's names mean: a source is
// known by device and inode as well as by its name (a link, or a second
// name of it, is that source), and every name is compared with its folder
// resolved as far as the folder exists (links, "./" and "../" spelt out),
// so two spellings of one place are one name. Nothing else on the disk, and
// not the order in which pictures finish, changes the plan.
#ifndef PELORIN_OUTPUTPLAN_H
#define PELORIN_OUTPUTPLAN_H

#include <string>
#include <vector>

#include "AppSettings.h"
#include "PictureEntry.h"

enum PlannedName {
    PLANNED_USUAL = 0,       // the usual name
    PLANNED_AFTER_EARLIER,   // numbered: an earlier picture of the run has the usual name
    PLANNED_AFTER_SOURCE,    // numbered: the usual name is one of the run's sources
    PLANNED_NONE,            // no name fits in kMaxOutputPath characters
};

struct PlannedOutput {
    std::string path;       // empty for PLANNED_NONE
    std::string usualPath;  // the name MakeOutputPath gives (empty when too long)
    PlannedName nKind = PLANNED_USUAL;
};

// The outputs of a batch run over entries (its sources, in list order),
// one per entry, by the rule above. NULL entries get PLANNED_NONE.
std::vector<PlannedOutput> PlanBatchOutputs(const std::vector<const PictureEntry *> &entries,
                                            const AppSettingsRecord &settings);

// The rule on plain paths: usualPaths[i] (empty: no name) is picture i's
// usual output, sources the run's sources. Used by PlanBatchOutputs.
std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string> &sources,
                                       const std::vector<std::string> &usualPaths);

// Which file of a run a path names, compared as the plan compares names.
struct RunFileMatch {
    enum Kind { NONE, SOURCE, OUTPUT };
    Kind nKind = NONE;
    size_t nIndex = 0;  // into sources, or into plan
};

// Whether path names one of sources (an existing file, by device and inode,
// or by its name with its folder resolved) or one of plan's outputs (by its
// name with its folder resolved); sources are looked at first. For a file
// the run must not write otherwise, such as its report.
RunFileMatch MatchRunFile(const std::string &path, const std::vector<std::string> &sources,
                          const std::vector<PlannedOutput> &plan);

// path with "-n" before its extension: "/a/p_small.jpg", 2 -> "/a/p_small-2.jpg".
std::string NumberedPath(const std::string &path, unsigned n);

// Whether a file name (no folder) is one a batch run with this append text
// writes, so that adding a folder can leave out the results of an earlier
// run: <base><appendText>.jpg, or the numbered <base><appendText>-<n>.jpg
// with n a number from 2 on without leading zeros, base not empty and
// ".jpg" in lower case, as a run writes it; or the same with the extension
// of another format a run writes (".webp", ".avif", ".jxl": OutputFormat.h).
// "p_small.jpg", "p_small-2.jpg" and "p_small.webp" are, for "_small";
// "p_small.JPG", "_small.jpg", "p_small-1.jpg", "p_smaller.jpg" and
// "p_small.png" are not. An empty append text matches nothing.
bool IsBatchOutputName(const std::string &name, const std::string &appendText);

#endif
