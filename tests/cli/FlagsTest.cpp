// pelorin-batch as a Unix tool: the short options, --quiet and --verbose,
// --dry-run, the settings file set aside or named, the report added to,
// and what --version tells.
#include "CliHarness.h"
#include "JsonLines.h"

#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using Names = std::set<std::string>;

// Whether text holds the line "image library PATH, version X.Y.Z".
bool NamesLibrary(const std::string &text, const std::string &path)
{
    const std::string start = "image library " + path + ", version ";
    const size_t at = text.find(start);
    if (at == std::string::npos)
        return false;
    // Without a line end this is npos, and substr then takes the rest of the text. The last check
    // refuses that case, since the line has to be complete.
    const size_t end = text.find('\n', at);
    const std::string version = text.substr(at + start.size(), end - at - start.size());
    int nDots = 0;
    for (const char c : version) {
        if (c == '.')
            ++nDots;
        else if (c < '0' || c > '9')
            return false;
    }
    // Digits with exactly two dots pass: "1.12.3" does, while "1.12" and "1.12.3-rc" do not.
    return nDots == 2 && end != std::string::npos;
}

// The "SOURCE -> NEW" pairs of a text's lines, whatever comes before them.
Names Arrows(const std::string &text)
{
    // A set, so that two texts compare equal whatever order their lines come in.
    Names pairs;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The first ": " ends the label: "convert: q.jpg -> out/q_small.jpg" gives "q.jpg ->
        // out/q_small.jpg". Lines that begin with the program's own name (14 characters with the
        // colon) are passed over, because there the first ": " only ends that name.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos && line.find(" -> ") != std::string::npos &&
            line.compare(0, 14, "pelorin-batch:") != 0)
            pairs.insert(line.substr(colon + 2));
    }
    return pairs;
}

// Runs a table of command lines in one folder. Exit status 0 means that all went well, 1 that a
// picture failed, and 2 that the command line was refused.
TEST_F(CliTest, EachFlagDoesWhatItSaysAndExitsWithItsStatus)
{
    struct FlagCase {
        const char *name;
        Args args;
        int status;
        std::vector<std::string> made;  // files that must exist afterwards (then removed)
        const char *out;                // in standard output, or nullptr
        const char *err;                // in standard error ("": it stays empty), or nullptr
        const char *errAbsent;          // not in standard error, or nullptr
    };
    WriteJpeg(PathOf("a.jpg"), 40, 30, 1);
    WriteFile(PathOf("bad.jpg"), "no picture");
    // Serves as the output folder, and in one case as a settings file that cannot be read because
    // it is a directory.
    MakeDir("out");
    // Short options may be joined: "-qj2" is -q and -j with the value 2, and "-oout" is -o with
    // the value out. In "-qx" the message has to name the letter at fault, not the whole group.
    const std::vector<FlagCase> cases = {
        {"-h", {"-h"}, 0, {}, "Usage: pelorin-batch [options] PATH...", nullptr, nullptr},
        {"-j and -o, apart", {"-j", "2", "-o", "out", "a.jpg"}, 0, {"out/a_small.jpg"}, nullptr,
         "1 picture converted successfully.", nullptr},
        {"-j and -o, joined and grouped", {"-qj2", "-oout", "a.jpg"}, 0, {"out/a_small.jpg"}, nullptr, nullptr, "converted"},
        {"--quiet keeps a failure's line", {"--quiet", "a.jpg", "bad.jpg"}, 1, {"a_small.jpg"}, nullptr,
         "failed (read", "converted"},
        {"-q, every picture converted: silence", {"-q", "a.jpg"}, 0, {"a_small.jpg"}, nullptr, "", nullptr},
        {"-v", {"-v", "--quality", "70", "a.jpg"}, 0, {"a_small.jpg"}, nullptr, "--quality 70 (command line)",
         nullptr},
        {"--version", {"--version"}, 0, {}, "image library ", nullptr, nullptr},
        {"a value for -j is needed", {"a.jpg", "-j"}, 2, {}, nullptr, "option '-j' needs a value", nullptr},
        {"a bad value for -j", {"-j0", "a.jpg"}, 2, {}, nullptr, "invalid value '0' for --jobs", nullptr},
        {"an unknown short option", {"-qx", "a.jpg"}, 2, {}, nullptr, "unknown option '-x'", nullptr},
        {"quiet and verbose", {"-q", "-v", "a.jpg"}, 2, {}, nullptr, "--quiet and --verbose cannot both", nullptr},
        {"both reports", {"--report", "r", "--report-append", "r", "a.jpg"}, 2, {}, nullptr,
         "--report and --report-append cannot both", nullptr},
        {"settings named and set aside", {"--settings", "s.ini", "--no-settings", "a.jpg"}, 2, {}, nullptr,
         "--settings and --no-settings cannot both", nullptr},
        {"settings that cannot be read", {"--settings", "out", "a.jpg"}, 2, {}, nullptr,
         "cannot read the settings file out of --settings: Is a directory", nullptr},
        {"refusals say who refuses", {"--width", "5", "a.jpg"}, 2, {}, nullptr,
         "pelorin-batch: The width of new picture is too small.", nullptr},
    };
    // The listing to which each case must return. It shows that a refused command wrote nothing
    // and that no case left a file it does not list.
    const std::vector<std::string> before = ListDir(Dir());
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.out) {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
        // Searching for an empty string succeeds in any text, so "" needs a comparison of its own
        // to mean silence.
        if (c.err && !*c.err) {
            EXPECT_EQ(run.err, "");
        } else if (c.err) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
        if (c.errAbsent) {
            EXPECT_EQ(run.err.find(c.errAbsent), std::string::npos) << run.err;
        }
        // The files are removed before the folder is compared below, which also keeps one case's
        // output from influencing the next.
        for (const std::string &made : c.made) {
            EXPECT_TRUE(FileExists(PathOf(made))) << made;
            unlink(PathOf(made).c_str());
        }
        EXPECT_EQ(ListDir(Dir()), before);
    }
}

TEST_F(CliTest, VersionAndVerboseNameTheLibraryLoaded)
{
    // The library is expected beside the program, and the path printed must be this one in full.
    const std::string library = BinDir() + "/" + ImageLibraryFileName();
    const RunResult version = Run({"--version"});
    EXPECT_TRUE(NamesLibrary(version.out, library)) << version.out;
    // rfind with position 0 looks only at the start of the text, so this tests for a prefix.
    EXPECT_EQ(version.out.rfind("pelorin-batch ", 0), 0u) << version.out;

    // Each setting says where it came from: the file, the command line or
    // the default; jobs and memory their own defaults.
    WriteJpeg(PathOf("a.jpg"), 40, 30, 1);
    // The settings file beside the program is read without being named. Fit=1 there is reported in
    // the option's own wording, as "within".
    WriteFile(BinDir() + "/pelorin.ini", "[Options]\nQuality=55\nFit=1\n");
    const RunResult run = Run({"-v", "--width", "50", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(NamesLibrary(run.err, library)) << run.err;
    // The list needs one element type, hence the std::string around the literals. For --jobs, as
    // for --memory below, only the name is looked for, without a value or a source.
    for (const std::string &line :
         {"settings file: " + BinDir() + "/pelorin.ini\n", std::string("--width 50 (command line)\n"),
          std::string("--quality 55 (settings file)\n"), std::string("--fit within (settings file)\n"),
          std::string("--height 480 (default)\n"), std::string("--jobs ")})
        EXPECT_NE(run.err.find("pelorin-batch: " + line), std::string::npos) << line << run.err;
    EXPECT_NE(run.err.find("--memory "), std::string::npos) << run.err;
}

TEST_F(CliTest, DryRunPrintsTheNamesARunWritesAndWritesNothing)
{
    // Two pictures meet at one name, one is passed over, one cannot be read
    // (only the run finds that), and a report is asked for.
    MakeDir("a");
    MakeDir("b");
    MakeDir("out");
    WriteJpeg(PathOf("a/p.jpg"), 40, 30, 1);
    WriteJpeg(PathOf("b/p.jpg"), 30, 40, 2);
    WriteJpeg(PathOf("q.jpg"), 30, 40, 3);
    WriteJpeg(PathOf("done.jpg"), 30, 40, 4);
    // done.jpg is older than its output.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    // Sets both times far back, so that the output made by the next run is clearly newer. Files
    // made moments apart could carry equal times, and --skip-existing would have no sure answer.
    ASSERT_EQ(utimensat(AT_FDCWD, PathOf("done.jpg").c_str(), past, 0), 0);
    ASSERT_EQ(Run({"-q", "-o", "out", "done.jpg"}).status, 0);
    const Args args = {"-o", "out", "--skip-existing", "--report", "r.jsonl", "a/p.jpg", "b/p.jpg", "q.jpg", "done.jpg"};

    // Taken after the preparing run, so that out already holds done_small.jpg and any further
    // change is the dry run's doing.
    const std::vector<std::string> before = ListDir(Dir()), beforeOut = ListDir(PathOf("out"));
    Args dry = args;
    // The dry run gets the very arguments of the real run plus the flag, so a difference between
    // the two cannot come from the command line.
    dry.insert(dry.begin(), "--dry-run");
    const RunResult plan = Run(dry);
    EXPECT_EQ(plan.status, 0) << plan.err;
    // This listing covers the report as well: r.jsonl must not appear in a dry run.
    EXPECT_EQ(ListDir(Dir()), before);
    EXPECT_EQ(ListDir(PathOf("out")), beforeOut);
    // The whole output is compared, so the order must be that of the command line. Both p.jpg
    // files would become p_small.jpg; the later one gets "-2".
    EXPECT_EQ(plan.out, "convert: a/p.jpg -> out/p_small.jpg\n"
                        "convert: b/p.jpg -> out/p_small-2.jpg\n"
                        "convert: q.jpg -> out/q_small.jpg\n"
                        "skip (output is newer): done.jpg -> out/done_small.jpg\n");
    EXPECT_NE(plan.err.find("renamed (output of an earlier picture): b/p.jpg -> out/p_small-2.jpg"),
              std::string::npos) << plan.err;

    const RunResult run = Run(args);
    EXPECT_EQ(run.status, plan.status) << run.err;
    // The plan goes to standard output and the run reports on standard error, with its own
    // wording. Only the name pairs have to agree, including the pair of the picture that is
    // skipped.
    EXPECT_EQ(Arrows(run.err), Arrows(plan.out)) << run.err;
    EXPECT_EQ(ListDir(PathOf("out")),
              (std::vector<std::string>{"done_small.jpg", "p_small-2.jpg", "p_small.jpg", "q_small.jpg"}));
}

TEST_F(CliTest, NoSettingsSetsAsideAFileThatChangesEverything)
{
    WriteJpeg(PathOf("a.jpg"), 90, 60, 1);
    // The measure for what follows: this run comes before the test writes any settings file.
    const RunResult plain = Run({"a.jpg"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plainBytes = ReadFile(PathOf("a_small.jpg"));
    ASSERT_FALSE(plainBytes.empty());
    // Removed so that the comparison below cannot pass on the file left by the first run.
    ASSERT_EQ(unlink(PathOf("a_small.jpg").c_str()), 0);

    MakeDir("elsewhere");
    // Each of these settings would show. Had the file been read, the picture would have gone to
    // elsewhere under a name with "_thumb".
    const std::string ini = "[Options]\nWidth=50\nHeight=20\nQuality=30\nAppendText=_thumb\nOutputPath=" +
                            PathOf("elsewhere") +
                            "\nProgressive=1\nMaxSize=2000\nResample=1\nFit=1\nNoEnlarge=1\nAutoOrient=1\n"
                            "KeepMetadata=1\n";
    WriteFile(BinDir() + "/pelorin.ini", ini);
    const RunResult run = Run({"--no-settings", "a.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(PathOf("a_small.jpg")), plainBytes);
    EXPECT_EQ(ListDir(PathOf("elsewhere")), std::vector<std::string>());

    // --settings reads the file it names in place of the usual one, and
    // neither is written.
    WriteFile(PathOf("other.ini"), "[Options]\nWidth=24\nHeight=18\nAppendText=_other\n");
    // pelorin.ini is still in place, so this also shows that the two files are not merged. Its
    // OutputPath would move the picture, and its Fit=1 would turn 90 by 60 in a box of 24 by 18
    // into 24 by 16.
    const RunResult named = Run({"--settings", "other.ini", "a.jpg"});
    ASSERT_EQ(named.status, 0) << named.err;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(PathOf("a_other.jpg"), width, height));
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 18);
    // Compared as whole text, so even a rewrite that kept the values but changed their layout
    // would be noticed.
    EXPECT_EQ(ReadFile(BinDir() + "/pelorin.ini"), ini);
    EXPECT_EQ(ReadFile(PathOf("other.ini")), "[Options]\nWidth=24\nHeight=18\nAppendText=_other\n");
}

TEST_F(CliTest, ReportAppendKeepsTheEarlierLines)
{
    WriteJpeg(PathOf("a.jpg"), 40, 30, 1);
    WriteJpeg(PathOf("b.jpg"), 40, 30, 2);
    // An earlier run's last line was cut short (a full disk): the lines
    // added start on a line of their own.
    WriteFile(PathOf("r.jsonl"), "{\"source\":\"old.jpg\",\"status\":\"converted\"}\n{\"source\":\"cut");
    ASSERT_EQ(Run({"--report-append", "r.jsonl", "a.jpg"}).status, 0);
    // The value is joined with "=" here and stood apart above; both spellings must reach the same
    // file.
    ASSERT_EQ(Run({"--report-append=r.jsonl", "b.jpg"}).status, 0);
    const std::string report = ReadFile(PathOf("r.jsonl"));
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Four lines: the old record, the fragment, and one for each run. Were the first new record
    // joined to the fragment, there would be three.
    ASSERT_EQ(lines.size(), 4u) << report;
    // The fragment stays as it was, neither completed nor dropped. It is no valid JSON, so only
    // the two lines after it are parsed.
    EXPECT_EQ(lines[1], "{\"source\":\"cut");
    JsonObject a, b;
    std::string error;
    ASSERT_TRUE(ParseJsonObject(lines[2], a, error)) << error;
    ASSERT_TRUE(ParseJsonObject(lines[3], b, error)) << error;
    EXPECT_EQ(a.At("source").text, "a.jpg");
    EXPECT_EQ(b.At("source").text, "b.jpg");

    // --report still starts the file afresh.
    ASSERT_EQ(Run({"--report", "r.jsonl", "a.jpg"}).status, 0);
    // Down from four lines to one: the earlier records are gone, and only the picture of this run
    // is listed.
    EXPECT_EQ(ParseJsonLines(ReadFile(PathOf("r.jsonl"))).size(), 1u);
}

} // namespace
