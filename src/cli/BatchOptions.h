// BatchOptions: the command line of pelorin-batch, parsed but not yet
// checked against the conversion rules (that needs the settings file's
// values as well, see BatchSettings).
#ifndef PELORIN_CLI_BATCHOPTIONS_H
#define PELORIN_CLI_BATCHOPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "OutputFormat.h"

// --shard K/N: this run takes share K of N, 1 <= K <= N.
struct BatchShard {
    int k = 1;
    int n = 1;
};

struct BatchOptions {
    // Each value is set only when its option was given, so that the
    // settings file supplies the rest.
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> quality;
    std::optional<int> jobs;
    std::optional<unsigned long long> memoryBudget;  // bytes; 0: no limit
    std::optional<std::string> appendText;
    std::optional<std::string> outputDir;
    std::optional<BatchShard> shard;
    std::optional<std::string> reportPath;
    bool bAppendReport = false;          // --report-append: the report is added to, not emptied
    std::optional<int> maxSize;  // bytes; 0 lifts a limit the settings file sets
    // The choices the settings file holds as on or off; unset: the file's.
    // Each flag has its opposite (--progressive and --baseline, ...), and
    // the last one given wins.
    std::optional<bool> progressive;
    std::optional<int> resample;  // ResampleNearest or ResampleSmooth (AppSettings.h)
    std::optional<int> fit;       // FitExact or FitWithin
    std::optional<bool> noEnlarge;
    std::optional<bool> autoOrient;
    std::optional<bool> keepMetadata;
    std::optional<OutputFormat> format;   // --format
    std::optional<bool> lossless;         // --lossless, --no-lossless
    std::optional<bool> colourConvert;    // --colour-convert, --no-colour-convert
    std::vector<std::string> paths;
    std::vector<std::string> listFiles;  // --files-from, in the order given
    bool bNullSeparated = false;         // -0: the lists are NUL-separated
    bool bSkipExisting = false;
    bool bRecursive = false;             // a directory gives the pictures of its sub-folders too
    bool bHelp = false;
    bool bVersion = false;
    bool bQuiet = false;                 // -q: failures only
    bool bVerbose = false;               // -v: the settings in force and the library first
    bool bDryRun = false;                // the planned names printed, nothing written
    std::optional<std::string> settingsPath;  // --settings FILE: read FILE instead
    bool bNoSettings = false;            // --no-settings: no settings file, the defaults only
};

// Parses argv[1..argc-1]. Options may stand anywhere before a "--", which
// makes every later argument a PATH. A value follows its long option either
// as the next argument or after "="; a short option's value follows it as
// the next argument or joined to it ("-j 4", "-j4"), and short options that
// take none may be grouped ("-qv"). Returns false and sets error to a
// one-line message (without the program name) on an unknown option, a
// missing or malformed value, or two options that exclude each other
// (--quiet and --verbose, --report and --report-append, --settings and
// --no-settings); "--help" and "--version" parse without PATHs. A lone "-"
// is a PATH.
bool ParseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error);

// The text of --help; settingsPath names the settings file it reads.
std::string BatchUsageText(const std::string &settingsPath);

#endif
