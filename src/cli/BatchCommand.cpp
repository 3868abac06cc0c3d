#include "BatchCommand.h"

#include "AppSettings.h"
#include "BatchList.h"
#include "BatchListFile.h"
#include "BatchOptions.h"
#include "BatchProgress.h"
#include "BatchReport.h"
#include "BatchRun.h"
#include "BatchSelection.h"
#include "BatchSettings.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "OutputPlan.h"
#include "RunDefaults.h"
#include "PictureEntry.h"

#include <algorithm>
#include <atomic>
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

// A line of the program's own on standard error: "pelorin-batch: message".
void Say(const std::string &message)
{
    PrintLine(std::string(kProgram) + ": " + message);
}

int UsageError(const std::string &message)
{
    Say(message);
    PrintLine(std::string("Try '") + kProgram + " --help' for more information.");
    return BATCH_USAGE;
}

// A refusal before anything is written: of the settings, the list or the
// report's place (in the batch page's own words where it has them).
int Refuse(const std::string &message)
{
    Say(message);
    return BATCH_USAGE;
}

// The library cannot be loaded: nothing can run. The loader says why (a
// library it needs is missing, a file of the wrong machine ...).
int CannotLoadLibrary()
{
    std::string line = std::string("cannot load the image library ") + ImageLibraryFileName();
    const std::string why = ImageLibraryLoadError();
    if (!why.empty())
        line += ": " + why;
    Say(line);
    return BATCH_CANNOT_RUN;
}

// A choice the loaded library cannot do: the run does not start.
int RefuseForLibrary(const std::string &message)
{
    Say(message);
    FreeImageLibrary();
    return BATCH_SOME_FAILED;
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

// A line for each picture moved to a numbered name (OutputPlan.h).
void SayRenamed(const std::vector<BatchPicture> &pictures)
{
    for (const BatchPicture &picture : pictures) {
        const char *reason = nullptr;
        if (picture.nKind == PLANNED_AFTER_EARLIER)
            reason = "renamed (output of an earlier picture): ";
        else if (picture.nKind == PLANNED_AFTER_SOURCE)
            reason = "renamed (output would replace a source): ";
        if (reason && !picture.outPath.empty())
            Say(reason + EscapePath(picture.entry.szFileName) + " -> " + EscapePath(picture.outPath));
    }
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

// --dry-run: what a run of these pictures would do, one line per picture on
// standard output in list order, from the plan alone; nothing is written.
// Returns the exit status the run would give as far as the plan tells it
// (bFaults: a named path was not there).
int PrintDryRun(const std::vector<BatchPicture> &pictures, bool bSkipExisting, bool bQuiet, bool bFaults)
{
    int nConverted = 0, nSkipped = 0, nFailed = 0;
    for (const BatchPicture &picture : pictures) {
        const std::string source = picture.entry.szFileName;
        std::string line;
        if (picture.nKind == PLANNED_NONE || picture.outPath.empty()) {
            ++nFailed;
            line = "fail (" + std::string(ConvertStepLabel(CONVERT_PATH_TOO_LONG)) + "): " + EscapePath(source);
        } else if (bSkipExisting && OutputIsNewer(source, picture.outPath)) {
            ++nSkipped;
            line = "skip (output is newer): " + EscapePath(source) + " -> " + EscapePath(picture.outPath);
        } else {
            ++nConverted;
            line = "convert: " + EscapePath(source) + " -> " + EscapePath(picture.outPath);
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    if (!bQuiet) {
        std::string count = "dry run: " + PicturesText(nConverted) + " to convert";
        if (bSkipExisting)
            count += ", " + std::to_string(nSkipped) + " to skip";
        Say(count + "; nothing was written.");
    }
    return nFailed == 0 && !bFaults ? BATCH_ALL_CONVERTED : BATCH_SOME_FAILED;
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

    // A named path that is not there, or cannot be taken, fails the run
    // (status 1) as a picture that fails does; the others still convert.
    int nListFaults = 0;
    std::vector<std::string> paths = options.paths;
    for (const std::string &listFile : options.listFiles) {
        PathListResult read;
        if (!ReadPathListFile(listFile, options.bNullSeparated, read, error))
            return UsageError(error);
        // An entry the list holds that cannot be a path is a fault of the list.
        for (const std::string &message : read.skipped)
            Say(message);
        nListFaults += static_cast<int>(read.skipped.size());
        paths.insert(paths.end(), read.paths.begin(), read.paths.end());
    }
    const BatchListResult list =
        ListPictures(paths, sizeof(PictureEntry::szFileName) - 1, options.bRecursive, settings.OutputPath);
    for (const ListedSkip &skip : list.skipped) {
        nListFaults += skip.bFault && !skip.bPlaced;
        if (skip.bFault || !options.bQuiet)
            Say(skip.message);
    }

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
    if (FaultOfAppendText(settings.AppendText) != AppendTextFault::None)
        return Refuse("the appended text " + EscapePath(settings.AppendText) +
                      (options.appendText ? " of --append" : " of the settings file") +
                      " holds a \"/\", which would put the new pictures in another folder");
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

    // The share is taken from the list as given, then its missing pictures
    // are dropped: a file gone since another share ran moves no picture
    // into or out of this one. A share may be empty (more shares than
    // pictures): that is no error.
    std::vector<size_t> chosen;
    for (const size_t i : SelectShardIndexes(list.Paths(), options.shard ? *options.shard : BatchShard{1, 1})) {
        if (!list.pictures[i].bMissing)
            chosen.push_back(i);
        else
            ++nListFaults;  // a picture of this share that is not there
    }
    std::vector<PlannedOutput> plan;
    const std::vector<BatchPicture> pictures = PlanBatchRun(allPointers, settings, &chosen, &plan);
    if (options.reportPath && !options.bDryRun) {
        const std::string refusal = ReportRefusal(*options.reportPath, list, plan);
        if (!refusal.empty())
            return Refuse(refusal);
    }
    // A dry run writes nothing, the report neither.
    BatchReport report;
    if (options.reportPath && !options.bDryRun && !report.Open(*options.reportPath, options.bAppendReport, error))
        return UsageError(error);

    if (!LoadImageLibrary())
        return CannotLoadLibrary();
    if (options.bVerbose) {
        for (const std::string &line : SettingsInForce(options, settings, settingsSource))
            Say(line);
        Say(LibraryLine());
    }
    const std::string cannot = LibraryCannotDo(options, settings);
    if (!cannot.empty())
        return RefuseForLibrary(cannot);

    if (!options.bQuiet)
        SayRenamed(pictures);
    if (options.bDryRun) {
        const int nStatus = PrintDryRun(pictures, options.bSkipExisting, options.bQuiet, nListFaults > 0);
        FreeImageLibrary();
        return nStatus;
    }

    BatchProgress progress(stderr, isatty(STDERR_FILENO) == 1, static_cast<int>(pictures.size()), options.bQuiet);
    BatchRunChoices choices;
    choices.nThreads = options.jobs ? *options.jobs : 0;
    choices.memoryBudget = options.memoryBudget;
    choices.bSkipExisting = options.bSkipExisting;
    choices.pStop = &g_bStop;
    CatchStopSignals();
    const BatchRunCounts counts =
        RunBatch(pictures, settings, choices, [&](size_t index, const PictureOutcome &outcome) {
            const std::string source = pictures[index].entry.szFileName;
            const std::string &outPath = pictures[index].outPath;
            switch (outcome.status) {
            case PictureStatus::Converted: progress.Converted(source, outPath); break;
            case PictureStatus::Skipped: progress.Skipped(source, outPath); break;
            case PictureStatus::Failed: progress.Failed(source, outPath, FailureText(outcome.step, outcome.failure)); break;
            }
            // The entry reads the sizes of both files: only for a report.
            if (report.IsOpen())
                report.Write(MakeReportEntry(source, outPath, outcome));
        });
    progress.Finish();
    const int nLeft = static_cast<int>(pictures.size()) - counts.Ended();
    if (g_bStop && nLeft > 0)
        Say("interrupted, " + std::to_string(nLeft) + " not converted");
    const std::string reportError = report.WriteError();
    if (!reportError.empty())
        Say(reportError);
    if (!options.bQuiet) {
        if (options.bSkipExisting)
            Say(PicturesText(counts.nSkipped) + " skipped, the output being newer than the source.");
        PrintLine(CountText(counts.nConverted));
    }
    FreeImageLibrary();
    if (g_bStop) {
        // Die of the signal, as the caller (a shell, make) expects.
        std::signal(g_nStopSignal, SIG_DFL);
        std::raise(g_nStopSignal);
    }
    return counts.nFailed == 0 && nListFaults == 0 && reportError.empty() ? BATCH_ALL_CONVERTED
                                                                           : BATCH_SOME_FAILED;
}
