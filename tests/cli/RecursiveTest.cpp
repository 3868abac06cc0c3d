// pelorin-batch --recursive: the pictures of every sub-directory, their
// folders kept under the output directory, shares that do not depend on
// the working directory, and re-runs that pass over what is done.
#include "CliHarness.h"
#include "JsonLines.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// Every file below dir, as "sub/dir/name", and each folder as "sub/dir/".
Names Tree(const std::string &dir)
{
    // nftw takes a plain function pointer and passes no user data, so the callback cannot capture
    // anything and reaches the result through these statics. They point into the current call, so
    // two calls must not overlap.
    static Names *s_pNames;
    static size_t s_nPrefix;
    Names names;
    s_pNames = &names;
    // One more than the folder's length also drops the slash: with "/t/out" the prefix is 7, and
    // "/t/out/b/x" becomes "b/x".
    s_nPrefix = dir.size() + 1;
    // FTW_PHYS keeps the walk from following links, so a link is listed by its bare name, without
    // the slash of a folder, even when it leads to one.
    nftw(dir.c_str(), [](const char *path, const struct stat *, int type, struct FTW *) {
        const std::string name = path;
        // The folder itself is also visited; its path is one character shorter than the prefix and
        // is left out.
        if (name.size() >= s_nPrefix)
            s_pNames->push_back(name.substr(s_nPrefix) + (type == FTW_D ? "/" : ""));
        return 0;
    }, 16, FTW_PHYS);
    // The walk follows the order of the directory entries, which is not fixed; the expected texts
    // are in byte order.
    std::sort(names.begin(), names.end());
    return names;
}

// Closes each name with "|", so a whole tree compares, and prints on failure, as one line.
std::string Joined(const Names &names)
{
    std::string text;
    for (const std::string &name : names)
        text += name + "|";
    return text;
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Supplies the source tree for the tests of one directory. It holds four pictures, and two of them
// are both called x.jpg, so only their folders keep their outputs apart.
class RecursiveTest : public CliTest
{
protected:
    // in/top.jpg, in/2023/y.JPG, in/2023/june/x.jpg, in/b/x.jpg, a text file
    // and a link back up the tree.
    void MakeTree()
    {
        MakeDir("in/2023/june");
        MakeDir("in/b");
        WriteJpeg(PathOf("in/top.jpg"), 30, 20, 1);
        // The extension in capitals must still count as a picture; its output ends in ".jpg".
        WriteJpeg(PathOf("in/2023/y.JPG"), 30, 20, 2);
        WriteJpeg(PathOf("in/2023/june/x.jpg"), 30, 20, 3);
        WriteJpeg(PathOf("in/b/x.jpg"), 30, 20, 4);
        WriteFile(PathOf("in/b/notes.txt"), "x");
        // The target is read from the folder holding the link, so "up" leads from in/b back to in.
        // A walk that followed it would go round in circles.
        ASSERT_EQ(symlink("..", PathOf("in/b/up").c_str()), 0);
    }
};

// Runs the same tree three ways: into an output directory with its folders kept, beside the
// sources, and without --recursive.
TEST_F(RecursiveTest, TheTreeIsKeptUnderTheOutputDirectoryFoldersMadeAsNeeded)
{
    MakeTree();
    MakeDir("out");
    const Args size = {"--width", "12", "--height", "11"};
    Args args = size;
    args.insert(args.end(), {"--recursive", "--jobs", "3", "--output", "out", "in"});
    RunResult run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Joined(Tree(PathOf("out"))),
              "2023/|2023/june/|2023/june/x_small.jpg|2023/y_small.jpg|b/|b/x_small.jpg|top_small.jpg|");
    int width = 0, height = 0;
    EXPECT_TRUE(ReadJpegSize(PathOf("out/2023/june/x_small.jpg"), width, height));
    // Checks both sides at once: 12 * 100 + 11 = 1211.
    EXPECT_EQ(width * 100 + height, 1211);
    EXPECT_TRUE(Has(run.err, "skipped (a link to a directory, not followed): in/b/up\n")) << run.err;
    EXPECT_TRUE(Has(run.err, "4 pictures converted successfully.")) << run.err;

    // Without an output directory each new picture lies beside its source;
    // without --recursive a directory gives its own pictures only.
    args = size;
    args.insert(args.end(), {"--recursive", "in/2023"});
    EXPECT_EQ(Run(args).status, 0);
    EXPECT_TRUE(FileExists(PathOf("in/2023/june/x_small.jpg")) && FileExists(PathOf("in/2023/y_small.jpg")));
    MakeDir("flat");
    args = size;
    args.insert(args.end(), {"--output", "flat", "in"});
    EXPECT_EQ(Run(args).status, 0);
    // The folders below "in" are neither entered nor created here, although they hold pictures.
    EXPECT_EQ(Joined(Tree(PathOf("flat"))), "top_small.jpg|");
}

TEST_F(RecursiveTest, NoFolderIsWrittenThroughAFileOrALinkOutOfTheOutputDirectory)
{
    MakeTree();
    MakeDir("out");
    MakeDir("elsewhere");
    WriteFile(PathOf("out/b"), "a file of mine");
    ASSERT_EQ(symlink(PathOf("elsewhere").c_str(), PathOf("out/2023").c_str()), 0);
    const RunResult run =
        Run({"--width", "12", "--height", "11", "--recursive", "--report", "r.jsonl", "--output", "out", "in"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadFile(PathOf("out/b")), "a file of mine");
    EXPECT_EQ(Joined(ListDir(PathOf("elsewhere"))), "");
    EXPECT_EQ(Joined(Tree(PathOf("out"))), "2023|b|top_small.jpg|");
    for (const char *line : {"failed (write: output folder not made: a name on the way is not a folder of the "
                             "tree (a file, or a link out of it)): in/b/x.jpg -> out/b/x_small.jpg\n",
                             "failed (write: output folder not made: a name on the way is not a folder of the "
                             "tree (a file, or a link out of it)): in/2023/y.JPG -> out/2023/y_small.jpg\n",
                             "1 picture converted successfully."})
        EXPECT_TRUE(Has(run.err, line)) << line << "\n" << run.err;

    // The output directory inside the tree holds earlier outputs: not walked.
    MakeDir("in/small");
    WriteJpeg(PathOf("in/small/old_small.jpg"), 30, 20, 5);
    const RunResult inside =
        Run({"--width", "12", "--height", "11", "--recursive", "--output", "in/small", "in"});
    EXPECT_EQ(inside.status, 0) << inside.err;
    EXPECT_TRUE(Has(inside.err, "skipped (the output directory): in/small\n")) << inside.err;
    EXPECT_EQ(Joined(Tree(PathOf("in/small"))),
              "2023/|2023/june/|2023/june/x_small.jpg|2023/y_small.jpg|b/|b/x_small.jpg|old_small.jpg|top_small.jpg|");
}

// A folder of the kept tree swapped, again and again while the run writes
// into it, with a link to a folder outside (renameat2 RENAME_EXCHANGE):
// every picture lands in the tree's folder (under whichever of the two
// names it has at that moment) or fails, and nothing lands outside.
// Before, the folder was checked by descriptor and then written by path,
// and about a third of the pictures went outside.
TEST_F(RecursiveTest, AFolderSwappedForALinkMidRunSendsNothingOutside)
{
    const int nPictures = 150;
    MakeDir("in/keep");
    MakeDir("out/keep");
    MakeDir("outside");
    for (int i = 0; i < nPictures; ++i)
        WriteJpeg(PathOf("in/keep/p" + std::to_string(i) + ".jpg"), 48, 32, i);
    ASSERT_EQ(symlink(PathOf("outside").c_str(), PathOf("out/link").c_str()), 0);
    const std::string keep = PathOf("out/keep"), link = PathOf("out/link");
    std::atomic<bool> bStop{false};
    std::atomic<long> nSwaps{0};
    std::thread swapper([&] {
        while (!bStop.load()) {
            if (renameat2(AT_FDCWD, keep.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
                ++nSwaps;
        }
    });
    const RunResult run = Run({"--width", "12", "--height", "11", "--jobs", "4", "--recursive", "--output", "out", "in"});
    bStop = true;
    swapper.join();
    ASSERT_GT(nSwaps.load(), 0);
    EXPECT_EQ(Joined(ListDir(PathOf("outside"))), "");
    // The tree's folder is the one of the two names that is no link.
    struct stat info;
    ASSERT_EQ(lstat(keep.c_str(), &info), 0);
    const std::string folder = S_ISLNK(info.st_mode) ? link : keep;
    const size_t nWritten = ListDir(folder).size();
    size_t nFailed = 0;
    for (size_t at = run.err.find("failed (write: output folder not made"); at != std::string::npos;
         at = run.err.find("failed (write: output folder not made", at + 1))
        ++nFailed;
    EXPECT_EQ(nWritten + nFailed, size_t(nPictures)) << run.err;
    EXPECT_GT(nWritten, 0u);
}

// Two machines see one tree under different working directories; beside it
// each is given one more picture by its absolute path. Sorted by the paths
// as listed, the two shares take every picture once; sorted by resolved
// paths they would not.
TEST_F(RecursiveTest, SharesOfATreeDoNotDependOnTheWorkingDirectory)
{
    MakeDir("photos/a/deep");
    MakeDir("photos/b");
    MakeDir("extra");
    MakeDir("out");
    Names all;
    for (const char *name : {"photos/p1.jpg", "photos/p2.jpg", "photos/a/q1.jpg", "photos/a/deep/r1.jpg",
                             "photos/a/deep/r2.jpg", "photos/b/s1.jpg", "photos/b/s2.jpg"}) {
        WriteJpeg(PathOf(name), 16, 16, int(all.size()));
        // Dropping the six letters of "photos" turns "photos/p1.jpg" into "in/p1.jpg", the path
        // under which both machines list it.
        all.push_back("in" + std::string(name).substr(6));
    }
    WriteJpeg(PathOf("extra/e.jpg"), 16, 16, 9);
    all.push_back(PathOf("extra/e.jpg"));
    // The absolute path begins with "/" and sorts before every "in/..." path, just as it does in
    // the multiset compared below.
    std::sort(all.begin(), all.end());
    // The names put one working directory before "extra" and the other after it. Ordered by
    // absolute paths, e.jpg would come last of the eight from aa/w2 but first from zz/w1, shifting
    // every other position by one. Both lie two levels deep, as the link's "../../photos"
    // requires.
    for (const char *machine : {"zz/w1", "aa/w2"}) {
        MakeDir(machine);
        ASSERT_EQ(symlink("../../photos", PathOf(std::string(machine) + "/in").c_str()), 0);
    }

    std::multiset<std::string> sources;
    for (int k = 1; k <= 2; ++k) {
        SetWorkDir(PathOf(k == 1 ? "zz/w1" : "aa/w2"));
        // Absolute, like the output directory, because the two runs start in different places.
        const std::string report = PathOf("r" + std::to_string(k) + ".jsonl");
        // Here "in" is itself a link to a directory. Named as an argument it is walked, unlike a
        // link met during the walk.
        const RunResult run = Run({"--width", "11", "--height", "11", "--recursive", "--shard",
                                   std::to_string(k) + "/2", "--report", report, "--output", PathOf("out"), "in",
                                   PathOf("extra/e.jpg")});
        EXPECT_EQ(run.status, 0) << run.err;
        for (const JsonObject &line : ParseJsonLines(ReadFile(report))) {
            EXPECT_EQ(line.At("status").text, "converted");
            sources.insert(line.At("source").text);
        }
    }
    EXPECT_EQ(Joined(Names(sources.begin(), sources.end())), Joined(all));
    // A picture named directly has no folder to keep, so e_small.jpg lies at the top.
    EXPECT_EQ(Joined(Tree(PathOf("out"))), "a/|a/deep/|a/deep/r1_small.jpg|a/deep/r2_small.jpg|a/q1_small.jpg|"
                                           "b/|b/s1_small.jpg|b/s2_small.jpg|e_small.jpg|p1_small.jpg|p2_small.jpg|");
}

// Converts the tree once, adds one picture and touches one source, then repeats the same command.
// Only those two may be converted.
TEST_F(RecursiveTest, SkipExistingPassesOverTheKeptTreesFinishedPictures)
{
    MakeTree();
    MakeDir("out");
    const Args args = {"--width", "12", "--height", "11", "--recursive", "--skip-existing",
                       "--report", "r.jsonl", "--output", "out", "in"};
    ASSERT_EQ(Run(args).status, 0);
    // A new photo in a new folder, and one source changed after its output.
    MakeDir("in/2024");
    WriteJpeg(PathOf("in/2024/new.jpg"), 30, 20, 6);
    // This time lies ahead of the outputs the first run has just written, so the source counts as
    // changed.
    const struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, PathOf("in/b/x.jpg").c_str(), later, 0), 0);

    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Of the four first pictures, the three untouched ones are skipped; the changed one and the
    // new one make two.
    EXPECT_TRUE(Has(run.err, "3 pictures skipped, the output being newer than the source.\n"
                             "2 pictures converted successfully.\n"))
        << run.err;
    EXPECT_TRUE(FileExists(PathOf("out/2024/new_small.jpg")));
    // The report also lists the skipped pictures, so they are filtered out. Lines left from the
    // first run would add further conversions here, so this also shows that the second run starts
    // its report afresh.
    std::set<std::string> converted;
    for (const JsonObject &line : ParseJsonLines(ReadFile(PathOf("r.jsonl")))) {
        if (line.At("status").text == "converted")
            converted.insert(line.At("source").text + " -> " + line.At("output").text);
    }
    EXPECT_EQ(converted, (std::set<std::string>{"in/2024/new.jpg -> out/2024/new_small.jpg",
                                                "in/b/x.jpg -> out/b/x_small.jpg"}));
}

} // namespace
