#include "BatchOptions.h"

#include <cctype>
#include "AppSettings.h"
#include "FileSizeText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

enum class OptionId {
    Width, Height, Quality, Append, Output, Jobs, Memory, MaxSize, FilesFrom, Shard, Report, Null,
    SkipExisting, Recursive, Help, Version, Resample, Fit
};

struct OptionInfo {
    const char *name;
    OptionId id;
    bool bTakesValue;
};

const OptionInfo kOptions[] = {
    {"--width", OptionId::Width, true},    {"--height", OptionId::Height, true},
    {"--quality", OptionId::Quality, true}, {"--append", OptionId::Append, true},
    {"--output", OptionId::Output, true},   {"--jobs", OptionId::Jobs, true},
    {"--memory", OptionId::Memory, true},
    {"--files-from", OptionId::FilesFrom, true}, {"--shard", OptionId::Shard, true},
    {"--report", OptionId::Report, true},   {"--null", OptionId::Null, false},
    {"--skip-existing", OptionId::SkipExisting, false},
    {"--recursive", OptionId::Recursive, false},
    {"--max-size", OptionId::MaxSize, true},
    {"--help", OptionId::Help, false},      {"--version", OptionId::Version, false},
    {"--resample", OptionId::Resample, true}, {"--fit", OptionId::Fit, true},
};

// The choices the settings file holds as on or off, each flag with its
// opposite, for a file that has the choice on.
struct ChoiceFlag {
    const char *name;
    std::optional<bool> BatchOptions::*choice;
    bool value;
};

const ChoiceFlag kChoiceFlags[] = {
    {"--progressive", &BatchOptions::progressive, true},
    {"--baseline", &BatchOptions::progressive, false},
    {"--no-enlarge", &BatchOptions::noEnlarge, true},
    {"--enlarge", &BatchOptions::noEnlarge, false},
    {"--auto-orient", &BatchOptions::autoOrient, true},
    {"--no-auto-orient", &BatchOptions::autoOrient, false},
    {"--keep-metadata", &BatchOptions::keepMetadata, true},
    {"--no-keep-metadata", &BatchOptions::keepMetadata, false},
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

// A size in bytes: whole digits with an optional K, M or G (any case) for
// 1024, 1024^2 or 1024^3, below 2^63.
bool ParseMemorySize(const std::string &text, unsigned long long &bytes)
{
    size_t nDigits = 0;
    while (nDigits < text.size() && text[nDigits] >= '0' && text[nDigits] <= '9')
        ++nDigits;
    if (nDigits == 0 || nDigits > 18 || text.size() > nDigits + 1)
        return false;
    unsigned long long unit = 1;
    if (text.size() == nDigits + 1) {
        switch (text.back() | 0x20) {
        case 'k': unit = 1ULL << 10; break;
        case 'm': unit = 1ULL << 20; break;
        case 'g': unit = 1ULL << 30; break;
        default: return false;
        }
    }
    const unsigned long long number = std::strtoull(text.substr(0, nDigits).c_str(), nullptr, 10);
    if (number > (1ULL << 63) / unit)
        return false;
    bytes = number * unit;
    return true;
}

// "K/N": two unsigned whole numbers with 1 <= K <= N.
bool ParseShard(const std::string &text, BatchShard &shard)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string kText = text.substr(0, slash);
    const std::string nText = text.substr(slash + 1);
    int k = 0, n = 0;
    // No sign: "+1/4" is as likely a slip as "-1/4".
    if (kText.empty() || nText.empty() || !std::isdigit(static_cast<unsigned char>(kText[0])) ||
        !std::isdigit(static_cast<unsigned char>(nText[0])) || !ParseWholeNumber(kText, k) ||
        !ParseWholeNumber(nText, n))
        return false;
    if (k < 1 || k > n)
        return false;
    shard.k = k;
    shard.n = n;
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
    if (info.id == OptionId::Memory) {
        unsigned long long bytes = 0;
        if (!ParseMemorySize(value, bytes)) {
            error = "invalid value '" + value + "' for --memory: a size such as 800M or 2G is expected";
            return false;
        }
        options.memoryBudget = bytes;
        return true;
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
    case OptionId::FilesFrom:
        if (value.empty()) {
            error = "the list of --files-from needs a file name ('-' reads standard input)";
            return false;
        }
        options.listFiles.push_back(value);
        break;
    case OptionId::Shard: {
        BatchShard shard;
        if (!ParseShard(value, shard)) {
            error = "invalid value '" + value +
                    "' for --shard: K/N is expected, two whole numbers with 1 <= K <= N";
            return false;
        }
        options.shard = shard;
        break;
    }
    case OptionId::Report:
        if (value.empty()) {
            error = "the report of --report needs a file name ('-' writes standard output)";
            return false;
        }
        options.reportPath = value;
        break;
    case OptionId::Resample:
        if (value == "nearest") {
            options.resample = ResampleNearest;
        } else if (value == "smooth") {
            options.resample = ResampleSmooth;
        } else {
            error = "invalid value '" + value + "' for --resample: nearest or smooth is expected";
            return false;
        }
        break;
    case OptionId::Fit:
        if (value == "exact") {
            options.fit = FitExact;
        } else if (value == "within") {
            options.fit = FitWithin;
        } else {
            error = "invalid value '" + value + "' for --fit: exact or within is expected";
            return false;
        }
        break;
    case OptionId::Memory:
    case OptionId::Null:
    case OptionId::SkipExisting:
    case OptionId::Recursive:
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

const ChoiceFlag *FindChoiceFlag(const std::string &name)
{
    for (const ChoiceFlag &flag : kChoiceFlags) {
        if (name == flag.name)
            return &flag;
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
        if (!bOptionsEnded && arg == "-0") {
            options.bNullSeparated = true;
            continue;
        }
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
        if (const ChoiceFlag *flag = FindChoiceFlag(name)) {
            if (equals != std::string::npos) {
                error = std::string("option '") + flag->name + "' takes no value";
                return false;
            }
            options.*(flag->choice) = flag->value;
            continue;
        }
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
            switch (info->id) {
            case OptionId::Help: options.bHelp = true; break;
            case OptionId::Version: options.bVersion = true; break;
            case OptionId::Null: options.bNullSeparated = true; break;
            case OptionId::SkipExisting: options.bSkipExisting = true; break;
            case OptionId::Recursive: options.bRecursive = true; break;
            default: break;
            }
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
           "       pelorin-batch [options] --files-from FILE [PATH...]\n"
           "Writes a resized JPEG copy of every picture named. A PATH is a picture file\n"
           "or a directory, whose *.jpg files (any case, not in sub-directories unless\n"
           "--recursive is given) are taken. Missing paths and paths named twice are\n"
           "skipped.\n"
           "\n"
           "Options (the defaults are those of the Pelorin program's settings file,\n"
           "when it exists; it is read, never written: " + settingsPath + "):\n"
           "  --width N       new width in pixels, more than 10 (default 640)\n"
           "  --height N      new height in pixels, more than 10 (default 480)\n"
           "  --quality N     JPEG quality, 0 to 100 (default 80)\n"
           "  --append TEXT   text appended to each new file name, without \"/\"\n"
           "                  (default _small)\n"
           "  --output DIR    write into the existing directory DIR; an empty DIR\n"
           "                  writes next to each source picture (the default)\n"
           "  --recursive     a directory gives the *.jpg files of all its sub-directories\n"
           "                  too; with --output their tree is kept under DIR\n"
           "  --jobs N        convert N pictures at a time (default: one per core)\n"
           "  --memory SIZE   pixel memory the pictures under way may take together,\n"
           "                  in bytes or with K, M or G (default: a quarter of the\n"
           "                  memory; 0: no limit)\n"
           "  --files-from FILE  also take the PATHs listed in FILE, one per line\n"
           "                  ('-' reads standard input); may be given more than once\n"
           "  -0, --null      the lists of --files-from are NUL-separated, as\n"
           "                  written by find -print0\n"
           "  --shard K/N     convert only share K of N (1 <= K <= N): the pictures\n"
           "                  at 0-based positions P with P mod N = K - 1 of the list\n"
           "                  sorted by the bytes of each path as listed\n"
           "  --skip-existing pass over a picture whose output exists and is newer\n"
           "                  than its source; it counts as skipped\n"
           "  --report FILE   write one JSON line per picture to FILE ('-': standard\n"
           "                  output), as each picture ends; a FILE that is a picture\n"
           "                  of the run or a new picture's name is refused\n"
           "  --progressive   write progressive JPEGs (the same pixels, mostly fewer bytes)\n"
           "  --max-size SIZE keep every new file within SIZE bytes (K or M after the\n"
           "                  number: KiB or MiB) by lowering the quality as little as\n"
           "                  needed, never raising it; a picture that does not fit even\n"
           "                  at quality 1 fails; 0 means no limit (the default)\n"
           "  --resample nearest|smooth\n"
           "                  how pictures are resized: nearest takes the nearest pixel\n"
           "                  (the default), smooth filters them (Lanczos-3) and\n"
           "                  decodes a large JPEG already reduced, for smoother\n"
           "                  pictures that are mostly smaller too\n"
           "  --fit exact|within\n"
           "                  exact gives exactly the new width and height (the\n"
           "                  default); within keeps the proportions: the largest\n"
           "                  size inside width x height, rounded to the pixel\n"
           "  --no-enlarge    never make a side larger than the source's: a picture\n"
           "                  inside the size keeps its size; with --fit exact each\n"
           "                  side is the smaller of the new side and the source's\n"
           "  --auto-orient   turn and mirror photos upright by their EXIF\n"
           "                  orientation before resizing\n"
           "  --keep-metadata keep the colour profile (ICC) and the photo's details\n"
           "                  (EXIF, XMP) of a JPEG; the details say the picture is\n"
           "                  upright and lose their thumbnail, so the picture is\n"
           "                  turned upright as well, the new size holding it upright\n"
           "  --baseline, --enlarge, --no-auto-orient, --no-keep-metadata\n"
           "                  the opposites of --progressive, --no-enlarge,\n"
           "                  --auto-orient and --keep-metadata, for a settings file\n"
           "                  that has them on; of two opposites the last one wins\n"
           "  --help          show this text and exit\n"
           "  --version       show the version and exit\n"
           "  --              end of options: every later argument is a PATH\n"
           "\n"
           "The new picture of DIR/NAME.EXT is NAME followed by the appended text and\n"
           "\".jpg\", next to the source or in the output directory; an existing file of\n"
           "that name is replaced, unless the run converts it (see below). The size is\n"
           "exact unless --fit within: the aspect ratio is not kept.\n"
           "\n"
           "With --recursive a directory's own pictures come first, then each\n"
           "sub-directory's in byte order of the names, each walked before the next.\n"
           "Links to directories below a PATH are not followed (a line names each),\n"
           "so no link leads the walk round in a circle or out of the tree; a\n"
           "directory reached twice, one that cannot be read and the output directory\n"
           "are passed over with a line. With --output DIR, PATH/2023/june/x.jpg\n"
           "becomes DIR/2023/june/x_small.jpg, each missing directory being made when\n"
           "its first picture is written; a name on the way that is a file, or a link\n"
           "out of DIR, fails the pictures below it and is never written through;\n"
           "each folder is held open from DIR down while its picture is written,\n"
           "so a folder swapped for a link meanwhile sends nothing outside DIR.\n"
           "\n"
           "A run never replaces one of its own pictures and never writes one file\n"
           "twice. The names are settled before the first picture is converted, in\n"
           "list order: a picture whose new name is one of the pictures being\n"
           "converted, or was given to an earlier picture, takes the first of\n"
           "NAME-2.jpg, NAME-3.jpg ... that neither takes, and a line says so. The\n"
           "names depend on the list alone: a file an earlier run left under one,\n"
           "usual or numbered, is replaced, so a run started again (or a share)\n"
           "writes the names of one run. Two spellings of one file (links, \"./\")\n"
           "count as one file.\n"
           "\n"
           "A picture waits while its decoded size (read from its header) and that of\n"
           "the pictures under way would pass the --memory budget; a picture larger\n"
           "than the whole budget is converted alone.\n"
           "\n"
           "Progress goes to standard error, with one line for each picture that\n"
           "failed; an interrupt (Ctrl-C) lets the pictures under way finish.\n"
           "\n"
           "A list names one PATH per line, every byte but the newline (or NUL, with\n"
           "-0) being part of it; PATHs listed follow the rules of PATH arguments.\n"
           "The N runs --shard 1/N to N/N, given the same list spelt the same way,\n"
           "convert every picture once, on whatever machine and in whatever working\n"
           "directory each runs; paths are never resolved to decide the share. The\n"
           "list is split as given: a listed file that is missing keeps its place,\n"
           "so a file removed between two shares moves no picture to another share;\n"
           "a directory gives the pictures found, so every run must see the same\n"
           "files; --skip-existing comes after the split and leaves the shares alone.\n"
           "--skip-existing compares times only, not the settings an output was\n"
           "made with.\n"
           "\n"
           "Each report line is a JSON object with the keys source, output, status\n"
           "(\"converted\", \"skipped\" or \"failed\"), reason, width_in, height_in,\n"
           "width_out, height_out, bytes_in, bytes_out and milliseconds; null stands\n"
           "for what is not known (the size of a picture not read). A name that is\n"
           "not valid UTF-8 shows U+FFFD for each stray byte, and its exact bytes\n"
           "follow in hex under source_hex or output_hex.\n"
           "\n"
           "Exit status: 0 when every picture was converted (or skipped), 1 when some\n"
           "failed, 2 for a usage error.\n";
}
