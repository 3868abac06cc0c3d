// pelorin-batch end to end: the names it writes, the pictures it lists, how
// it reports failures, and that threads change nothing in the files.
#include "CliHarness.h"

#include <csignal>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// A failed ASSERT here ends only this helper, so the calling test goes on to its next file; the
// path in each message tells which one was wrong.
void ExpectJpegOfSize(const std::string &path, int expectedWidth, int expectedHeight)
{
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(path, width, height)) << path;
    EXPECT_EQ(width, expectedWidth) << path;
    EXPECT_EQ(height, expectedHeight) << path;
}

// The last line of a text that ends in "\n".
std::string LastLine(const std::string &text)
{
    // For "a\nb\n" end is 3, the search backwards from 2 finds the newline at 1, and the text from
    // 2 to 3, "b", is returned. Without a final newline end is the full size, and a text of one
    // line is returned from its start.
    const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t start = text.rfind('\n', end ? end - 1 : 0);
    const size_t first = start == std::string::npos ? 0 : start + 1;
    return text.substr(first, end - first);
}

// The same three sources are converted under each set of options, and the new files are looked up
// by name and size. Folder names are relative, since the program starts in Dir().
TEST_F(CliTest, NamesNewFilesByTheNamingRules)
{
    struct NamingCase {
        const char *name;
        Args options;
        const char *folder;  // where the new files go, under Dir()
        std::vector<std::string> made;
    };
    // Both spellings of an option's value are used, as a separate argument and after "=". The name
    // a.b.jpg shows that only the last extension is dropped: it gives a.b-web.jpg, not a-web.jpg.
    const std::vector<NamingCase> cases = {
        {"output directory", {"--output", "out", "--append", "-web"}, "out",
         {"a.b-web.jpg", "beach-web.jpg", "photo-web.jpg"}},
        {"output directory with a slash", {"--output=out2/", "--append=.x"}, "out2",
         {"a.b.x.jpg", "beach.x.jpg", "photo.x.jpg"}},
        // Last, since its new files join the source folder.
        {"next to the source", {}, "src", {"a.b_small.jpg", "beach_small.jpg", "photo_small.jpg"}},
    };
    MakeDir("src");
    MakeDir("out");
    MakeDir("out2");
    // No source is 33 x 21, so a file of that size can only be a conversion, not a copied source.
    WriteJpeg(PathOf("src/beach.JPG"), 60, 40, 1);
    WriteJpeg(PathOf("src/a.b.jpg"), 30, 50, 2);
    WriteJpeg(PathOf("src/photo.jpeg"), 45, 45, 3);  // named alone: a folder gives only *.jpg
    // Sits where the first case writes beach-web.jpg. It is no JPEG, so the size check fails
    // unless the conversion replaces it.
    WriteFile(PathOf("out/beach-web.jpg"), "an older file");

    for (const NamingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.options;
        // The folder gives beach.JPG and a.b.jpg, and photo.jpeg is added by name, which makes the
        // three pictures of the closing line.
        for (const char *arg : {"--width", "33", "--height", "21", "src", "src/photo.jpeg"})
            args.push_back(arg);
        const RunResult run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(LastLine(run.err), "3 pictures converted successfully.");
        for (const std::string &name : c.made)
            ExpectJpegOfSize(PathOf(std::string(c.folder) + "/" + name), 33, 21);
    }
    // The exact listing also shows that the two cases with an output folder left nothing in src,
    // and that the sources are still there.
    EXPECT_EQ(ListDir(PathOf("src")), (std::vector<std::string>{"a.b.jpg", "a.b_small.jpg", "beach.JPG",
                                                               "beach_small.jpg", "photo.jpeg",
                                                               "photo_small.jpg"}));
}

// One run is given a folder in several spellings, a file inside it, a missing file and a path that
// is too long. The closing count and the folder listings then show which entries were taken.
TEST_F(CliTest, ListsFoldersAndFilesByTheListRules)
{
    MakeDir("pics/sub");
    // A folder with a picture's name: the listing must not take it for a picture.
    MakeDir("pics/folder.jpg");
    for (const char *name : {"a.jpg", "B.JPG", "c.Jpg", "d.jpeg", "e.png", "sub/f.jpg"})
        WriteJpeg(PathOf(std::string("pics/") + name), 20, 20, 4);
    // Too long for a picture record: skipped, never cut into another name.
    const std::string longDir = MakeDir(std::string(200, 'd'));
    // Made relative to Dir(), the path has 200 + 1 + 60 + 4 = 265 bytes. Each of its parts is
    // still short enough for the file system, so the file itself can be created.
    const std::string longPath = longDir.substr(Dir().size() + 1) + "/" + std::string(60, 'y') + ".jpg";
    WriteJpeg(PathOf(longPath), 20, 20, 5);
    const RunResult run =
        Run({"--jobs", "2", "pics", "pics/", "pics/a.jpg", "pics/missing.jpg", longPath, "pics"});
    // A named path that is not there fails the run, as cp and mogrify do;
    // the others are converted all the same.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("skipped (path too long): " + longPath), std::string::npos) << run.err;
    // Only the source is left in the long folder: a skipped path must not produce output under a
    // shortened name.
    EXPECT_EQ(ListDir(longDir), std::vector<std::string>{std::string(60, 'y') + ".jpg"});
    EXPECT_NE(run.err.find("skipped (No such file or directory): pics/missing.jpg"), std::string::npos) << run.err;
    // The folder is given three times and a.jpg once more by name, yet a.jpg, B.JPG and c.Jpg
    // count once each.
    EXPECT_EQ(LastLine(run.err), "3 pictures converted successfully.");
    // There is no d_small.jpg, as a folder does not give *.jpeg, and no name with -2, which a
    // picture converted twice would have left.
    EXPECT_EQ(ListDir(PathOf("pics")),
              (std::vector<std::string>{"B.JPG", "B_small.jpg", "a.jpg", "a_small.jpg", "c.Jpg", "c_small.jpg",
                                        "d.jpeg", "e.png", "folder.jpg", "sub"}));
    // Folders are not searched below their first level, so f.jpg has no converted copy.
    EXPECT_EQ(ListDir(PathOf("pics/sub")), std::vector<std::string>{"f.jpg"});
}

TEST_F(CliTest, HandlesFileNamesOfAnyBytes)
{
    // The last but one ends in a byte that is not valid UTF-8, so names must pass through as bytes
    // and not as decoded text.
    const std::vector<std::string> stems = {"with space", "quote'\"s", "-dash", "new\nline", "caf\xc3\xa9",
                                            "raw\xff", "back\\slash"};
    MakeDir("odd");
    for (size_t i = 0; i < stems.size(); ++i)
        WriteJpeg(PathOf("odd/" + stems[i] + ".jpg"), 16, 24, static_cast<int>(i));
    RunResult run = Run({"--width", "12", "--height", "14", "odd"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string &stem : stems)
        ExpectJpegOfSize(PathOf("odd/" + stem + "_small.jpg"), 12, 14);

    // A name with a leading dash is an option until "--" ends them.
    WriteJpeg(PathOf("-x.jpg"), 16, 16, 9);
    // Status 2 is the answer to a bad command line, unlike the 1 of a run in which some picture
    // failed.
    run = Run({"-x.jpg"});
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(FileExists(PathOf("-x_small.jpg")));
    // After "--" even --height is a path. It does not exist, hence status 1, and it sets no
    // height, so the picture below comes out 12 wide but with the 480 used when no height is
    // given.
    run = Run({"--width", "12", "--", "-x.jpg", "--height"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("skipped (No such file or directory): --height"), std::string::npos) << run.err;
    ExpectJpegOfSize(PathOf("-x_small.jpg"), 12, 480);
}

// Each case runs with one job and with three, and must give the same status, report lines and
// closing count. The cases share one folder, so later runs write over the results of earlier ones.
TEST_F(CliTest, ReportsEveryFailedPictureAndGoesOn)
{
    struct ExitCase {
        const char *name;
        Args pictures;
        int status;
        std::vector<std::string> lines;  // each must appear in standard error
        const char *last;
    };
    WriteJpeg(PathOf("good1.jpg"), 30, 20, 1);
    WriteJpeg(PathOf("good2.jpg"), 20, 30, 2);
    WriteJpeg(PathOf("w.jpg"), 20, 30, 3);
    // The content explains the 0x78 0x78 in the expected message, the code of "x". The newline in
    // the name must be reported as a backslash and an n, so that a report stays on one line.
    WriteFile(PathOf("bad\nname.jpg"), std::string(2000, 'x'));
    const std::string jpeg = ReadFile(PathOf("good1.jpg"));
    // A third of a real JPEG keeps its opening bytes, so it is accepted as a JPEG and fails only
    // when the data runs out.
    WriteFile(PathOf("cut.jpg"), jpeg.substr(0, jpeg.size() / 3));
    MakeDir("w_small.jpg");  // not a file a picture may replace
    // Fits a picture record, but its new name would pass the 255 bytes a
    // conversion writes.
    const std::string longName = std::string(246, 'x') + ".jpg";
    // The source name has 246 + 4 = 250 bytes and fits; with _small it would have 256, one more
    // than the limit.
    WriteJpeg(PathOf(longName), 20, 20, 4);
    const std::vector<ExitCase> cases = {
        {"one good", {"good1.jpg"}, 0, {"[1/1] converted: good1.jpg -> good1_small.jpg"},
         "1 picture converted successfully."},
        {"a bad one in the middle", {"good1.jpg", "bad\nname.jpg", "good2.jpg"}, 1,
         {"failed (read: Not a JPEG file: starts with 0x78 0x78): bad\\nname.jpg -> bad\\nname_small.jpg"},
         "2 pictures converted successfully."},
        {"a cut one", {"cut.jpg", "good2.jpg"}, 1, {"failed (read: Premature end of JPEG file): cut.jpg -> cut_small.jpg"},
         "1 picture converted successfully."},
        {"none good", {"bad\nname.jpg"}, 1,
         {"failed (read: Not a JPEG file: starts with 0x78 0x78): bad\\nname.jpg -> bad\\nname_small.jpg"},
         "0 pictures converted successfully."},
        {"output name is a directory", {"good1.jpg", "w.jpg"}, 1,
         {"failed (write: not a regular file: Is a directory): w.jpg -> w_small.jpg"},
         "1 picture converted successfully."},
        {"new name too long", {longName, "good2.jpg"}, 1, {"failed (write: output path too long): " + longName},
         "1 picture converted successfully."},
    };
    for (const char *jobs : {"1", "3"}) {
        for (const ExitCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + jobs);
            Args args = {"--width", "16", "--height", "16", "--jobs", jobs};
            args.insert(args.end(), c.pictures.begin(), c.pictures.end());
            const RunResult run = Run(args);
            EXPECT_EQ(run.status, c.status);
            // The added newline ties each expected text to the end of its report, so nothing may
            // follow it on that line.
            for (const std::string &line : c.lines)
                EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << run.err;
            EXPECT_EQ(LastLine(run.err), c.last) << run.err;
        }
    }
    ExpectJpegOfSize(PathOf("good2_small.jpg"), 16, 16);
    // None of the runs above may leave an output file, not even a partial one, for a picture that
    // could not be read.
    EXPECT_FALSE(FileExists(PathOf("bad\nname_small.jpg")));
    EXPECT_FALSE(FileExists(PathOf("cut_small.jpg")));
}

// Even --version ends with status 3 here, so the library is loaded before that option is answered.
TEST_F(CliTest, WithoutALibraryThatLoadsNothingRunsAndTheLoaderSaysWhy)
{
    WriteJpeg(PathOf("a.jpg"), 20, 20, 1);
    const std::string library = BinDir() + "/" + ImageLibraryFileName();
    // Not there at all, then there but no library: the loader's own words.
    ASSERT_EQ(unlink(library.c_str()), 0);
    // The order of the two texts follows the state of the file: it is missing in the first pass,
    // and the write at the end of the loop puts junk in its place for the second. The junk is
    // longer than an ELF header, so the loader complains of its content and not of its length.
    for (const char *why : {"cannot open shared object file", "invalid ELF header"}) {
        SCOPED_TRACE(why);
        for (const Args &args : {Args{"a.jpg"}, Args{"--version"}}) {
            const RunResult run = Run(args);
            EXPECT_EQ(run.status, 3);
            EXPECT_NE(run.err.find("pelorin-batch: cannot load the image library libRastrel.so.1: "), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
            // The failure belongs on standard error alone, so a script reading the version gets no
            // text at all.
            EXPECT_EQ(run.out, "");
        }
        WriteFile(library, std::string(4096, 'x'));
    }
    EXPECT_FALSE(FileExists(PathOf("a_small.jpg")));
}

// Names are settled over the whole list: an output may hit neither a source, however its path is
// spelled, nor the output of another picture. In both cases it gets a number.
TEST_F(CliTest, NeverReplacesASourceNorWritesAFileTwice)
{
    MakeDir("s");
    WriteJpeg(PathOf("s/beach.jpg"), 60, 40, 1);
    WriteJpeg(PathOf("s/beach_small.jpg"), 90, 60, 2);  // an original photo, listed by another spelling
    MakeDir("c");
    WriteJpeg(PathOf("c/a.jpg"), 50, 50, 3);
    // Differs from a.jpg only in the case of its extension, so both would be written to
    // a_small.jpg.
    WriteJpeg(PathOf("c/a.JPG"), 50, 50, 4);
    const std::string original = ReadFile(PathOf("s/beach_small.jpg"));
    // A budget that holds about two of these pictures at a time.
    RunResult run = Run({"--width", "33", "--height", "21", "--jobs", "4", "--memory", "20k", "s/beach.jpg",
                         "s/./beach_small.jpg", "c"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Compared byte for byte, since a replaced photo would still be a valid JPEG.
    EXPECT_EQ(ReadFile(PathOf("s/beach_small.jpg")), original);
    ExpectJpegOfSize(PathOf("s/beach_small-2.jpg"), 33, 21);
    ExpectJpegOfSize(PathOf("s/beach_small_small.jpg"), 33, 21);
    ExpectJpegOfSize(PathOf("c/a_small.jpg"), 33, 21);
    ExpectJpegOfSize(PathOf("c/a_small-2.jpg"), 33, 21);
    EXPECT_NE(run.err.find("pelorin-batch: renamed (output would replace a source): s/beach.jpg -> "
                           "s/beach_small-2.jpg\n"),
              std::string::npos)
        << run.err;
    // It is a.jpg that gets the number: a.JPG comes first in byte order and has already taken the
    // plain name.
    EXPECT_NE(run.err.find("pelorin-batch: renamed (output of an earlier picture): c/a.jpg -> "
                           "c/a_small-2.jpg\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(LastLine(run.err), "4 pictures converted successfully.");

    // Into one folder: a numbered name, like the usual one, is the list's
    // alone and replaces what an earlier run left there.
    MakeDir("a");
    MakeDir("b");
    MakeDir("out");
    WriteJpeg(PathOf("a/p.jpg"), 40, 40, 5);
    WriteJpeg(PathOf("b/p.jpg"), 40, 40, 6);
    WriteFile(PathOf("out/p_small.jpg"), "an older output");
    WriteFile(PathOf("out/p_small-2.jpg"), "an older numbered output");
    run = Run({"--width", "33", "--height", "21", "--output", "out", "a/p.jpg", "b/p.jpg"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The older p_small-2.jpg is replaced; had the program looked for a free name instead, a
    // p_small-3.jpg would be listed here.
    EXPECT_EQ(ListDir(PathOf("out")), (std::vector<std::string>{"p_small-2.jpg", "p_small.jpg"}));
    ExpectJpegOfSize(PathOf("out/p_small.jpg"), 33, 21);
    ExpectJpegOfSize(PathOf("out/p_small-2.jpg"), 33, 21);
    EXPECT_NE(run.err.find("renamed (output of an earlier picture): b/p.jpg -> out/p_small-2.jpg"),
              std::string::npos)
        << run.err;
}

// Two folders with the same contents are converted, one with a single job and one with four, and
// then compared file by file.
TEST_F(CliTest, ManyJobsWriteTheSameFilesAsOne)
{
    // Besides plain pictures: two sources with one output name (the later
    // is numbered), and a picture whose output is the next picture's source.
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i)
        names.push_back("p" + std::to_string(i) + ".jpg");
    names.push_back("q.jpg");
    names.push_back("q_small.jpg");
    names.push_back("dup.jpg");
    for (const char *folder : {"one", "many"}) {
        MakeDir(folder);
        // The sizes grow with the index, from 40 x 30 for the first to 152 x 110 for the last, so
        // the jobs take unequal time and may finish out of order.
        for (size_t i = 0; i < names.size(); ++i)
            WriteJpeg(PathOf(std::string(folder) + "/" + names[i]), 40 + 7 * static_cast<int>(i),
                      30 + 5 * static_cast<int>(i), static_cast<int>(i));
        // Not picked up with the folder, so it is named on its own in the runs below. Coming after
        // dup.jpg, it is the one that gets the number.
        WriteJpeg(PathOf(std::string(folder) + "/dup.jpeg"), 90, 20, 99);
    }
    RunResult run = Run({"--width", "37", "--height", "23", "--jobs", "1", "one", "one/dup.jpeg"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Run({"--width", "37", "--height", "23", "--jobs", "4", "many", "many/dup.jpeg"});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<std::string> made = ListDir(PathOf("one"));
    // An ASSERT, since the comparison below reads each name from both folders.
    ASSERT_EQ(ListDir(PathOf("many")), made);
    // Makes sure the special cases did occur: q.jpg must avoid the source q_small.jpg, and the
    // second dup is numbered. Two folders that are equal but both wrong would otherwise pass.
    for (const char *name : {"q_small_small.jpg", "q_small-2.jpg", "dup_small-2.jpg"})
        EXPECT_TRUE(FileExists(PathOf(std::string("one/") + name))) << name;
    for (const std::string &name : made) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(PathOf("one/" + name)), ReadFile(PathOf("many/" + name)));
    }
}

// The program is frozen after its first report, interrupted, and let go on. It must finish what it
// had begun, start nothing new, and then end by the signal itself.
TEST_F(CliTest, AnInterruptFinishesThePicturesUnderWayAndStops)
{
    MakeDir("many");
    MakeDir("out");
    for (int i = 0; i < 80; ++i)
        WriteJpeg(PathOf("many/p" + std::to_string(i) + ".jpg"), 640, 480, i);
    const pid_t pid = Start({"--jobs", "2", "--width", "320", "--height", "240", "--output", "out", "many"});
    ASSERT_GT(pid, 0);
    // Once the first picture is written the program is held still, so that
    // the interrupt lands while most of the list is left however fast the
    // machine: at most the two pictures under way may still be finished.
    for (int wait = 0; wait < 20000 && ErrSoFar().find("[1/80]") == std::string::npos; ++wait)
        usleep(1000);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // A stop signal need not have taken effect when kill returns; the pause gives it time before
    // the files are counted.
    usleep(20000);
    const size_t nBefore = ListDir(PathOf("out")).size();
    // Sent while the program is stopped, the interrupt stays pending until SIGCONT, so the program
    // does not get to run on before the interrupt is there.
    kill(pid, SIGINT);
    kill(pid, SIGCONT);
    const RunResult run = Wait(pid);
    // Wait sets signal only for a program killed by one; an ordinary exit, whatever its status,
    // would leave 0 here.
    EXPECT_EQ(run.signal, SIGINT) << run.status << run.err;
    const std::vector<std::string> written = ListDir(PathOf("out"));
    EXPECT_GE(written.size(), 1u);
    // The 2 is the number of jobs: each may finish the one picture it had in hand.
    EXPECT_LE(written.size(), nBefore + 2) << run.err;
    EXPECT_LT(written.size(), 80u);
    // Every file there is whole, and no temporary file is left behind.
    for (const std::string &name : written) {
        SCOPED_TRACE(name);
        EXPECT_NE(name[0], '.');
        ExpectJpegOfSize(PathOf("out/" + name), 320, 240);
    }
    EXPECT_NE(run.err.find("interrupted, "), std::string::npos) << run.err;
    // How many pictures were finished depends on timing, so only the fixed part of the closing
    // line is looked for.
    EXPECT_NE(run.err.find(" converted successfully."), std::string::npos) << run.err;
}

// The only test here that runs with a pseudo-terminal as standard error, where progress is drawn
// as a bar instead of a line for each picture.
TEST_F(CliTest, DrawsABarOnATerminal)
{
    WriteJpeg(PathOf("a.jpg"), 20, 20, 1);
    WriteJpeg(PathOf("b.jpg"), 20, 20, 2);
    WriteFile(PathOf("c.jpg"), "not a picture");
    const RunResult run = Run({"--width", "12", "--height", "12", "a.jpg", "b.jpg", "c.jpg"}, true);
    EXPECT_EQ(run.status, 1);
    // The bar reaches 3/3 although one picture failed: it counts pictures dealt with, not
    // successes.
    EXPECT_NE(run.err.find("] 3/3 (100%)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failed (read: Not a JPEG file: starts with 0x6e 0x6f): c.jpg"), std::string::npos) << run.err;
    // The colon matters: the closing line also has the word "converted", but only a picture's own
    // report follows it with a colon.
    EXPECT_EQ(run.err.find("converted: "), std::string::npos) << run.err;
    // Searched for and not compared with LastLine, as a terminal by default turns "\n" into
    // "\r\n", which would leave a "\r" at the end of the line.
    EXPECT_NE(run.err.find("2 pictures converted successfully."), std::string::npos) << run.err;
}

} // namespace
