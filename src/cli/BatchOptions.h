// BatchOptions: the command line of pelorin-batch, parsed but not yet
// checked against the conversion rules (that needs the settings file's
// values as well, see BatchSettings).
#ifndef PELORIN_CLI_BATCHOPTIONS_H
#define PELORIN_CLI_BATCHOPTIONS_H

#include <optional>
#include <string>
#include <vector>

struct BatchOptions {
    // Each value is set only when its option was given, so that the
    // settings file supplies the rest.
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> quality;
    std::optional<int> jobs;
    std::optional<std::string> appendText;
    std::optional<std::string> outputDir;
    std::optional<int> maxSize;  // bytes; 0 lifts a limit the settings file sets
    bool bProgressive = false;
    std::vector<std::string> paths;
    bool bHelp = false;
    bool bVersion = false;
};

// Parses argv[1..argc-1]. Options may stand anywhere before a "--", which
// makes every later argument a PATH. A value follows its option either as
// the next argument or after "=". Returns false and sets error to a one-line
// message (without the program name) on an unknown option, a missing or
// malformed value; "--help" and "--version" parse without PATHs.
bool ParseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error);

// The text of --help; settingsPath names the settings file it reads.
std::string BatchUsageText(const std::string &settingsPath);

#endif
