#include "BatchCommand.h"

#include "AppSettings.h"
#include "BatchList.h"
#include "BatchListFile.h"
#include "BatchOptions.h"
#include "BatchProgress.h"
#include "BatchReport.h"
#include "BatchRunner.h"
#include "BatchSelection.h"
#include "BatchSettings.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "OutputPlan.h"
#include "PictureCost.h"
#include "PictureEntry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef PELORIN_VERSION
#define PELORIN_VERSION "unknown"
#endif

namespace {

const char kProgram[] = "pelorin-batch";

// Set by the first interrupt: no new picture is started, those under way
// are finished, so that no file is left half-written. A second interrupt
// ends the program at once (the handler is reset when it runs).
std::atomic<bool> g_bStop{false};
volatile std::sig_atomic_t g_nStopSignal = 0;

void OnStopSignal(int nSignal)
{
    g_nStopSignal = nSignal;
    g_bStop.store(true);
}

void CatchStopSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(nSignal, &action, nullptr);
}

void PrintLine(const std::string &text)
{
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int UsageError(const std::string &message)
{
    PrintLine(std::string(kProgram) + ": " + message);
    PrintLine(std::string("Try '") + kProgram + " --help' for more information.");
    return BATCH_USAGE;
}

// A refusal worded as the program's batch page words it.
int Refuse(const char *message)
{
    PrintLine(std::string(kProgram) + ": " + message);
    return BATCH_USAGE;
}

// The library cannot be loaded: nothing can run. The loader says why (a
// library it needs is missing, a file of the wrong machine ...).
int CannotLoadLibrary()
{
    std::string line = std::string(kProgram) + ": cannot load the image library " + ImageLibraryFileName();
    const std::string why = ImageLibraryLoadError();
    if (!why.empty())
        line += ": " + why;
    PrintLine(line);
    return BATCH_CANNOT_RUN;
}

// "image library /usr/lib/x86_64-linux-gnu/libRastrel.so.1, version 1.0.0"
// for the library loaded now.
std::string LibraryLine()
{
    int32_t nMajor = 0, nMinor = 0, nPatch = 0;
    const std::string version =
        ImageLibrary::GetVersion(&nMajor, &nMinor, &nPatch)
            ? std::to_string(nMajor) + "." + std::to_string(nMinor) + "." + std::to_string(nPatch)
            : std::string("unknown (the library is older than Rastrel_GetVersion)");
    const std::string path = ImageLibraryLoadedPath();
    return std::string("image library ") + EscapePath(path.empty() ? ImageLibraryFileName() : path) +
           ", version " + version;
}

// --version: this program's version, and the library's, which must load.
int PrintVersion()
{
    if (!LoadImageLibrary())
        return CannotLoadLibrary();
    std::printf("%s %s\n%s\n", kProgram, PELORIN_VERSION, LibraryLine().c_str());
    FreeImageLibrary();
    return BATCH_ALL_CONVERTED;
}

bool IsDirectory(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The step of a failure as the failure line names it.
const char *StepLabel(ConvertStep step)
{
    switch (step) {
    case CONVERT_LOAD: return "read";
    case CONVERT_NO_OBJECT: return "read: no image object";
    case CONVERT_RESIZE: return "resize";
    case CONVERT_CROP: return "crop";
    case CONVERT_WRITE: return "write";
    case CONVERT_NOT_REGULAR: return "write: not a regular file";
    case CONVERT_TOO_LARGE: return "write: over the size limit even at quality 1";
    case CONVERT_PATH_TOO_LONG: return "write: output path too long";
    case CONVERT_FOLDER: return "write: output folder not made";
    case CONVERT_ORIENT: return "turn upright";
    case CONVERT_LOSSLESS: return "lossless: no lossless way to that format";
    case CONVERT_NO_ENTRY:
    case CONVERT_NO_SIZE:
    case CONVERT_OK: break;
    }
    return "convert";
}

std::string CountText(int nConverted)
{
    char text[64];
    std::snprintf(text, sizeof(text),
                  nConverted == 1 ? "%d picture converted successfully." : "%d pictures converted successfully.",
                  nConverted);
    return text;
}

std::string PicturesText(int nCount)
{
    return std::to_string(nCount) + (nCount == 1 ? " picture" : " pictures");
}

// The jobs of the chosen pictures (positions in all), their entries in
// entries, with the output names plan settled over all of the list before
// any picture is converted (OutputPlan.h), so that they are the same for
// any number of threads and any share. A picture moved to a numbered name
// gets a line saying so.
std::vector<BatchJob> PlanJobs(const std::vector<PictureEntry> &all, const std::vector<PlannedOutput> &plan,
                               const std::vector<size_t> &chosen, bool bQuiet, std::vector<PictureEntry> &entries,
                               std::vector<PlannedName> &kinds)
{
    std::vector<BatchJob> jobs(chosen.size());
    entries.assign(chosen.size(), PictureEntry());
    kinds.assign(chosen.size(), PLANNED_USUAL);
    for (size_t j = 0; j < chosen.size(); ++j) {
        const size_t i = chosen[j];
        entries[j] = all[i];
        jobs[j].source = all[i].szFileName;
        jobs[j].outPath = plan[i].path;
        kinds[j] = plan[i].nKind;
        const char *reason = nullptr;
        if (plan[i].nKind == PLANNED_AFTER_EARLIER)
            reason = "renamed (output of an earlier picture): ";
        else if (plan[i].nKind == PLANNED_AFTER_SOURCE)
            reason = "renamed (output would replace a source): ";
        if (reason && !plan[i].path.empty() && !bQuiet)
            PrintLine(std::string(kProgram) + ": " + reason + EscapePath(jobs[j].source) + " -> " +
                      EscapePath(plan[i].path));
    }
    return jobs;
}

// Why the report may not be written at reportPath: it is one of the run's
// pictures or a new picture the run plans (over the whole list, every share
// included), which the report would destroy or be destroyed by. "" when it
// may.
std::string ReportRefusal(const std::string &reportPath, const BatchListResult &list,
                          const std::vector<PlannedOutput> &plan)
{
    if (reportPath == "-")
        return std::string();
    std::vector<std::string> sources;
    for (const ListedPicture &picture : list.pictures) {
        if (!picture.bMissing)
            sources.push_back(picture.path);
    }
    const RunFileMatch match = MatchRunFile(reportPath, sources, plan);
    if (match.nKind == RunFileMatch::SOURCE)
        return "the report " + EscapePath(reportPath) + " would replace the picture " +
               EscapePath(sources[match.nIndex]) + " of this run; nothing was written";
    if (match.nKind == RunFileMatch::OUTPUT)
        return "the report " + EscapePath(reportPath) + " is the new picture of " +
               EscapePath(list.pictures[match.nIndex].path) + "; nothing was written";
    return std::string();
}

// The first flag given whose work the loaded library cannot do, or NULL.
// The fit and no-enlarge need nothing of the library.
const char *MissingChoiceOf(const BatchOptions &options)
{
    if (options.resample == ResampleSmooth && !CanResizeSmoothly())
        return "--resample smooth";
    if (options.autoOrient.value_or(false) && !CanTurnUpright())
        return "--auto-orient";
    if (options.keepMetadata.value_or(false) && !CanKeepMetadata())
        return "--keep-metadata";
    return nullptr;
}

// The run's memory budget (--memory, else the default), each picture
// costed from its header when a worker reaches it.
MemoryLimit MemoryLimitOf(const BatchOptions &options, const ConversionPlan &plan, const std::vector<BatchJob> &jobs)
{
    return PictureMemoryLimit(options.memoryBudget ? *options.memoryBudget : DefaultMemoryBudget(),
                              [&jobs, &plan](size_t index) { return ConversionBytesOf(jobs[index].source, plan); });
}

// --dry-run: what a run with these jobs would do, one line per picture on
// standard output in list order, from the plan alone; nothing is written.
// Returns the exit status the run would give as far as the plan tells it.
int PrintDryRun(const std::vector<BatchJob> &jobs, const std::vector<PlannedName> &kinds, bool bSkipExisting,
                bool bQuiet)
{
    int nConverted = 0, nSkipped = 0, nFailed = 0;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const BatchJob &job = jobs[j];
        std::string line;
        if (kinds[j] == PLANNED_NONE || job.outPath.empty()) {
            ++nFailed;
            line = "fail (" + std::string(StepLabel(CONVERT_PATH_TOO_LONG)) + "): " + EscapePath(job.source);
        } else if (bSkipExisting && OutputIsNewer(job.source, job.outPath)) {
            ++nSkipped;
            line = "skip (output is newer): " + EscapePath(job.source) + " -> " + EscapePath(job.outPath);
        } else {
            ++nConverted;
            line = "convert: " + EscapePath(job.source) + " -> " + EscapePath(job.outPath);
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    if (!bQuiet) {
        std::string count = std::string(kProgram) + ": dry run: " + PicturesText(nConverted) + " to convert";
        if (bSkipExisting)
            count += ", " + std::to_string(nSkipped) + " to skip";
        PrintLine(count + "; nothing was written.");
    }
    return nFailed == 0 ? BATCH_ALL_CONVERTED : BATCH_SOME_FAILED;
}

} // namespace

int RunBatchCommand(int argc, const char *const *argv)
{
    BatchOptions options;
    std::string error;
    if (!ParseBatchOptions(argc, argv, options, error))
        return UsageError(error);
    if (options.bHelp) {
        std::fputs(BatchUsageText(SettingsFilePath()).c_str(), stdout);
        return BATCH_ALL_CONVERTED;
    }
    if (options.bVersion)
        return PrintVersion();
    if (options.paths.empty() && options.listFiles.empty())
        return UsageError("no PATH given");
    if (options.bNullSeparated && options.listFiles.empty())
        return UsageError("-0 applies to the lists of --files-from, and none is given");

    AppSettingsRecord settings;
    SettingsSource settingsSource;
    if (!MergeSettings(options, settings, settingsSource, error))
        return UsageError(error);

    std::vector<std::string> paths = options.paths;
    for (const std::string &listFile : options.listFiles) {
        PathListResult read;
        if (!ReadPathListFile(listFile, options.bNullSeparated, read, error))
            return UsageError(error);
        for (const std::string &message : read.skipped)
            PrintLine(std::string(kProgram) + ": " + message);
        paths.insert(paths.end(), read.paths.begin(), read.paths.end());
    }
    const BatchListResult list =
        ListPictures(paths, sizeof(PictureEntry::szFileName) - 1, options.bRecursive, settings.OutputPath);
    for (const std::string &message : list.skipped)
        PrintLine(std::string(kProgram) + ": " + message);

    // The batch page's checks, in its order.
    if (list.PresentCount() == 0)
        return Refuse("There is no picture file listed in the table.");
    // A lossless run keeps each picture's size.
    if (!settings.Lossless && settings.Width <= 10)
        return Refuse("The width of new picture is too small.");
    if (!settings.Lossless && settings.Height <= 10)
        return Refuse("The height of the new picture is too small.");
    if (settings.AppendText[0] == '\0')
        return Refuse("Invalid appended text for the new picture name.");
    if (FaultOfAppendText(settings.AppendText) != AppendTextFault::None) {
        PrintLine(std::string(kProgram) + ": the appended text " + EscapePath(settings.AppendText) +
                  (options.appendText ? " of --append" : " of the settings file") +
                  " holds a \"/\", which would put the new pictures in another folder");
        return BATCH_USAGE;
    }
    if (settings.OutputPath[0] != '\0' && !IsDirectory(settings.OutputPath))
        return Refuse("Invalid output directory, please specify an existed directory.");

    // Output names are planned over the whole list, missing pictures
    // included, so that a share gives each of its pictures the name a run
    // over the whole list would.
    std::vector<PictureEntry> allEntries(list.pictures.size());
    for (size_t i = 0; i < allEntries.size(); ++i) {
        std::strcpy(allEntries[i].szFileName, list.pictures[i].path.c_str());
        allEntries[i].nRootLength = static_cast<uint16_t>(list.pictures[i].nRootLength);
    }
    std::vector<const PictureEntry *> allPointers;
    for (const PictureEntry &entry : allEntries)
        allPointers.push_back(&entry);
    const std::vector<PlannedOutput> plan = PlanBatchOutputs(allPointers, settings);
    if (options.reportPath && !options.bDryRun) {
        const std::string refusal = ReportRefusal(*options.reportPath, list, plan);
        if (!refusal.empty()) {
            PrintLine(std::string(kProgram) + ": " + refusal);
            return BATCH_USAGE;
        }
    }

    // The share is taken from the list as given, then its missing pictures
    // are dropped: a file gone since another share ran moves no picture
    // into or out of this one. A share may be empty (more shares than
    // pictures): that is no error.
    std::vector<size_t> chosen;
    for (const size_t i : SelectShardIndexes(list.Paths(), options.shard ? *options.shard : BatchShard{1, 1})) {
        if (!list.pictures[i].bMissing)
            chosen.push_back(i);
    }
    // A dry run writes nothing, the report neither.
    BatchReport report;
    if (options.reportPath && !options.bDryRun && !report.Open(*options.reportPath, options.bAppendReport, error))
        return UsageError(error);

    if (!LoadImageLibrary())
        return CannotLoadLibrary();
    if (options.bVerbose) {
        for (const std::string &line : SettingsInForce(options, settings, settingsSource))
            PrintLine(std::string(kProgram) + ": " + line);
        PrintLine(std::string(kProgram) + ": " + LibraryLine());
    }
    // Asked for on the command line, the choices are not dropped quietly.
    if ((options.progressive.value_or(false) || (options.maxSize && *options.maxSize > 0)) &&
        !CanSaveImageWithChoices()) {
        PrintLine(std::string(kProgram) + ": the image library " + ImageLibraryFileName() +
                  " cannot write with --progressive or --max-size");
        FreeImageLibrary();
        return BATCH_SOME_FAILED;
    }
    const std::string unwritable = UnwritableOutputOf(settings);
    if (!unwritable.empty()) {
        PrintLine(std::string(kProgram) + ": " + unwritable);
        FreeImageLibrary();
        return BATCH_SOME_FAILED;
    }
    if (const char *pszFlag = MissingChoiceOf(options)) {
        PrintLine(std::string(kProgram) + ": the image library " + ImageLibraryFileName() +
                  " cannot do " + pszFlag + "; it is too old for it");
        FreeImageLibrary();
        return BATCH_SOME_FAILED;
    }

    std::vector<PictureEntry> entries;
    std::vector<PlannedName> kinds;
    const std::vector<BatchJob> jobs = PlanJobs(allEntries, plan, chosen, options.bQuiet, entries, kinds);
    if (options.bDryRun) {
        const int nStatus = PrintDryRun(jobs, kinds, options.bSkipExisting, options.bQuiet);
        FreeImageLibrary();
        return nStatus;
    }

    BatchProgress progress(stderr, isatty(STDERR_FILENO) == 1, static_cast<int>(jobs.size()), options.bQuiet);
    std::atomic<int> nConverted{0};
    std::atomic<int> nFailed{0};
    std::atomic<int> nSkipped{0};
    const int nThreads = options.jobs ? *options.jobs : DefaultJobCount();
    // One plan for every picture, settled with the library loaded.
    const ConversionPlan conversion = PlanConversion(settings, false);
    const MemoryLimit limit = MemoryLimitOf(options, conversion, jobs);
    CatchStopSignals();
    RunBatchJobs(jobs, nThreads, [&](size_t index) {
        const auto started = std::chrono::steady_clock::now();
        const BatchJob &job = jobs[index];
        // Checked when the picture's turn comes, not up front: an earlier
        // picture of the list may have just written this one's source.
        if (options.bSkipExisting && OutputIsNewer(job.source, job.outPath)) {
            ++nSkipped;
            progress.Skipped(job.source, job.outPath);
            report.Write(MakeReportEntry(job.source, job.outPath, BatchOutcome::Skipped, nullptr, nullptr, started));
            return;
        }
        const ConvertOutcome outcome = ConvertWithPlan(&entries[index], conversion, job.outPath.c_str());
        if (outcome.Converted()) {
            ++nConverted;
            progress.Converted(job.source, job.outPath);
            report.Write(MakeReportEntry(job.source, job.outPath, BatchOutcome::Converted, nullptr,
                                         &outcome.measures, started));
        } else {
            ++nFailed;
            progress.Failed(job.source, job.outPath, StepLabel(outcome.nStep));
            report.Write(MakeReportEntry(job.source, job.outPath, BatchOutcome::Failed, StepLabel(outcome.nStep),
                                         &outcome.measures, started));
        }
    }, &g_bStop, &limit);
    progress.Finish();
    const int nLeft = static_cast<int>(jobs.size()) - nConverted - nFailed - nSkipped;
    if (g_bStop && nLeft > 0)
        PrintLine(std::string(kProgram) + ": interrupted, " + std::to_string(nLeft) + " not converted");
    const std::string reportError = report.WriteError();
    if (!reportError.empty())
        PrintLine(std::string(kProgram) + ": " + reportError);
    if (!options.bQuiet) {
        if (options.bSkipExisting)
            PrintLine(std::string(kProgram) + ": " + PicturesText(nSkipped) +
                      " skipped, the output being newer than the source.");
        PrintLine(CountText(nConverted));
    }
    FreeImageLibrary();
    if (g_bStop) {
        // Die of the signal, as the caller (a shell, make) expects.
        std::signal(g_nStopSignal, SIG_DFL);
        std::raise(g_nStopSignal);
    }
    return nFailed == 0 && reportError.empty() ? BATCH_ALL_CONVERTED : BATCH_SOME_FAILED;
}
