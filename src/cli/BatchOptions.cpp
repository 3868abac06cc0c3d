/*
 * Turns the command line into a BatchOptions, stopping at the first argument it cannot accept, and
 * builds the help text. ParseBatchOptions walks argv once and sorts each argument into a PATH, a
 * group of short options or a long option. Two tables describe the options: kChoiceFlags for
 * on/off pairs, which are stored through a member pointer, and kOptions for the rest, which go to
 * SetFlag or, once TakeValue has found their text, to StoreValue. Conflicts that do not depend on
 * order are tested after the walk by CheckExclusions. Failures travel back as false with a message
 * in error, and nothing is printed here.
 */
#include "BatchOptions.h"

#include "AppSettings.h"
#include "FileSizeText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Links a row of kOptions to its case in StoreValue or SetFlag. The pairs of kChoiceFlags have no
// id, since they are stored without a switch.
enum class OptionId {
    Width, Height, Quality, Append, Output, Jobs, Memory, MaxSize, FilesFrom, Shard, Report, ReportAppend, Null,
    SkipExisting, Recursive, Help, Version, Resample, Fit, Quiet, Verbose, DryRun, Settings, NoSettings, Format
};

// One option as it may be spelt. bTakesValue decides the route: true leads through TakeValue to
// StoreValue, false to SetFlag, and a value joined with "=" is then refused.
struct OptionInfo {
    const char *name;
    char shortName;  // '\0': none
    OptionId id;
    bool bTakesValue;
};

// Names carry their dashes because they are compared with the argument as typed, up to any "=". A
// new row also needs a case in the switch that bTakesValue leads to: both switches have a default,
// so without one the option would be accepted and do nothing. The help text is written by hand and
// does not follow this table either.
const OptionInfo kOptions[] = {
    {"--width", '\0', OptionId::Width, true},
    {"--height", '\0', OptionId::Height, true},
    {"--quality", '\0', OptionId::Quality, true},
    {"--append", '\0', OptionId::Append, true},
    {"--output", 'o', OptionId::Output, true},
    {"--jobs", 'j', OptionId::Jobs, true},
    {"--memory", '\0', OptionId::Memory, true},
    {"--files-from", '\0', OptionId::FilesFrom, true},
    {"--shard", '\0', OptionId::Shard, true},
    {"--report", '\0', OptionId::Report, true},
    {"--report-append", '\0', OptionId::ReportAppend, true},
    {"--null", '0', OptionId::Null, false},
    {"--skip-existing", '\0', OptionId::SkipExisting, false},
    {"--recursive", '\0', OptionId::Recursive, false},
    {"--max-size", '\0', OptionId::MaxSize, true},
    {"--help", 'h', OptionId::Help, false},
    {"--version", '\0', OptionId::Version, false},
    {"--resample", '\0', OptionId::Resample, true},
    {"--fit", '\0', OptionId::Fit, true},
    {"--format", '\0', OptionId::Format, true},
    {"--quiet", 'q', OptionId::Quiet, false},
    {"--verbose", 'v', OptionId::Verbose, false},
    {"--dry-run", '\0', OptionId::DryRun, false},
    {"--settings", '\0', OptionId::Settings, true},
    {"--no-settings", '\0', OptionId::NoSettings, false},
};

// The choices the settings file holds as on or off, each flag with its
// opposite, for a file that has the choice on.
struct ChoiceFlag {
    // With its dashes, as in kOptions.
    const char *name;
    // The field to set, as a pointer to member, so one line in ParseBatchOptions serves all the
    // pairs. The field is an optional because "not given" has to stay distinct from "given as
    // off".
    std::optional<bool> BatchOptions::*choice;
    // What the flag puts in the field: true for the choice itself or false for its opposite.
    bool value;
};

// Both flags of a pair name the same field, which is what makes the last one win: "--progressive
// --baseline" first stores true, then false. The result is a definite false, not an empty
// optional.
const ChoiceFlag kChoiceFlags[] = {
    {"--progressive", &BatchOptions::progressive, true},
    {"--baseline", &BatchOptions::progressive, false},
    {"--no-enlarge", &BatchOptions::noEnlarge, true},
    {"--enlarge", &BatchOptions::noEnlarge, false},
    {"--auto-orient", &BatchOptions::autoOrient, true},
    {"--no-auto-orient", &BatchOptions::autoOrient, false},
    {"--keep-metadata", &BatchOptions::keepMetadata, true},
    {"--no-keep-metadata", &BatchOptions::keepMetadata, false},
    {"--lossless", &BatchOptions::lossless, true},
    {"--no-lossless", &BatchOptions::lossless, false},
    {"--colour-convert", &BatchOptions::colourConvert, true},
    {"--no-colour-convert", &BatchOptions::colourConvert, false},
};

// A whole decimal number, with an optional sign, that fits an int. Unlike
// the GUI's edit fields ("640px" reads as 640) a command line takes nothing
// half-read: a typing slip in a script should stop it, not convert.
bool ParseWholeNumber(const std::string &text, int &value)
{
    // value is written only on success, so a caller's number survives a refused text.
    const char *p = text.c_str();
    // One sign at most is stepped over; a second one, as in "--5", then fails the digit test.
    if (*p == '+' || *p == '-')
        ++p;
    // Catches both the empty text and a sign alone, which strtoll would read as 0.
    if (*p == '\0')
        return false;
    // The digits are checked by hand because strtoll is more lenient: it skips leading white space
    // and stops quietly at the first foreign character, so " 5" and "640px" would both pass.
    for (const char *q = p; *q; ++q) {
        if (*q < '0' || *q > '9')
            return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE from an
    // earlier call would make a good number fail.
    errno = 0;
    char *end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // Two limits are needed: a number of thirty digits overflows long long and gives ERANGE, while
    // 2147483648 fits a long long but not an int and is caught by the comparison with INT_MAX.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// A size in bytes: whole digits with an optional K, M or G (any case) for
// 1024, 1024^2 or 1024^3, below 2^63.
bool ParseMemorySize(const std::string &text, unsigned long long &bytes)
{
    // Counts the leading digits, so a sign or a space in front leaves the count at 0 and the text
    // is refused.
    size_t nDigits = 0;
    while (nDigits < text.size() && text[nDigits] >= '0' && text[nDigits] <= '9')
        ++nDigits;
    // With at most 18 digits the number stays below 10^18, so strtoull further down cannot
    // overflow and needs no errno test. At most one character may follow the digits: "800M" passes
    // this test, "800MB" does not.
    if (nDigits == 0 || nDigits > 18 || text.size() > nDigits + 1)
        return false;
    // Stays 1 when there is no suffix, so plain digits count bytes.
    unsigned long long unit = 1;
    if (text.size() == nDigits + 1) {
        // Setting bit 0x20 turns an ASCII capital into its small letter ('M', 0x4D, becomes 'm',
        // 0x6D), so one case serves both.
        switch (text.back() | 0x20) {
        case 'k': unit = 1ULL << 10; break;
        case 'm': unit = 1ULL << 20; break;
        case 'g': unit = 1ULL << 30; break;
        default: return false;
        }
    }
    const unsigned long long number = std::strtoull(text.substr(0, nDigits).c_str(), nullptr, 10);
    // Divides the limit instead of multiplying the number, because the product could wrap round
    // and look small. For G the limit is 2^63 / 2^30 = 8589934592, so "9000000000G" is refused,
    // while "2G" passes and gives 2147483648 bytes.
    if (number > (1ULL << 63) / unit)
        return false;
    bytes = number * unit;
    return true;
}

// "K/N": two unsigned whole numbers with 1 <= K <= N.
bool ParseShard(const std::string &text, BatchShard &shard)
{
    // Splits at the first slash. In "1/2/3" the second part becomes "2/3", which ParseWholeNumber
    // refuses, so extra slashes need no test of their own.
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string kText = text.substr(0, slash);
    const std::string nText = text.substr(slash + 1);
    // The digit tests below look at the first character only, to rule out the sign that
    // ParseWholeNumber would allow. The casts to unsigned char matter: isdigit is undefined for a
    // negative char, which a non-ASCII byte can be.
    int k = 0, n = 0;
    // No sign: "+1/4" is as likely a slip as "-1/4".
    if (kText.empty() || nText.empty() || !std::isdigit(static_cast<unsigned char>(kText[0])) ||
        !std::isdigit(static_cast<unsigned char>(nText[0])) || !ParseWholeNumber(kText, k) ||
        !ParseWholeNumber(nText, n))
        return false;
    // Also ensures n >= 1, since k is at least 1 and no more than n. "0/4" and "5/4" fail here;
    // "1/1" is valid and means the whole list.
    if (k < 1 || k > n)
        return false;
    // K is kept 1-based, as typed. By the rule in the help text, 2/4 stands for the positions P
    // with P mod 4 = 1, so of ten pictures those at 1, 5 and 9.
    shard.k = k;
    shard.n = n;
    return true;
}

// Checks the text of one option and stores it in its field. On failure it returns false with error
// set and the field keeps what it held. Given twice, an option overwrites its earlier value,
// except --files-from, which collects.
bool StoreValue(const OptionInfo &info, const std::string &value, BatchOptions &options,
                std::string &error)
{
    int number = 0;
    int32_t nBytes = 0;
    // These four share one parse and one message, so their cases below find number already read
    // and test its range at most. A new option taking an int belongs in this condition; otherwise
    // its case would see 0.
    const bool bNumeric = info.id == OptionId::Width || info.id == OptionId::Height ||
                          info.id == OptionId::Quality || info.id == OptionId::Jobs;
    if (bNumeric && !ParseWholeNumber(value, number)) {
        error = std::string("invalid value '") + value + "' for " + info.name +
                ": a whole number is expected";
        return false;
    }
    // Handled ahead of the switch because it has its own syntax; the return keeps Memory from
    // reaching the switch's default.
    if (info.id == OptionId::Memory) {
        unsigned long long bytes = 0;
        if (!ParseMemorySize(value, bytes)) {
            error = "invalid value '" + value + "' for --memory: a size such as 800M or 2G is expected";
            return false;
        }
        // 0 is stored like any other size; the help text gives it the meaning "no limit".
        options.memoryBudget = bytes;
        return true;
    }
    switch (info.id) {
    case OptionId::Width:
        // Any int is stored for width and height, negative ones included, so code using the result
        // cannot take the help text's "more than 10" as established by this parser.
        options.width = number;
        break;
    case OptionId::Height:
        options.height = number;
        break;
    case OptionId::Quality:
        // Both ends are allowed, so 0 and 100 are valid qualities.
        if (number < 0 || number > 100) {
            error = "invalid value '" + value + "' for --quality: it must lie between 0 and 100";
            return false;
        }
        options.quality = number;
        break;
    case OptionId::Jobs:
        // 0 is not a way to ask for the default; for that the option is left out.
        if (number < 1) {
            error = "invalid value '" + value + "' for --jobs: at least 1 is needed";
            return false;
        }
        options.jobs = number;
        break;
    case OptionId::Append:
        // Stored as typed, and an empty text is accepted: "--append=" asks for nothing to be
        // appended.
        options.appendText = value;
        break;
    case OptionId::Output:
        // Unlike --report and --settings, an empty value is not refused, because it has a meaning:
        // write next to each source picture. It can override a directory named earlier on the same
        // command line.
        options.outputDir = value;
        break;
    case OptionId::MaxSize:
        // nBytes is an int32_t, which is why the message stops at 2047M: that is 2146435072 bytes,
        // while 2048M would be 2^31, one more than the type holds.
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
        // Appended, not assigned, so several lists are kept in the order they were given.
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
    case OptionId::ReportAppend:
        if (value.empty()) {
            error = std::string("the report of ") + info.name + " needs a file name ('-' writes standard output)";
            return false;
        }
        // A path already stored shows that a report option came before, and bAppendReport shows
        // which of the two it was. Repeating the same option is allowed and the last file wins;
        // mixing them is refused in either order, since one flag cannot say both. The test has to
        // come before the two assignments that follow.
        if (options.reportPath && options.bAppendReport != (info.id == OptionId::ReportAppend)) {
            error = "--report and --report-append cannot both be given";
            return false;
        }
        options.reportPath = value;
        options.bAppendReport = info.id == OptionId::ReportAppend;
        break;
    case OptionId::Settings:
        // "--settings=" or an empty script variable ends in an error here, not in an empty path
        // being stored.
        if (value.empty()) {
            error = "--settings needs a file name";
            return false;
        }
        options.settingsPath = value;
        break;
    case OptionId::Resample:
        // The words are compared exactly, so "Smooth" or an abbreviation is refused; the same
        // holds for --fit.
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
    case OptionId::Format: {
        // The accepted names and the list in the message both come from helpers outside this
        // function, so a new format needs no change in this case. The starting value is not stored
        // when the name is refused, because the function returns first.
        OutputFormat nFormat = OutputFormat::Jpeg;
        if (!OutputFormatOfName(value, &nFormat)) {
            error = "invalid value '" + value + "' for --format: " + OutputFormatChoices() + " is expected";
            return false;
        }
        options.format = nFormat;
        break;
    }
    default:
        // --memory is read above; the options without a value are set by
        // SetFlag.
        break;
    }
    return true;
}

// Switches on one option that takes no value. It only ever sets fields to true, so repeating a
// flag changes nothing and the order of these flags does not matter.
void SetFlag(OptionId id, BatchOptions &options)
{
    switch (id) {
    case OptionId::Help: options.bHelp = true; break;
    case OptionId::Version: options.bVersion = true; break;
    case OptionId::Null: options.bNullSeparated = true; break;
    case OptionId::SkipExisting: options.bSkipExisting = true; break;
    case OptionId::Recursive: options.bRecursive = true; break;
    case OptionId::Quiet: options.bQuiet = true; break;
    case OptionId::Verbose: options.bVerbose = true; break;
    case OptionId::DryRun: options.bDryRun = true; break;
    case OptionId::NoSettings: options.bNoSettings = true; break;
    default: break;
    }
}

// Looks up a long option by its whole name, dashes included. Abbreviations do not match: "--qual"
// is unknown. The pointer leads into the static table, so it stays valid and must not be freed;
// NULL means not found.
const OptionInfo *FindOption(const std::string &name)
{
    for (const OptionInfo &info : kOptions) {
        if (name == info.name)
            return &info;
    }
    return nullptr;
}

// The same lookup by the single letter after the dash; case counts, so "-V" is not "-v".
const OptionInfo *FindShortOption(char letter)
{
    for (const OptionInfo &info : kOptions) {
        // '\0' marks a row without a short name, so it is excluded before comparing; otherwise a
        // '\0' letter would match the first such row.
        if (info.shortName != '\0' && info.shortName == letter)
            return &info;
    }
    return nullptr;
}

// The value of the option spelt spelling ("-j", "--jobs"): the text joined
// to it (pszJoined: "4" of "-j4" or "--jobs=4"; NULL for none), else the
// next argument (i then moves past it). false, with error set, when there is
// none.
bool TakeValue(const std::string &spelling, const char *pszJoined, int argc, const char *const *argv, int &i,
               std::string &value, std::string &error)
{
    // Tests the pointer, not the length: "--output=" joins an empty text, which counts as a value,
    // so the next argument is left alone.
    if (pszJoined) {
        value = pszJoined;
    } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, which lets "--report -" name standard
        // output. It also means "--append -v" appends "-v" and does not turn on --verbose. Moving
        // i keeps the caller's loop from reading the value again as a PATH or an option.
        value = argv[++i];
    } else {
        error = "option '" + spelling + "' needs a value";
        return false;
    }
    return true;
}

// One argument of short options, "-q", "-qv", "-j4" or "-j" followed by
// its value in argv[i + 1] (i then moves past it).
bool ParseShortOptions(int argc, const char *const *argv, int &i, BatchOptions &options, std::string &error)
{
    // The caller has made sure that argv[i] has a dash and at least one character after it. For
    // "-qj4", q sets its flag and the loop goes on, then j takes "4" as its value and ends the
    // argument.
    const std::string arg = argv[i];
    for (size_t at = 1; at < arg.size(); ++at) {
        const OptionInfo *info = FindShortOption(arg[at]);
        if (!info) {
            // The hint is for file names such as "-x.jpg", which would otherwise be read as a
            // group of options.
            error = "unknown option '-" + arg.substr(at, 1) + "' (use -- before a PATH that begins with '-')";
            return false;
        }
        if (!info->bTakesValue) {
            SetFlag(info->id, options);
            continue;
        }
        std::string value;
        // Whatever follows the letter is the value, with no "=" removed: "-j=4" gives "=4", which
        // is then refused as a number. The pointer leads into arg, which outlives the call that
        // copies from it.
        const char *pszJoined = at + 1 < arg.size() ? arg.c_str() + at + 1 : nullptr;
        // Returns instead of looping on, because an option with a value uses up the rest of the
        // argument: in "-jq" the q is the value of j, not --quiet. Flags therefore have to come
        // before it in a group. StoreValue runs only if a value was found.
        return TakeValue(std::string("-") + info->shortName, pszJoined, argc, argv, i, value, error) &&
               StoreValue(*info, value, options, error);
    }
    return true;
}

// Options that cannot go together, once all are read.
bool CheckExclusions(const BatchOptions &options, std::string &error)
{
    // Tested after the last argument, so the order on the command line does not matter. Unlike the
    // pairs of kChoiceFlags, the last one does not win here: both were asked for and neither gives
    // way.
    if (options.bQuiet && options.bVerbose) {
        error = "--quiet and --verbose cannot both be given";
        return false;
    }
    // settingsPath counts as given as soon as it holds a value, which StoreValue has already made
    // sure is not empty.
    if (options.settingsPath && options.bNoSettings) {
        error = "--settings and --no-settings cannot both be given";
        return false;
    }
    return true;
}

// Like FindOption, for the on/off pairs: an exact match or NULL, with the pointer leading into the
// static table.
const ChoiceFlag *FindChoiceFlag(const std::string &name)
{
    for (const ChoiceFlag &flag : kChoiceFlags) {
        if (name == flag.name)
            return &flag;
    }
    return nullptr;
}

} // namespace

// Returns true only when the whole command line was accepted. After false, options holds what was
// read up to the fault and should not be used. --help and --version do not end the reading, so
// "--help --bogus" is still an error. A command line without a PATH is not an error here; the
// caller has to look at paths and listFiles itself.
bool ParseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error)
{
    // Starts from the defaults, so an object used before carries nothing over, above all no
    // collected paths or list files.
    options = BatchOptions();
    bool bOptionsEnded = false;
    // Starts at 1 because argv[0] is the program's name. The helpers get i by reference and may
    // step it past a value they took.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and anything not starting with "-" is a PATH; so is
        // every argument after "--".
        if (bOptionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.paths.push_back(arg);
            continue;
        }
        // arg[1] can be read because the test above sent anything shorter than two characters to
        // the paths.
        if (arg[1] != '-') {
            if (!ParseShortOptions(argc, argv, i, options, error))
                return false;
            continue;
        }
        // Only the first "--" is dropped. A second one meets bOptionsEnded at the top of the loop
        // and is kept as a PATH.
        if (arg == "--") {
            bOptionsEnded = true;
            continue;
        }
        // Splits at the first "=", so a value may hold more of them: "--append=a=b" gives the name
        // "--append" and the value "a=b". Without one, equals is npos and substr returns the whole
        // argument.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // The two tables share no name, so asking this one first hides nothing in kOptions.
        if (const ChoiceFlag *flag = FindChoiceFlag(name)) {
            if (equals != std::string::npos) {
                error = std::string("option '") + flag->name + "' takes no value";
                return false;
            }
            // Writes true or false into the field that the row points to; a later flag of the same
            // pair simply overwrites it.
            options.*(flag->choice) = flag->value;
            continue;
        }
        const OptionInfo *info = FindOption(name);
        if (!info) {
            error = "unknown option '" + name + "'";
            return false;
        }
        if (!info->bTakesValue) {
            // "--quiet=0" would otherwise switch quiet on, the opposite of what it seems to ask,
            // so a joined value is an error.
            if (equals != std::string::npos) {
                error = std::string("option '") + info->name + "' takes no value";
                return false;
            }
            SetFlag(info->id, options);
            continue;
        }
        std::string value;
        // NULL and an empty text differ here: "--append" alone sends TakeValue to the next
        // argument, while "--append=" gives it an empty value. The pointer is good until arg goes
        // away at the end of this turn of the loop.
        const char *pszJoined = equals != std::string::npos ? arg.c_str() + equals + 1 : nullptr;
        if (!TakeValue(info->name, pszJoined, argc, argv, i, value, error) || !StoreValue(*info, value, options, error))
            return false;
    }
    return CheckExclusions(options, error);
}

// Returns the help text as one string, leaving it to the caller to print it. settingsPath is put
// into the text unchanged, so that the reader sees which settings file is meant.
std::string BatchUsageText(const std::string &settingsPath)
{
    // Neighbouring literals are joined by the compiler, so only the two "+" around settingsPath
    // work at run time, and that std::string is what makes them valid: two literals cannot be
    // added. The defaults shown (640, 480, 80, _small) and the limits are plain text, so a change
    // to one in the code has to be repeated here by hand.
    return "Usage: pelorin-batch [options] PATH...\n"
           "       pelorin-batch [options] --files-from FILE [PATH...]\n"
           "Writes a resized JPEG copy (or, with --format, a WebP, AVIF or JPEG XL one)\n"
           "of every picture named. A PATH is a picture file or a directory, whose\n"
           "*.jpg files (any case, not in sub-directories unless --recursive is given)\n"
           "are taken. Paths named twice are taken once; a missing path is passed\n"
           "over with a line and fails the run (status 1).\n"
           "\n"
           "Options (the defaults are those of the Pelorin program's settings file,\n"
           "when it exists; it is read, never written: " + settingsPath + "):\n"
           "  --width N       new width in pixels, more than 10 (default 640)\n"
           "  --height N      new height in pixels, more than 10 (default 480)\n"
           "  --quality N     JPEG quality, 0 to 100 (default 80)\n"
           "  --append TEXT   text appended to each new file name, without \"/\"\n"
           "                  (default _small)\n"
           "  -o, --output DIR  write into the existing directory DIR; an empty DIR\n"
           "                  writes next to each source picture (the default)\n"
           "  --recursive     a directory gives the *.jpg files of all its sub-directories\n"
           "                  too; with --output their tree is kept under DIR\n"
           "  -j, --jobs N    convert N pictures at a time (default: one per processor\n"
           "                  this process may run on, fewer when its control group's\n"
           "                  CPU quota, cpu.max, allows fewer)\n"
           "  --memory SIZE   pixel memory the pictures under way may take together,\n"
           "                  in bytes or with K, M or G (default: a quarter of the\n"
           "                  memory, or of the lowest memory.max of this process's\n"
           "                  control group and those above it; 0: no limit)\n"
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
           "  --report-append FILE  as --report, but add to the end of FILE instead of\n"
           "                  emptying it (a share run again keeps its earlier lines)\n"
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
           "  --format jpeg|webp|avif|jxl\n"
           "                  the format of the new files (default jpeg); the new\n"
           "                  name ends in its extension, .jpg, .webp, .avif or .jxl;\n"
           "                  --quality and --max-size serve them all, --progressive\n"
           "                  JPEG alone\n"
           "  --lossless      store each picture again without losing anything instead\n"
           "                  of resizing it: a JPEG as a JPEG re-coded with tables made\n"
           "                  for it (the same pixels, never larger; progressive with\n"
           "                  --progressive) or as a JPEG XL from which the very JPEG\n"
           "                  comes back, any other picture as lossless WebP or JPEG XL;\n"
           "                  the colour profile is kept, the EXIF and XMP with\n"
           "                  --keep-metadata; --width, --height, --quality, --max-size,\n"
           "                  --resample, --fit, --no-enlarge and --auto-orient cannot go\n"
           "                  with it, nor --format avif\n"
           "  --no-colour-convert\n"
           "                  keep the colour numbers as the picture stores them; by\n"
           "                  default a picture under a colour profile other than sRGB\n"
           "                  whose new file does not keep the profile (no\n"
           "                  --keep-metadata) is turned into sRGB, so that it looks as\n"
           "                  it did; pictures without a profile are never changed\n"
           "  --baseline, --enlarge, --no-auto-orient, --no-keep-metadata, --no-lossless,\n"
           "  --colour-convert\n"
           "                  the opposites of --progressive, --no-enlarge,\n"
           "                  --auto-orient, --keep-metadata, --lossless and\n"
           "                  --no-colour-convert, for a settings file that has them\n"
           "                  on; of two opposites the last one wins\n"
           "  --settings FILE read the settings from FILE instead of the settings file\n"
           "  --no-settings   read no settings file: the defaults shown above, whatever\n"
           "                  a settings file holds (for scripts that must give the\n"
           "                  same files on every machine)\n"
           "  -q, --quiet     print the failures only (no bar, no line per picture, no\n"
           "                  count)\n"
           "  -v, --verbose   first print the settings in force, each with where it came\n"
           "                  from (default, settings file, command line), and the\n"
           "                  image library's path and version\n"
           "  --dry-run       print on standard output what each picture would become\n"
           "                  (\"convert: SOURCE -> NEW\", numbered names and skips\n"
           "                  included) and write nothing, the report neither\n"
           "  -h, --help      show this text and exit\n"
           "  --version       show the version of pelorin-batch and of the image library\n"
           "                  (loaded to tell it, with its path) and exit\n"
           "  --              end of options: every later argument is a PATH\n"
           "\n"
           "The new picture of DIR/NAME.EXT is NAME followed by the appended text and\n"
           "\".jpg\" (or the extension of --format), next to the source or in the\n"
           "output directory; an existing file of that name is replaced, unless the\n"
           "run converts it (see below). The size is exact unless --fit within: the\n"
           "aspect ratio is not kept.\n"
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
           "failed, saying the step and why: \"failed (read: Premature end of JPEG\n"
           "file): PATH -> NEW\"; an interrupt (Ctrl-C) lets the pictures under way\n"
           "finish.\n"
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
           "(\"converted\", \"skipped\" or \"failed\"), reason (the step that failed,\n"
           "or why skipped), reason_text (why it failed, in the library's or the\n"
           "system's words), error_code (the library's code of it: \"damaged\",\n"
           "\"not-found\", \"no-space\" ...), width_in, height_in, width_out,\n"
           "height_out, bytes_in, bytes_out and milliseconds; null stands for what\n"
           "is not known (the size of a picture not read). A name that is\n"
           "not valid UTF-8 shows U+FFFD for each stray byte, and its exact bytes\n"
           "follow in hex under source_hex or output_hex.\n"
           "\n"
           "Short options may be grouped (-qj4 is -q -j 4).\n"
           "\n"
           "Exit status: 0 when every listed picture was converted (or skipped by\n"
           "--skip-existing), 1 when a picture failed or a named path is missing, 2\n"
           "for a usage error, 3 when the image library cannot be loaded.\n";
}
