// BatchSettings: the settings a pelorin-batch run works with, and where
// each came from. The defaults, then the settings file (the program's
// pelorin.ini, the one --settings names, or none with --no-settings), then
// the options given on the command line.
#ifndef PELORIN_CLI_BATCHSETTINGS_H
#define PELORIN_CLI_BATCHSETTINGS_H

#include "AppSettings.h"
#include "BatchOptions.h"

#include <string>
#include <vector>

// The settings file a run reads.
struct SettingsSource {
    std::string path;       // "" with --no-settings, or when no place can be named
    bool bNamed = false;    // named by --settings
    bool bPresent = false;  // the file is there and was read
};

// The settings in force in settings and the file they were read from in
// source. false, with error set to a one-line message, when a text of the
// options does not fit its field, or the file --settings names cannot be
// read (missing, unreadable, not a regular file): a run with settings the
// user did not mean is worse than none.
bool MergeSettings(const BatchOptions &options, AppSettingsRecord &settings, SettingsSource &source,
                   std::string &error);

// Why the loaded image library cannot run with these options and settings,
// the first that applies: --progressive or --max-size given to a library
// without the save with choices; a format it does not write ("cannot write
// webp files"), or, with Lossless, a format it stores no picture in without
// loss; --resample smooth, --auto-orient or --keep-metadata given to a
// library too old for it. "" when it can. The format and Lossless count
// wherever they were set; the other choices only as the command line gives
// them, which are not dropped quietly: the settings file's, where the
// library lacks them, are left out of the conversion plan
// (ConversionPlan.h), as the window leaves them out.
std::string LibraryCannotDo(const BatchOptions &options, const AppSettingsRecord &settings);

// For --verbose: one line per setting in force, as its option takes it,
// with where it came from ("--width 800 (command line)", "--quality 85
// (settings file)", "--fit exact (default)"); the settings file first,
// then --jobs and --memory (their defaults follow the machine and its
// control group: RunDefaults.h).
std::vector<std::string> SettingsInForce(const BatchOptions &options, const AppSettingsRecord &settings,
                                         const SettingsSource &source);

#endif
