// BatchRun: one batch run, assembled once for the window's "Convert Now!"
// and pelorin-batch alike. The pictures of the run get their names settled
// over the whole list before any is converted (OutputPlan.h); they are then
// converted on the worker threads, pictures that touch one file in list
// order on one thread (BatchRunner.h), within a pixel memory budget
// (PictureCost.h); and each picture ends with an outcome: converted,
// skipped, or failed at a step, with the reason the library or the system
// gave.
#ifndef PELORIN_BATCHRUN_H
#define PELORIN_BATCHRUN_H

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "ConvertPicture.h"
#include "LibraryError.h"
#include "OutputPlan.h"
#include "PictureEntry.h"

// A picture of the run and the name it is written to.
struct BatchPicture {
    PictureEntry entry;
    std::string outPath;                 // "" when no name fits (PLANNED_NONE)
    PlannedName nKind = PLANNED_USUAL;
};

// The pictures of a run over the list all (the sources in list order, as
// the user gave them; NULL entries allowed), with their planned names
// (PlanBatchOutputs): those at the positions chosen (ascending), or every
// one when pChosen is NULL. The names come from the whole list, so a share
// of it gets the names a run over all of it gives; pPlan (may be NULL)
// receives them, one per entry of all.
std::vector<BatchPicture> PlanBatchRun(const std::vector<const PictureEntry *> &all,
                                       const AppSettingsRecord &settings,
                                       const std::vector<size_t> *pChosen = nullptr,
                                       std::vector<PlannedOutput> *pPlan = nullptr);

enum class PictureStatus { Converted, Skipped, Failed };

// What became of one picture of a run.
struct PictureOutcome {
    PictureStatus status = PictureStatus::Failed;
    ConvertStep step = CONVERT_OK;  // where a failed picture stopped; CONVERT_OK otherwise
    LibraryFailure failure;         // why it failed (ConvertOutcome::failure); empty otherwise
    ConvertMeasures measures;       // the sizes met (0 where not known)
    double milliseconds = 0;        // from its start to its end
};

// How a run goes; the defaults are those of "Convert Now!".
struct BatchRunChoices {
    int nThreads = 0;                                 // pictures at once; 0: DefaultJobCount()
    std::optional<unsigned long long> memoryBudget;  // bytes, 0: no limit; unset: DefaultMemoryBudget()
    bool bSkipExisting = false;                       // pass over a picture whose output is newer
    const std::atomic<bool> *pStop = nullptr;         // once true, no further picture starts
};

struct BatchRunCounts {
    int nConverted = 0;
    int nSkipped = 0;
    int nFailed = 0;
    int Ended() const { return nConverted + nSkipped + nFailed; }
};

// Runs the pictures with settings, by one conversion plan for them all
// (PlanConversion: the library must be loaded): each converted (or, with
// bSkipExisting and an output newer than its source when its turn comes,
// skipped), on up to nThreads threads, the largest first, within the
// budget (a picture costed from its header by ConversionBytesOf).
// onEnded(index, outcome) (may be empty) runs on the worker thread as each
// picture ends; a picture stopped before it started has no outcome.
// Returns the counts.
BatchRunCounts RunBatch(const std::vector<BatchPicture> &pictures, const AppSettingsRecord &settings,
                        const BatchRunChoices &choices,
                        const std::function<void(size_t, const PictureOutcome &)> &onEnded);

// True when outPath names an existing regular file whose modification time
// is later than that of the regular file source. Equal times give false:
// on a file system with coarse times an output made just before its
// source was changed would otherwise be kept.
bool OutputIsNewer(const std::string &source, const std::string &outPath);

// A failure as one text, the step and the reason: "read: Premature end of
// JPEG file", "write: No space left on device", or the step alone where
// there is no reason ("write: output path too long") or the step says it
// ("write: over the size limit even at quality 1").
std::string FailureText(ConvertStep nStep, const LibraryFailure &failure);

#endif
