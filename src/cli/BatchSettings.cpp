/*
 * Settles the values a run works with and explains them. MergeSettings chooses the settings file,
 * loads it or the defaults, lays the given options over it and refuses combinations that
 * contradict each other. Its results feed the other two entry points: LibraryCannotDo compares
 * them with the loaded image library, and SettingsInForce lists them with the origin of each
 * value. Merging and listing both walk kSettingRows, so a row added there takes part in both.
 */
#include "BatchSettings.h"

#include "BatchProgress.h"
#include "ConvertPicture.h"
#include "FileSizeText.h"
#include "ImageLibrary.h"
#include "RunDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// field takes the option's value when the option was given.
template <typename Field, typename Value>
void TakeGiven(Field &field, const std::optional<Value> &given)
{
    // Tests whether a value is present, not whether it is true: --no-lossless holds false and
    // still overrides Lossless=1 from the file.
    if (given)
        field = *given;
}

// A text option into its fixed field; "" or the message when it does not fit.
std::string TakeText(char *field, size_t nSize, const std::optional<std::string> &given, const char *what)
{
    // An option not given is no error; the field keeps what the file or the defaults put there.
    if (!given)
        return std::string();
    // Equal length is refused too, because the closing NUL needs a byte: a field of 8 bytes takes
    // at most 7.
    if (given->size() >= nSize)
        return std::string("the ") + what + " is longer than " + std::to_string(nSize - 1) + " bytes";
    // Copies up to the first NUL byte, so a text that may hold one has to be checked by the
    // caller, as the --append row does.
    std::strcpy(field, given->c_str());
    return std::string();
}

const char *OnOff(bool bOn)
{
    return bOn ? "on" : "off";
}

// One setting a run takes from the settings file or an option: the option
// that sets it, its key in the file, whether the option was given, how the
// option's value enters the settings ("" or why it cannot), and its value
// as the option would be written.
struct SettingRow {
    const char *option;
    const char *key;
    // These are plain function pointers, so the lambdas in the table must not capture anything.
    bool (*given)(const BatchOptions &);
    std::string (*take)(const BatchOptions &, AppSettingsRecord &);
    std::string (*text)(const AppSettingsRecord &);
};

// key serves as the file's key and as the field of AppSettingsRecord, so the two must be spelled
// alike. textOf is expanded inside the last lambda, where s is the merged settings. The take built
// here cannot fail; a setting that can be refused needs a row written out, like the two text
// options.
#define PLAIN_SETTING(option, key, member, textOf)                                                         \
    {option, #key, [](const BatchOptions &o) { return o.member.has_value(); },                             \
     [](const BatchOptions &o, AppSettingsRecord &s) { TakeGiven(s.key, o.member); return std::string(); }, \
     [](const AppSettingsRecord &s) -> std::string { return textOf; }}

// The order of the rows is the order of the lines in SettingsInForce, and it also decides which
// message appears when several options cannot be taken, since MergeSettings stops at the first.
const SettingRow kSettingRows[] = {
    PLAIN_SETTING("--width", Width, width, std::to_string(s.Width)),
    PLAIN_SETTING("--height", Height, height, std::to_string(s.Height)),
    PLAIN_SETTING("--quality", Quality, quality, std::to_string(s.Quality)),
    {"--append", "AppendText", [](const BatchOptions &o) { return o.appendText.has_value(); },
     [](const BatchOptions &o, AppSettingsRecord &s) {
         // A NUL byte would cut the text short; nothing after it is dropped
         // quietly.
         if (o.appendText && FaultOfAppendText(*o.appendText) == AppendTextFault::Nul)
             return std::string("the text of --append holds a NUL byte");
         return TakeText(s.AppendText, sizeof s.AppendText, o.appendText, "text of --append");
     },
     [](const AppSettingsRecord &s) { return "\"" + EscapePath(s.AppendText) + "\""; }},
    {"--output", "OutputPath", [](const BatchOptions &o) { return o.outputDir.has_value(); },
     [](const BatchOptions &o, AppSettingsRecord &s) {
         return TakeText(s.OutputPath, sizeof s.OutputPath, o.outputDir, "directory of --output");
     },
     [](const AppSettingsRecord &s) {
         return s.OutputPath[0] ? "\"" + EscapePath(s.OutputPath) + "\"" : std::string("\"\" (next to each source)");
     }},
    PLAIN_SETTING("--progressive", Progressive, progressive, OnOff(s.Progressive)),
    PLAIN_SETTING("--max-size", MaxSize, maxSize, s.MaxSize > 0 ? FileSizeText(s.MaxSize) : "0 (no limit)"),
    PLAIN_SETTING("--resample", Resample, resample, s.Resample == ResampleSmooth ? "smooth" : "nearest"),
    PLAIN_SETTING("--fit", Fit, fit, s.Fit == FitWithin ? "within" : "exact"),
    PLAIN_SETTING("--no-enlarge", NoEnlarge, noEnlarge, OnOff(s.NoEnlarge)),
    PLAIN_SETTING("--auto-orient", AutoOrient, autoOrient, OnOff(s.AutoOrient)),
    PLAIN_SETTING("--keep-metadata", KeepMetadata, keepMetadata, OnOff(s.KeepMetadata)),
    PLAIN_SETTING("--format", Format, format, OutputFormatName(s.Format)),
    PLAIN_SETTING("--lossless", Lossless, lossless, OnOff(s.Lossless)),
    PLAIN_SETTING("--colour-convert", ColourConvert, colourConvert, OnOff(s.ColourConvert)),
};

// The flags that resize, turn or re-encode, which a lossless run does not:
// given with --lossless they would be dropped, so they are refused.
struct LosslessConflict {
    const char *flag;
    bool (*given)(const BatchOptions &);
};

// These look at the options alone, so a width or quality from the settings file does not stop a
// lossless run. Where a value can mean "off", only a value that asks for work conflicts:
// --max-size 0 passes, while --width conflicts whatever its number.
const LosslessConflict kLosslessConflicts[] = {
    {"--width", [](const BatchOptions &o) { return o.width.has_value(); }},
    {"--height", [](const BatchOptions &o) { return o.height.has_value(); }},
    {"--quality", [](const BatchOptions &o) { return o.quality.has_value(); }},
    {"--max-size", [](const BatchOptions &o) { return o.maxSize.value_or(0) > 0; }},
    {"--resample", [](const BatchOptions &o) { return o.resample.has_value(); }},
    {"--fit", [](const BatchOptions &o) { return o.fit.has_value(); }},
    {"--no-enlarge", [](const BatchOptions &o) { return o.noEnlarge.value_or(false); }},
    {"--auto-orient", [](const BatchOptions &o) { return o.autoOrient.value_or(false); }},
};

#undef PLAIN_SETTING

// "" when the file at path can be read as a settings file, else why not.
std::string UnreadableWhy(const std::string &path)
{
    // Opening the file tests the permission and gives a descriptor for the type check, so both
    // answers concern the same file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat info;
    // Opening a directory for reading succeeds, so its type has to be tested separately.
    const bool bRegular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return bRegular ? std::string() : std::string(S_ISDIR(info.st_mode) ? "Is a directory" : "not a regular file");
}

} // namespace

bool MergeSettings(const BatchOptions &options, AppSettingsRecord &settings, SettingsSource &source,
                   std::string &error)
{
    // Clears what an earlier call may have left. When false is returned, settings may already hold
    // the file's values and some of the options, so the caller should not run with them.
    source = SettingsSource();
    if (options.settingsPath) {
        // A file named by --settings must be readable, or the run would go on with defaults the
        // user did not ask for. The usual file may be missing without error.
        const std::string why = UnreadableWhy(*options.settingsPath);
        if (!why.empty()) {
            error = "cannot read the settings file " + EscapePath(*options.settingsPath) + " of --settings: " + why;
            return false;
        }
        source.path = *options.settingsPath;
        source.bNamed = true;
    } else if (!options.bNoSettings) {
        source.path = SettingsFilePath();
    }
    // The path is kept even when the file is not there, so that SettingsInForce can say where it
    // was looked for. With --no-settings the path is empty, and bPresent stays false.
    source.bPresent = !source.path.empty() && access(source.path.c_str(), R_OK) == 0;
    // No file: the defaults, as a missing file gives them.
    LoadSettingsFrom(&settings, source.bPresent ? source.path.c_str() : nullptr);
    // The options dialog keeps the quality within 0..100; a hand-edited file
    // gets the same bounds here.
    settings.Quality = std::min(std::max(settings.Quality, 0), 100);
    // The options come after the file and the clamp, so they win. A Quality of 150 in the file has
    // become 100 by now, whereas a --quality value is stored just as it was parsed.
    for (const SettingRow &row : kSettingRows) {
        error = row.take(options, settings);
        if (!error.empty())
            return false;
    }
    // Only JPEG files are progressive: the flag is not dropped quietly.
    if (options.progressive.value_or(false) && settings.Format != OutputFormat::Jpeg) {
        // The format tested is the merged one, so a format from the settings file is refused here
        // as well. Progressive set in the file alone is not, because the condition asks for the
        // option.
        error = std::string("--progressive writes progressive JPEG files: it cannot go with --format ") +
                OutputFormatName(settings.Format);
        return false;
    }
    // Read after the merge, so --no-lossless has already switched off a Lossless=1 of the file and
    // the conflicts no longer apply.
    if (settings.Lossless) {
        for (const LosslessConflict &conflict : kLosslessConflicts) {
            if (conflict.given(options)) {
                // Lossless is on here, so if the option was given at all it was --lossless;
                // otherwise the value came from the file, and the message names that instead.
                error = std::string(options.lossless ? "--lossless" : "Lossless=1 of the settings file") +
                        " stores each picture as it is, without resizing, turning or re-encoding it: " +
                        conflict.flag + " cannot go with it (--no-lossless turns it off)";
                return false;
            }
        }
    }
    return true;
}

namespace {

// The first flag given whose work the loaded library cannot do, or NULL.
// The fit and no-enlarge need nothing of the library.
const char *MissingChoiceOf(const BatchOptions &options)
{
    // An unset optional compares unequal to ResampleSmooth, so smooth resampling that comes from
    // the settings file is not reported here.
    if (options.resample == ResampleSmooth && !CanResizeSmoothly())
        return "--resample smooth";
    if (options.autoOrient.value_or(false) && !CanTurnUpright())
        return "--auto-orient";
    if (options.keepMetadata.value_or(false) && !CanKeepMetadata())
        return "--keep-metadata";
    return nullptr;
}

// Why the loaded library cannot write the files the settings ask for; ""
// when it can.
std::string UnwritableOutputOf(const AppSettingsRecord &settings)
{
    const std::string library = std::string("the image library ") + ImageLibraryFileName();
    const std::string format = OutputFormatName(settings.Format);
    // The format comes first: a library that cannot write it at all gets that message, not one
    // about lossless storage.
    if (!CanWriteFormat(settings.Format))
        return library + " cannot write " + format + " files (--format " + format + ")";
    if (!settings.Lossless || CanWriteLosslessly(settings.Format))
        return std::string();
    // Tells two causes apart: a library without the entry point can store no format losslessly,
    // while one that has it merely lacks this format, and the message then lists those that work.
    if (!ImageLibrary::Has(ImageLibrary::Entry::TranscodeLossless))
        return library + " cannot do --lossless; it is too old for it";
    return library + " stores no " + format + " file without loss; --lossless takes --format " +
           LosslessFormatNames();
}

} // namespace

// Call it with the settings MergeSettings has filled; the first obstacle found is the one
// returned, and an empty string means there is none.
std::string LibraryCannotDo(const BatchOptions &options, const AppSettingsRecord &settings)
{
    const std::string library = std::string("the image library ") + ImageLibraryFileName();
    // Progressive and the size limit count only when asked for on the command line, and --max-size
    // 0 asks for nothing.
    if ((options.progressive.value_or(false) || options.maxSize.value_or(0) > 0) && !CanSaveImageWithChoices())
        return library + " cannot write with --progressive or --max-size";
    // Format and lossless are taken from the merged settings, so a choice made in the file can
    // stop the run here too.
    const std::string unwritable = UnwritableOutputOf(settings);
    if (!unwritable.empty())
        return unwritable;
    if (const char *pszFlag = MissingChoiceOf(options))
        return library + " cannot do " + pszFlag + "; it is too old for it";
    return std::string();
}

std::vector<std::string> SettingsInForce(const BatchOptions &options, const AppSettingsRecord &settings,
                                         const SettingsSource &source)
{
    std::vector<std::string> lines;
    // An empty path is tested first because it stands for no file at all. A named file was found
    // readable during the merge, so it needs no "not there" case.
    if (source.path.empty())
        lines.push_back("settings file: none (--no-settings), the defaults");
    else if (source.bNamed)
        lines.push_back("settings file: " + EscapePath(source.path) + " (--settings)");
    else if (source.bPresent)
        lines.push_back("settings file: " + EscapePath(source.path));
    else
        lines.push_back("settings file: " + EscapePath(source.path) + " (not there: the defaults)");
    for (const SettingRow &row : kSettingRows) {
        // The origin tells who set the value, not whether it differs: --quality 80 over a file
        // that also says 80 reads "command line". The file is searched for the key only when it is
        // present.
        const char *origin = row.given(options) ? "command line"
                             : source.bPresent && SettingsFileHasKey(source.path.c_str(), row.key) ? "settings file"
                                                                                                   : "default";
        lines.push_back(std::string(row.option) + " " + row.text(settings) + " (" + origin + ")");
    }
    const RunDefault jobs = DefaultJobs();
    // The cast gives both branches one type, so the option's int and the default's number go
    // through the same to_string call.
    lines.push_back("--jobs " + std::to_string(options.jobs ? static_cast<unsigned long long>(*options.jobs)
                                                            : jobs.nValue) +
                    " (" + (options.jobs ? std::string("command line") : jobs.origin) + ")");
    if (options.memoryBudget) {
        // The optional was tested above; this tests the number in it. A given 0 means no limit and
        // is shown so, whereas an option not given falls to the default below.
        lines.push_back("--memory " + (*options.memoryBudget ? MemorySizeText(*options.memoryBudget)
                                                             : std::string("0 (no limit)")) +
                        " (command line)");
    } else {
        const RunDefault memory = DefaultMemory();
        lines.push_back("--memory " + MemorySizeText(memory.nValue) + " (" + memory.origin + ")");
    }
    return lines;
}
