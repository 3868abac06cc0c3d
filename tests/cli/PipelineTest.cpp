// pelorin-batch fed by other tools: lists read from files, shares of a list
// for several machines, re-runs that pass over finished pictures, and the
// report of every picture.
#include "CliHarness.h"
#include "JsonLines.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// Gives the size as decimal text so that it compares directly with the text of a JSON number. A
// file that stat cannot reach gives "none", which equals no number, so a missing output fails the
// check.
std::string FileSize(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? std::to_string(info.st_size) : "none";
}

// Sets a file's modification time to seconds after the epoch.
void SetTime(const std::string &path, time_t seconds)
{
    // The entries are access time and modification time. Zero nanoseconds let two files given the
    // same second compare as exactly equal.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Ends every name with "|", so {"a", "b"} gives "a|b|" and an empty list gives "". The result
// depends on the order of the names.
std::string Joined(const Names &names)
{
    std::string text;
    for (const std::string &name : names)
        text += name + "|";
    return text;
}

TEST_F(CliTest, ListFilesTakeOddNamesByThePathRules)
{
    struct ListCase {
        const char *name;
        std::string list;
        Args extra;     // more options or PATHs
        bool bStdin;
        int status;
        Names made;     // the new files, all in one output folder
        std::vector<std::string> messages;
    };
    for (const char *name : {"with space.jpg", "-dash.jpg", "new\nline.jpg", "tab\t.jpg", " lead.jpg"})
        WriteJpeg(PathOf(name), 20, 20, 1);
    MakeDir("dir");
    WriteJpeg(PathOf("dir/d1.jpg"), 20, 20, 2);
    const std::vector<ListCase> cases = {
        // A listed path that is not there, or cannot be a path, fails the
        // run (status 1); the others are converted.
        {"lines, the last without a newline", "with space.jpg\n-dash.jpg\ndir\ngone.jpg\n-dash.jpg", {}, false, 1,
         {"-dash_small.jpg", "d1_small.jpg", "with space_small.jpg"},
         {"skipped (No such file or directory): gone.jpg\n"}},
        {"a carriage return and a blank line belong to the names", " lead.jpg\ntab\t.jpg\r\n\n", {}, false, 1,
         {" lead_small.jpg"}, {"skipped (No such file or directory): tab\\t.jpg\\r\n", "skipped (empty path)\n"}},
        {"NUL-separated on standard input", std::string("new\nline.jpg\0-dash.jpg\0tab\t.jpg\0", 32), {"-0"}, true,
         0, {"-dash_small.jpg", "new\nline_small.jpg", "tab\t_small.jpg"}, {}},
        {"NUL-separated read as lines", std::string("new\nline.jpg\0-dash.jpg\0", 23), {}, false, 2, {},
         {"skipped (No such file or directory): new\n",
          "skipped (a NUL byte in a line; -0 reads NUL-separated lists): line.jpg\\x00-dash.jpg\\x00\n",
          "There is no picture file listed in the table."}},
        {"an endless line is passed over, not held", std::string(100000, 'y') + "\n-dash.jpg\n", {}, false, 1,
         {"-dash_small.jpg"}, {"skipped (path too long): " + std::string(80, 'y') + "...\n"}},
        {"beside PATH arguments, each picture once", "with space.jpg\n", {"with space.jpg", "dir"}, false, 0,
         {"d1_small.jpg", "with space_small.jpg"}, {"2 pictures converted successfully."}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ListCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string list = "list" + std::to_string(i);
        const std::string out = "out" + std::to_string(i);
        WriteFile(PathOf(list), c.list);
        MakeDir(out);
        Args args = {"--width", "12", "--height", "12", "--output", out, "--files-from", c.bStdin ? "-" : list};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SetInput(c.bStdin ? PathOf(list) : "/dev/null");
        const RunResult run = Run(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(Joined(ListDir(PathOf(out))), Joined(c.made));
        for (const std::string &message : c.messages)
            EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    }
}

TEST_F(CliTest, RefusesBadListsSharesAndReportsWithoutWriting)
{
    struct RefusalCase {
        Args args;
        std::string message;
    };
    WriteJpeg(PathOf("a.jpg"), 24, 16, 1);
    WriteJpeg(PathOf("b.jpg"), 24, 16, 2);
    WriteJpeg(PathOf("b.JPG"), 24, 16, 3);
    const std::string picture = ReadFile(PathOf("a.jpg"));
    WriteFile(PathOf("empty.list"), "");
    MakeDir("folder");
    ASSERT_EQ(symlink("a.jpg", PathOf("link.jpg").c_str()), 0);
    std::vector<RefusalCase> cases = {
        {{"--files-from", "missing.list"}, "cannot open the list missing.list: No such file or directory"},
        {{"--files-from", "folder"}, "cannot read the list folder: Is a directory"},
        {{"--files-from", "empty.list"}, "There is no picture file listed in the table."},
        {{"--files-from="}, "needs a file name"},
        {{"-0", "a.jpg"}, "-0 applies to the lists of --files-from"},
        {{"--report", "nowhere/r.jsonl", "a.jpg"}, "cannot open the report nowhere/r.jsonl: No such file or directory"},
        {{"--report", "", "a.jpg"}, "needs a file name"},
        // The report would truncate a picture before it is read, or be
        // replaced by a new one: by any spelling, in any share.
        {{"--report", "a.jpg", "a.jpg"}, "pelorin-batch: the report a.jpg would replace the picture a.jpg of this run"},
        {{"--report", "folder/../a.jpg", "--shard", "2/2", "a.jpg", "b.jpg"}, "would replace the picture a.jpg"},
        {{"--report", "./a_small.jpg", "a.jpg"}, "pelorin-batch: the report ./a_small.jpg is the new picture of a.jpg"},
        {{"--report-append", "a.jpg", "a.jpg"}, "would replace the picture a.jpg"},
        {{"--report", "link.jpg", "b.jpg", "a.jpg"}, "the report link.jpg would replace the picture a.jpg"},
        {{"--report", "b_small-2.jpg", "--output", "folder/..", "a.jpg", "b.jpg", "b.JPG"},
         "is the new picture of b.JPG"},
    };
    for (const char *shard : {"0/3", "4/3", "3", "1/0", "-1/3", "+1/3", "1/3x", "1/", "/3", "", "1/99999999999"})
        cases.push_back({{"--shard", shard, "a.jpg"}, std::string("invalid value '") + shard + "' for --shard"});
    const Names before = ListDir(Dir());
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ListDir(Dir()), before);
    }
    EXPECT_EQ(ReadFile(PathOf("a.jpg")), picture);
}

TEST_F(CliTest, SharesCoverTheListOnceForAnyNumberOfShares)
{
    MakeDir("p");
    Names all;
    for (int i = 0; i < 11; ++i) {
        const std::string stem = std::string("p") + (i < 10 ? "0" : "") + std::to_string(i);
        WriteJpeg(PathOf("p/" + stem + ".jpg"), 12, 12, i);
        all.push_back(stem + "_small.jpg");
    }
    // Out of order, with repeats: the shares come from the sorted list of
    // distinct paths.
    std::string list;
    for (const int i : {7, 2, 10, 2, 0, 5, 1, 9, 3, 8, 6, 4, 7})
        list += std::string("p/p") + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg\n";
    WriteFile(PathOf("shuffled.list"), list);

    for (const int n : {1, 2, 3, 4, 11, 13}) {
        std::multiset<std::string> made;
        for (int k = 1; k <= n; ++k) {
            const std::string share = std::to_string(k) + "/" + std::to_string(n);
            SCOPED_TRACE(share);
            const std::string out = "o" + std::to_string(n) + "_" + std::to_string(k);
            MakeDir(out);
            const RunResult run = Run({"--width", "11", "--height", "11", "--output", out, "--shard", share,
                                       "--files-from", "shuffled.list"});
            EXPECT_EQ(run.status, 0) << run.err;
            for (const std::string &name : ListDir(PathOf(out)))
                made.insert(name);
            if (n == 13 && k > 11) {
                EXPECT_NE(run.err.find("0 pictures converted successfully."), std::string::npos) << run.err;
            }
        }
        EXPECT_EQ(Joined(Names(made.begin(), made.end())), Joined(all)) << n << " shares";
    }
    // Share 1 of 3 takes positions 0, 3, 6 and 9 of the sorted list.
    EXPECT_EQ(ListDir(PathOf("o3_1")),
              (Names{"p00_small.jpg", "p03_small.jpg", "p06_small.jpg", "p09_small.jpg"}));
    // The folder spelt "p" lists the same paths as the list: the same shares.
    for (int k = 1; k <= 4; ++k) {
        const std::string out = "dir4_" + std::to_string(k);
        MakeDir(out);
        const RunResult run = Run({"--width", "11", "--height", "11", "--output", out, "--shard",
                                   std::to_string(k) + "/4", "p"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ListDir(PathOf(out)), ListDir(PathOf("o4_" + std::to_string(k)))) << k;
    }
}

// The names and bytes of every file in folder.
std::map<std::string, std::string> FilesIn(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : ListDir(folder))
        files[name] = ReadFile(folder + "/" + name);
    return files;
}

// Pictures that meet at one output name keep the names one run over the
// whole list gives them, whatever ran before: shares in either order, and
// the same run started again with --skip-existing.
TEST_F(CliTest, SharesAndReRunsGiveTheNamesOfOneRun)
{
    for (const char *dir : {"a", "b", "c", "whole", "forward", "reverse"})
        MakeDir(dir);
    for (int i = 0; i < 3; ++i)
        WriteJpeg(PathOf(std::string(1, char('a' + i)) + "/p.jpg"), 12 + i, 12, i);
    auto run = [this](const std::string &out, Args more) {
        Args args = {"--width", "11", "--height", "11", "--skip-existing", "--output", out};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"a", "b", "c"});
        return Run(args);
    };
    ASSERT_EQ(run("whole", {}).status, 0);
    const std::map<std::string, std::string> whole = FilesIn(PathOf("whole"));
    EXPECT_EQ(whole.size(), 3u);
    for (const int k : {1, 2, 3}) {
        EXPECT_EQ(run("forward", {"--shard", std::to_string(k) + "/3"}).status, 0);
        EXPECT_EQ(run("reverse", {"--shard", std::to_string(4 - k) + "/3"}).status, 0);
    }
    EXPECT_TRUE(FilesIn(PathOf("forward")) == whole);
    EXPECT_TRUE(FilesIn(PathOf("reverse")) == whole);
    for (int again = 0; again < 2; ++again) {
        const RunResult rerun = run("whole", {});
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_NE(rerun.err.find("3 pictures skipped"), std::string::npos) << rerun.err;
    }
    EXPECT_TRUE(FilesIn(PathOf("whole")) == whole);
}

// A run killed halfway, then started again: only the pictures not yet
// written are converted, under the names the first run gave them.
TEST_F(CliTest, ARunKilledHalfwayIsFinishedByARerun)
{
    MakeDir("out");
    Args args = {"--width", "64", "--height", "48", "--jobs", "2", "--skip-existing", "--output", "out"};
    for (int folder = 0; folder < 3; ++folder) {
        const std::string dir = "f" + std::to_string(folder);
        MakeDir(dir);
        args.push_back(dir);
        for (int i = 0; i < 30; ++i)
            WriteJpeg(PathOf(dir + "/IMG_" + std::to_string(i) + ".jpg"), 400, 300, folder * 30 + i);
    }
    const pid_t pid = Start(args);
    ASSERT_GT(pid, 0);
    for (int wait = 0; wait < 20000 && ErrSoFar().find("[20/90]") == std::string::npos; ++wait)
        usleep(1000);
    kill(pid, SIGKILL);
    const RunResult killed = Wait(pid);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    const size_t nDone = ListDir(PathOf("out")).size();
    ASSERT_GE(nDone, 20u);
    ASSERT_LT(nDone, 90u);

    const RunResult rerun = Run(args);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    const size_t nLeft = 90 - nDone;
    EXPECT_NE(rerun.err.find("\n" + std::to_string(nLeft) + (nLeft == 1 ? " picture" : " pictures") +
                             " converted successfully."),
              std::string::npos)
        << rerun.err;
    EXPECT_NE(rerun.err.find("batch: " + std::to_string(nDone) + " pictures skipped"), std::string::npos) << rerun.err;
    EXPECT_EQ(ListDir(PathOf("out")).size(), 90u);
}

// Share 1 of 2, then a source goes, then share 2 of 2: the missing file
// keeps its place in the list, so the second share is the one it was.
TEST_F(CliTest, AMissingFileShiftsNoShare)
{
    MakeDir("p");
    MakeDir("one");
    MakeDir("two");
    std::string list;
    for (int i = 1; i <= 9; ++i) {
        WriteJpeg(PathOf("p/p" + std::to_string(i) + ".jpg"), 12, 12, i);
        list += "p/p" + std::to_string(i) + ".jpg\n";
    }
    WriteFile(PathOf("all.list"), list);
    const Args args = {"--width", "11", "--height", "11", "--files-from", "all.list", "--output"};
    Args first = args;
    first.insert(first.end(), {"one", "--shard", "1/2"});
    ASSERT_EQ(Run(first).status, 0);
    ASSERT_EQ(unlink(PathOf("p/p1.jpg").c_str()), 0);
    Args second = args;
    second.insert(second.end(), {"two", "--shard", "2/2"});
    const RunResult run = Run(second);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Joined(ListDir(PathOf("one"))), "p1_small.jpg|p3_small.jpg|p5_small.jpg|p7_small.jpg|p9_small.jpg|");
    EXPECT_EQ(Joined(ListDir(PathOf("two"))), "p2_small.jpg|p4_small.jpg|p6_small.jpg|p8_small.jpg|");
    EXPECT_NE(run.err.find("skipped (No such file or directory): p/p1.jpg"), std::string::npos) << run.err;
}

TEST_F(CliTest, SkipExistingPassesOverOutputsNewerThanTheirSource)
{
    const time_t t = 1700000000;
    for (const char *stem : {"newer", "older", "none", "equal"}) {
        WriteJpeg(PathOf(std::string(stem) + ".jpg"), 30, 20, 1);
        SetTime(PathOf(std::string(stem) + ".jpg"), t);
    }
    WriteFile(PathOf("newer_small.jpg"), "keep me");
    SetTime(PathOf("newer_small.jpg"), t + 10);
    WriteFile(PathOf("older_small.jpg"), "stale");
    SetTime(PathOf("older_small.jpg"), t - 10);
    WriteFile(PathOf("equal_small.jpg"), "same time");
    SetTime(PathOf("equal_small.jpg"), t);
    const Args pictures = {"--width", "12", "--height", "14", "--jobs", "2",
                           "newer.jpg", "older.jpg", "none.jpg", "equal.jpg"};

    Args args = {"--skip-existing", "--report", "r.jsonl"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    RunResult run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("] skipped (output is newer): newer.jpg -> newer_small.jpg\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("1 picture skipped, the output being newer than the source.\n"
                           "3 pictures converted successfully.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(PathOf("newer_small.jpg")), "keep me");
    for (const char *stem : {"older", "none", "equal"}) {
        int width = 0, height = 0;
        EXPECT_TRUE(ReadJpegSize(PathOf(std::string(stem) + "_small.jpg"), width, height)) << stem;
    }
    const std::vector<JsonObject> lines = ParseJsonLines(ReadFile(PathOf("r.jsonl")));
    ASSERT_EQ(lines.size(), 4u);
    for (const JsonObject &line : lines) {
        const bool bSkipped = line.At("source").text == "newer.jpg";
        SCOPED_TRACE(line.At("source").text);
        EXPECT_EQ(line.At("status").text, bSkipped ? "skipped" : "converted");
        EXPECT_EQ(line.At("reason").kind, bSkipped ? JsonValue::String : JsonValue::Null);
        EXPECT_EQ(line.At("width_in").kind, bSkipped ? JsonValue::Null : JsonValue::Number);
        if (bSkipped) {
            EXPECT_EQ(line.At("bytes_out").text, "7");
        }
    }

    // Everything is done now: a re-run converts nothing.
    run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("4 pictures skipped, the output being newer than the source.\n"
                           "0 pictures converted successfully.\n"),
              std::string::npos)
        << run.err;

    // Without the option every output is made again, the newer one too.
    run = Run(pictures);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("skipped"), std::string::npos) << run.err;
    int width = 0, height = 0;
    EXPECT_TRUE(ReadJpegSize(PathOf("newer_small.jpg"), width, height));
}

// Converts pictures with awkward names beside one file that is no picture, then checks every
// report line against the files on disk. Two short runs follow, with a report that cannot be
// written and one sent to standard output.
TEST_F(CliTest, ReportHoldsOneValidLinePerPictureWhateverTheNames)
{
    struct Picture {
        std::string stem;
        int width, height;
    };
    // The names cover valid UTF-8, a byte that is not UTF-8, a quote and a backslash, a newline,
    // control characters and a leading dash. No two pictures have the same size, so a line
    // carrying another picture's numbers is noticed.
    const std::vector<Picture> good = {
        {"caf\xc3\xa9", 30, 20}, {"raw\xff", 22, 26}, {"q\"b\\s", 40, 16}, {"new\nline", 18, 18},
        {"ctl\x01\x7f", 24, 24}, {"-dash", 26, 14},
    };
    // "--" ends the options, which lets "-dash.jpg" pass as a path. Only paths may be appended
    // after it.
    Args args = {"--jobs", "3", "--width", "16", "--height", "12", "--report", "r.jsonl", "--"};
    for (const Picture &p : good) {
        WriteJpeg(PathOf(p.stem + ".jpg"), p.width, p.height, 1);
        args.push_back(p.stem + ".jpg");
    }
    // It can be opened but not decoded. This one failure makes the exit status 1 while the other
    // pictures are still converted.
    WriteFile(PathOf("bad.jpg"), std::string(2000, 'x'));
    args.push_back("bad.jpg");
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 1) << run.err;

    const std::string text = ReadFile(PathOf("r.jsonl"));
    const std::vector<JsonObject> lines = ParseJsonLines(text);
    // A newline left unescaped in a name would break its line in two.
    ASSERT_EQ(lines.size(), good.size() + 1) << text;
    const Names keys = {"source", "width_in", "height_in", "width_out", "height_out", "bytes_in", "bytes_out"};
    std::set<std::string> seen;
    for (const JsonObject &line : lines) {
        std::string source = line.At("source").text;
        if (line.Has("source_hex")) {
            // Stray bytes show as U+FFFD; the hex gives the name back.
            EXPECT_EQ(source, "raw\xef\xbf\xbd.jpg");
            // Two digits stand for each byte: 72 61 77 is "raw", ff the stray byte and 2e 6a 70 67
            // ".jpg". The output's name has "_small" in between.
            EXPECT_EQ(line.At("source_hex").text, "726177ff2e6a7067");
            EXPECT_EQ(line.At("output_hex").text, "726177ff5f736d616c6c2e6a7067");
            source = "raw\xff.jpg";
        }
        SCOPED_TRACE(source);
        seen.insert(source);
        // Only the order of the first four keys is fixed here; the others are looked up by name.
        EXPECT_EQ(Joined(Names(line.keys.begin(), line.keys.begin() + 4)), "source|output|status|reason|");
        EXPECT_EQ(line.At("bytes_in").text, FileSize(PathOf(source)));
        EXPECT_EQ(line.At("milliseconds").kind, JsonValue::Number);
        EXPECT_GE(line.At("milliseconds").number, 0);
        // A failed picture still names its planned output and its input size, but all that was
        // never learned or made is null, not 0.
        if (source == "bad.jpg") {
            EXPECT_EQ(line.At("status").text, "failed");
            EXPECT_EQ(line.At("reason").text, "read");
            EXPECT_EQ(line.At("output").text, "bad_small.jpg");
            for (const char *key : {"width_in", "height_in", "width_out", "height_out", "bytes_out"})
                EXPECT_EQ(line.At(key).kind, JsonValue::Null) << key;
            // This file is not among the good pictures, so the lookup below would stop the test.
            continue;
        }
        const std::string stem = source.substr(0, source.size() - 4);
        const Picture *picture = nullptr;
        // The stems are distinct, so at most one picture matches and the loop needs no early end.
        for (const Picture &p : good)
            picture = p.stem == stem ? &p : picture;
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(line.At("status").text, "converted");
        EXPECT_EQ(line.At("reason").kind, JsonValue::Null);
        if (!line.Has("output_hex")) {
            EXPECT_EQ(line.At("output").text, stem + "_small.jpg");
        }
        EXPECT_EQ(line.At("width_in").text, std::to_string(picture->width));
        EXPECT_EQ(line.At("height_in").text, std::to_string(picture->height));
        // The size asked for is met exactly, whatever the shape of the source: 40 x 16 and 18 x 18
        // both become 16 x 12.
        EXPECT_EQ(line.At("width_out").text, "16");
        EXPECT_EQ(line.At("height_out").text, "12");
        EXPECT_EQ(line.At("bytes_out").text, FileSize(PathOf(stem + "_small.jpg")));
    }
    // Together with the line count, this shows that no picture is reported twice.
    EXPECT_EQ(seen.size(), lines.size());

    // A report that cannot be written fails the run, not the pictures.
    const RunResult full = Run({"--report", "/dev/full", "--width", "16", "--height", "12", "--", "-dash.jpg"});
    EXPECT_EQ(full.status, 1);
    // /dev/full opens normally and fails on writing, so unlike a report that cannot be opened, the
    // fault appears only once pictures are being converted. The message stands directly before the
    // summary.
    EXPECT_NE(full.err.find("cannot write the report /dev/full: No space left on device\n"
                            "1 picture converted successfully."),
              std::string::npos)
        << full.err;

    // "-" is standard output.
    const RunResult toStdout = Run({"--report", "-", "--width", "16", "--height", "12", "caf\xc3\xa9.jpg"});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    // All of standard output is parsed, so anything printed there besides the report would break
    // this check.
    const std::vector<JsonObject> one = ParseJsonLines(toStdout.out);
    ASSERT_EQ(one.size(), 1u) << toStdout.out;
    EXPECT_EQ(one[0].At("source").text, "caf\xc3\xa9.jpg");
}

// Kills a run in the middle of its work and checks that the report left on disk ends at a line end
// and parses throughout.
TEST_F(CliTest, AReportCutShortByAKillHoldsOnlyWholeLines)
{
    MakeDir("many");
    MakeDir("out");
    // Sixty larger pictures for two jobs keep the run busy well after its first report line.
    for (int i = 0; i < 60; ++i)
        WriteJpeg(PathOf("many/p" + std::to_string(i) + ".jpg"), 480, 360, i);
    const pid_t pid =
        Start({"--jobs", "2", "--width", "240", "--height", "180", "--output", "out", "--report", "r.jsonl", "many"});
    ASSERT_GT(pid, 0);
    // Looks once a millisecond for the first finished line and gives up after 20000 tries, a
    // little over 20 seconds.
    for (int wait = 0; wait < 20000 && ReadFile(PathOf("r.jsonl")).find('\n') == std::string::npos; ++wait)
        usleep(1000);
    // SIGKILL cannot be caught, so the program gets no chance to flush buffers; only what it had
    // already written counts.
    kill(pid, SIGKILL);
    const RunResult run = Wait(pid);
    // The run may finish before the signal arrives, so a normal end is accepted as well.
    EXPECT_TRUE(run.signal == SIGKILL || run.status == 0) << run.status;
    const std::string text = ReadFile(PathOf("r.jsonl"));
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');  // each line goes out whole
    const std::vector<JsonObject> lines = ParseJsonLines(text);
    EXPECT_GE(lines.size(), 1u);
    for (const JsonObject &line : lines)
        EXPECT_EQ(line.At("status").text, "converted");
}

} // namespace
