/*
 * Settles the output names of a batch run, converts its pictures on worker threads and sums up how
 * they ended. PlanBatchRun comes first and pairs each chosen picture with its name; RunBatch takes
 * that list and turns it into jobs with the same indexes, so one index finds a picture, its job
 * and its outcome. The workers share one read-only conversion plan and the three counters.
 * OutputIsNewer decides what is skipped, and FailureText words a failed outcome for display.
 */
#include "BatchRun.h"

#include "BatchRunner.h"
#include "ConversionPlan.h"
#include "PictureCost.h"
#include "RunDefaults.h"

#include <sys/stat.h>

#include <chrono>

std::vector<BatchPicture> PlanBatchRun(const std::vector<const PictureEntry *> &all,
                                       const AppSettingsRecord &settings, const std::vector<size_t> *pChosen,
                                       std::vector<PlannedOutput> *pPlan)
{
    std::vector<PlannedOutput> whole;
    // A reference, so the assignment below fills the caller's vector directly when one was given.
    std::vector<PlannedOutput> &plan = pPlan ? *pPlan : whole;
    plan = PlanBatchOutputs(all, settings);
    std::vector<size_t> every;
    if (!pChosen) {
        for (size_t i = 0; i < all.size(); ++i)
            every.push_back(i);
        pChosen = &every;
    }
    std::vector<BatchPicture> pictures;
    pictures.reserve(pChosen->size());
    // Positions index both all and plan unchecked, so each must be below all.size(). A NULL entry
    // still yields a picture, with an empty entry, which keeps the result parallel to *pChosen.
    for (const size_t i : *pChosen) {
        BatchPicture picture;
        if (all[i])
            picture.entry = *all[i];
        picture.outPath = plan[i].path;
        picture.nKind = plan[i].nKind;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

namespace {

// Converts one picture of a run to its planned name by the run's plan
// (ConvertWithPlan): the outcome with its step and reason.
PictureOutcome ConvertBatchPicture(const BatchPicture &picture, const ConversionPlan &plan)
{
    const ConvertOutcome converted = ConvertWithPlan(&picture.entry, plan, picture.outPath.c_str());
    PictureOutcome outcome;
    outcome.status = converted.Converted() ? PictureStatus::Converted : PictureStatus::Failed;
    outcome.step = converted.nStep;
    outcome.failure = converted.failure;
    outcome.measures = converted.measures;
    return outcome;
}

} // namespace

BatchRunCounts RunBatch(const std::vector<BatchPicture> &pictures, const AppSettingsRecord &settings,
                        const BatchRunChoices &choices,
                        const std::function<void(size_t, const PictureOutcome &)> &onEnded)
{
    std::vector<BatchJob> jobs(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        jobs[i].source = pictures[i].entry.szFileName;
        jobs[i].outPath = pictures[i].outPath;
    }
    // One plan for every picture, settled with the library loaded.
    const ConversionPlan plan = PlanConversion(settings, false);
    // The test is whether a budget was set, not its value: a set 0 goes through as no limit, and
    // only an unset one takes the default.
    const MemoryLimit limit = PictureMemoryLimit(
        choices.memoryBudget ? *choices.memoryBudget : DefaultMemoryBudget(),
        [&](size_t index) { return ConversionBytesOf(jobs[index].source, plan); });
    // Atomic because several workers may end pictures at the same moment.
    std::atomic<int> nConverted{0}, nSkipped{0}, nFailed{0};
    RunBatchJobs(jobs, choices.nThreads > 0 ? choices.nThreads : DefaultJobCount(), [&](size_t index) {
        const auto started = std::chrono::steady_clock::now();
        PictureOutcome outcome;
        // Checked when the picture's turn comes, not up front: an earlier
        // picture of the list may have just written this one's source.
        if (choices.bSkipExisting && OutputIsNewer(jobs[index].source, jobs[index].outPath))
            outcome.status = PictureStatus::Skipped;
        else
            outcome = ConvertBatchPicture(pictures[index], plan);
        outcome.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        switch (outcome.status) {
        case PictureStatus::Converted: ++nConverted; break;
        case PictureStatus::Skipped: ++nSkipped; break;
        case PictureStatus::Failed: ++nFailed; break;
        }
        // Called on the worker after counting, so onEnded must cope with calls from several
        // threads at once; its own time is not in milliseconds.
        if (onEnded)
            onEnded(index, outcome);
    }, choices.pStop, &limit);
    // Pictures that never started are in no counter, so after a stop Ended() can be less than
    // pictures.size().
    BatchRunCounts counts;
    counts.nConverted = nConverted;
    counts.nSkipped = nSkipped;
    counts.nFailed = nFailed;
    return counts;
}

bool OutputIsNewer(const std::string &source, const std::string &outPath)
{
    struct stat sourceInfo, outInfo;
    // A missing output gives false, so its picture is converted rather than skipped.
    if (outPath.empty() || stat(source.c_str(), &sourceInfo) != 0 || stat(outPath.c_str(), &outInfo) != 0)
        return false;
    if (!S_ISREG(sourceInfo.st_mode) || !S_ISREG(outInfo.st_mode))
        return false;
    // Nanoseconds count only within the same second: an output at 101 s + 5 ns is newer than a
    // source at 100 s + 900 ns.
    if (outInfo.st_mtim.tv_sec != sourceInfo.st_mtim.tv_sec)
        return outInfo.st_mtim.tv_sec > sourceInfo.st_mtim.tv_sec;
    return outInfo.st_mtim.tv_nsec > sourceInfo.st_mtim.tv_nsec;
}

std::string FailureText(ConvertStep nStep, const LibraryFailure &failure)
{
    std::string text = ConvertStepLabel(nStep);
    // Over the size limit says it all; the library's words repeat it.
    if (!failure.text.empty() && nStep != CONVERT_TOO_LARGE)
        text += ": " + failure.text;
    return text;
}
