#include "BatchCommand.h"

#include "AppSettings.h"
#include "BatchList.h"
#include "BatchOptions.h"
#include "BatchProgress.h"
#include "BatchRunner.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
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

int UsageError(const std::string &message)
{
    PrintLine(std::string(kProgram) + ": " + message);
    PrintLine(std::string("Try '") + kProgram + " --help' for more information.");
    return BATCH_USAGE;
}

// A refusal worded as the program's batch page words it.
int Refuse(const char *message)
{
    PrintLine(message);
    return BATCH_USAGE;
}

// The settings in force: the settings file's (or the defaults), then the
// options given. false with error set when a text does not fit its field.
bool MergeSettings(const BatchOptions &options, AppSettingsRecord &settings, std::string &error)
{
    LoadSettingsFrom(&settings, SettingsFilePath());
    // The options dialog keeps the quality within 0..100; a hand-edited file
    // gets the same bounds here.
    settings.Quality = std::min(std::max(settings.Quality, 0), 100);
    if (options.width)
        settings.Width = *options.width;
    if (options.height)
        settings.Height = *options.height;
    if (options.quality)
        settings.Quality = *options.quality;
    if (options.maxSize)
        settings.MaxSize = *options.maxSize;
    if (options.bProgressive)
        settings.Progressive = true;
    if (options.appendText) {
        if (options.appendText->size() >= sizeof(settings.AppendText)) {
            error = "the text of --append is longer than " +
                    std::to_string(sizeof(settings.AppendText) - 1) + " bytes";
            return false;
        }
        std::strcpy(settings.AppendText, options.appendText->c_str());
    }
    if (options.outputDir) {
        if (options.outputDir->size() >= sizeof(settings.OutputPath)) {
            error = "the directory of --output is longer than " +
                    std::to_string(sizeof(settings.OutputPath) - 1) + " bytes";
            return false;
        }
        std::strcpy(settings.OutputPath, options.outputDir->c_str());
    }
    return true;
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
    case CONVERT_TOO_LARGE: return "write: over the size limit even at quality 1";
    case CONVERT_PATH_TOO_LONG: return "write: output path too long";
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
                  nConverted > 1 ? "%d pictures converted successfully." : "%d picture converted successfully.",
                  nConverted);
    return text;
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
    if (options.bVersion) {
        std::printf("%s %s\n", kProgram, PELORIN_VERSION);
        return BATCH_ALL_CONVERTED;
    }
    if (options.paths.empty())
        return UsageError("no PATH given");

    AppSettingsRecord settings;
    if (!MergeSettings(options, settings, error))
        return UsageError(error);

    const BatchListResult list = ListPictures(options.paths, sizeof(PictureEntry::szFileName) - 1);
    for (const std::string &message : list.skipped)
        PrintLine(std::string(kProgram) + ": " + message);

    // The batch page's checks, in its order.
    if (list.pictures.empty())
        return Refuse("There is no picture file listed in the table.");
    if (settings.Width <= 10)
        return Refuse("The width of new picture is too small.");
    if (settings.Height <= 10)
        return Refuse("The height of the new picture is too small.");
    if (settings.AppendText[0] == '\0')
        return Refuse("Invalid appended text for the new picture name.");
    if (settings.OutputPath[0] != '\0' && !IsDirectory(settings.OutputPath))
        return Refuse("Invalid output directory, please specify an existed directory.");

    if (!LoadImageLibrary()) {
        PrintLine(std::string(kProgram) + ": cannot load the image library " + ImageLibraryFileName());
        return BATCH_SOME_FAILED;
    }
    // Asked for on the command line, the choices are not dropped quietly.
    if ((options.bProgressive || (options.maxSize && *options.maxSize > 0)) &&
        !CanSaveImageWithChoices()) {
        PrintLine(std::string(kProgram) + ": the image library " + ImageLibraryFileName() +
                  " cannot write with --progressive or --max-size");
        FreeImageLibrary();
        return BATCH_SOME_FAILED;
    }

    std::vector<PictureEntry> entries(list.pictures.size());
    std::vector<BatchJob> jobs(list.pictures.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::strcpy(entries[i].szFileName, list.pictures[i].c_str());
        char outPath[kMaxOutputPath + 1];
        jobs[i].source = list.pictures[i];
        if (MakeOutputPath(&entries[i], false, settings, outPath, sizeof(outPath)))
            jobs[i].outPath = outPath;
    }

    BatchProgress progress(stderr, isatty(STDERR_FILENO) == 1, static_cast<int>(jobs.size()));
    std::atomic<int> nConverted{0};
    std::atomic<int> nFailed{0};
    const int nThreads = options.jobs ? *options.jobs : AvailableCores();
    CatchStopSignals();
    RunBatchJobs(jobs, nThreads, [&](size_t index) {
        ConvertStep step = CONVERT_OK;
        if (ConvertPictureWith(&entries[index], false, settings, &step)) {
            ++nConverted;
            progress.Converted(jobs[index].source, jobs[index].outPath);
        } else {
            ++nFailed;
            progress.Failed(jobs[index].source, jobs[index].outPath, StepLabel(step));
        }
    }, &g_bStop);
    progress.Finish();
    const int nLeft = static_cast<int>(jobs.size()) - nConverted - nFailed;
    if (g_bStop && nLeft > 0)
        PrintLine(std::string(kProgram) + ": interrupted, " + std::to_string(nLeft) + " not converted");
    PrintLine(CountText(nConverted));
    FreeImageLibrary();
    if (g_bStop) {
        // Die of the signal, as the caller (a shell, make) expects.
        std::signal(g_nStopSignal, SIG_DFL);
        std::raise(g_nStopSignal);
    }
    return nFailed == 0 ? BATCH_ALL_CONVERTED : BATCH_SOME_FAILED;
}
