#include "BatchOptions.h"

#include "FileSizeText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

enum class OptionId { Width, Height, Quality, Append, Output, Jobs, MaxSize, Progressive, Help, Version };

struct OptionInfo {
    const char *name;
    OptionId id;
    bool bTakesValue;
};

const OptionInfo kOptions[] = {
    {"--width", OptionId::Width, true},    {"--height", OptionId::Height, true},
    {"--quality", OptionId::Quality, true}, {"--append", OptionId::Append, true},
    {"--output", OptionId::Output, true},   {"--jobs", OptionId::Jobs, true},
    {"--max-size", OptionId::MaxSize, true}, {"--progressive", OptionId::Progressive, false},
    {"--help", OptionId::Help, false},      {"--version", OptionId::Version, false},
};

// A whole decimal number, with an optional sign, that fits an int. Unlike
// the GUI's edit fields ("640px" reads as 640) a command line takes nothing
// half-read: a typing slip in a script should stop it, not convert.
bool ParseWholeNumber(const std::string &text, int &value)
{
    const char *p = text.c_str();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '\0')
        return false;
    for (const char *q = p; *q; ++q) {
        if (*q < '0' || *q > '9')
            return false;
    }
    errno = 0;
    char *end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool StoreValue(const OptionInfo &info, const std::string &value, BatchOptions &options,
                std::string &error)
{
    int number = 0;
    int32_t nBytes = 0;
    const bool bNumeric = info.id == OptionId::Width || info.id == OptionId::Height ||
                          info.id == OptionId::Quality || info.id == OptionId::Jobs;
    if (bNumeric && !ParseWholeNumber(value, number)) {
        error = std::string("invalid value '") + value + "' for " + info.name +
                ": a whole number is expected";
        return false;
    }
    switch (info.id) {
    case OptionId::Width:
        options.width = number;
        break;
    case OptionId::Height:
        options.height = number;
        break;
    case OptionId::Quality:
        if (number < 0 || number > 100) {
            error = "invalid value '" + value + "' for --quality: it must lie between 0 and 100";
            return false;
        }
        options.quality = number;
        break;
    case OptionId::Jobs:
        if (number < 1) {
            error = "invalid value '" + value + "' for --jobs: at least 1 is needed";
            return false;
        }
        options.jobs = number;
        break;
    case OptionId::Append:
        options.appendText = value;
        break;
    case OptionId::Output:
        options.outputDir = value;
        break;
    case OptionId::MaxSize:
        if (!ReadFileSize(value, &nBytes)) {
            error = "invalid value '" + value +
                    "' for --max-size: bytes are expected, or KiB or MiB with K or M after "
                    "the number, at most 2047M";
            return false;
        }
        options.maxSize = nBytes;
        break;
    case OptionId::Progressive:
    case OptionId::Help:
    case OptionId::Version:
        break;
    }
    return true;
}

const OptionInfo *FindOption(const std::string &name)
{
    for (const OptionInfo &info : kOptions) {
        if (name == info.name)
            return &info;
    }
    return nullptr;
}

} // namespace

bool ParseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error)
{
    options = BatchOptions();
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and anything not starting with "--" is a PATH; so is
        // every argument after "--".
        if (bOptionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!bOptionsEnded && arg.size() >= 2 && arg[0] == '-') {
                error = "unknown option '" + arg + "' (use -- before a PATH that begins with '-')";
                return false;
            }
            options.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            bOptionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionInfo *info = FindOption(name);
        if (!info) {
            error = "unknown option '" + name + "'";
            return false;
        }
        if (!info->bTakesValue) {
            if (equals != std::string::npos) {
                error = std::string("option '") + info->name + "' takes no value";
                return false;
            }
            if (info->id == OptionId::Help)
                options.bHelp = true;
            else if (info->id == OptionId::Progressive)
                options.bProgressive = true;
            else
                options.bVersion = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = std::string("option '") + info->name + "' needs a value";
            return false;
        }
        if (!StoreValue(*info, value, options, error))
            return false;
    }
    return true;
}

std::string BatchUsageText(const std::string &settingsPath)
{
    return "Usage: pelorin-batch [options] PATH...\n"
           "Writes a resized JPEG copy of every picture named. A PATH is a picture file\n"
           "or a directory, whose *.jpg files (any case, not in sub-directories) are taken.\n"
           "Missing paths and paths named twice are skipped.\n"
           "\n"
           "Options (the defaults are those of the Pelorin program's settings file,\n"
           "when it exists; it is read, never written: " + settingsPath + "):\n"
           "  --width N       new width in pixels, more than 10 (default 640)\n"
           "  --height N      new height in pixels, more than 10 (default 480)\n"
           "  --quality N     JPEG quality, 0 to 100 (default 80)\n"
           "  --append TEXT   text appended to each new file name (default _small)\n"
           "  --output DIR    write into the existing directory DIR; an empty DIR\n"
           "                  writes next to each source picture (the default)\n"
           "  --jobs N        convert N pictures at a time (default: one per core)\n"
           "  --progressive   write progressive JPEGs (the same pixels, mostly fewer bytes)\n"
           "  --max-size SIZE keep every new file within SIZE bytes (K or M after the\n"
           "                  number: KiB or MiB) by lowering the quality as little as\n"
           "                  needed, never raising it; a picture that does not fit even\n"
           "                  at quality 1 fails; 0 means no limit (the default)\n"
           "  --help          show this text and exit\n"
           "  --version       show the version and exit\n"
           "  --              end of options: every later argument is a PATH\n"
           "\n"
           "The new picture of DIR/NAME.EXT is NAME followed by the appended text and\n"
           "\".jpg\", next to the source or in the output directory; an existing file of\n"
           "that name is replaced. The size is exact: the aspect ratio is not kept.\n"
           "\n"
           "Progress goes to standard error, with one line for each picture that\n"
           "failed; an interrupt (Ctrl-C) lets the pictures under way finish.\n"
           "\n"
           "Exit status: 0 when every picture was converted, 1 when some failed,\n"
           "2 for a usage error.\n";
}
