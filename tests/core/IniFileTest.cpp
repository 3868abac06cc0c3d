// The ini layer: lookups and updates on buffers, then the file functions.
#include "IniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>

using namespace std::string_literals;

using namespace support;

namespace {

// The text and value are std::string because some rows hold a NUL, at which a C string would end.
// The value counts only in rows where the key is found.
struct FindCase {
    const char *pszWhat;
    std::string text;
    const char *pszSection;
    const char *pszKey;
    bool bFound;
    std::string value;
};

TEST(IniBuffer, FindsKeysAsWindowsDoes)
{
    // Some rows settle less obvious rules. A lookup goes on into a later section of the same name,
    // yet the first of two equal keys wins. Only a matching pair of quotes is taken off, and
    // blanks inside it survive. Names are compared over their full length, so a section called O,
    // NUL, x is not O. The s suffix keeps the bytes behind a NUL in the literals.
    const FindCase cases[] = {
        {"plain", "[Options]\nWidth=800\n", "Options", "Width", true, "800"},
        {"any case, blanks", "[ OPTIONS ]\n  width = 800 \n", "options", "WIDTH", true, "800"},
        {"CRLF", "[Options]\r\nWidth=800\r\n", "Options", "Width", true, "800"},
        {"CR only", "[Options]\rWidth=800\r", "Options", "Width", true, "800"},
        {"no final line end", "[O]\nK=1", "O", "K", true, "1"},
        {"header without bracket", "[O\nK=1\n", "O", "K", true, "1"},
        {"before any section", "K=1\n[O]\n", "O", "K", false, ""},
        {"other section", "[P]\nK=1\n[O]\nA=2\n", "O", "K", false, ""},
        {"comment", "[O]\n;K=1\n", "O", "K", false, ""},
        {"first of two", "[O]\nK=1\nK=2\n", "O", "K", true, "1"},
        {"second section of a name", "[O]\nA=1\n[P]\n[O]\nK=2\n", "O", "K", true, "2"},
        {"empty value", "[O]\nK=\n", "O", "K", true, ""},
        {"equals in value", "[O]\nK=a=b\n", "O", "K", true, "a=b"},
        {"double quotes off", "[O]\nK=\"  a \"\n", "O", "K", true, "  a "},
        {"single quotes off", "[O]\nK='x'\n", "O", "K", true, "x"},
        {"unmatched quotes kept", "[O]\nK=\"x'\n", "O", "K", true, "\"x'"},
        {"NUL inside", "[O]\nK=a\0b\n"s, "O", "K", true, "a\0b"s},
        {"NUL in a name", "[O\0x]\nK=1\n"s, "O", "K", false, ""},
    };
    for (const FindCase &c : cases) {
        // A failed lookup must leave the caller's string as it was, so it starts with a text that
        // no row expects.
        std::string value = "untouched";
        EXPECT_EQ(IniFindValue(c.text, c.pszSection, c.pszKey, &value), c.bFound) << c.pszWhat;
        if (c.bFound)
            EXPECT_EQ(value, c.value) << c.pszWhat;
        else
            EXPECT_EQ(value, "untouched") << c.pszWhat;
    }
}

TEST(IniBuffer, ReadsIntegersAsLeadingDigits)
{
    // The default of 42 is used for an empty text only. Text without leading digits gives 0,
    // digits are read up to the first other character, so 0x10 is 0 and 1e3 is 1, and numbers out
    // of range stop at the nearest int32_t limit.
    const struct {
        const char *pszText;
        int32_t nExpected;
    } cases[] = {
        {"800", 800},         {"  -12 ", -12},      {"+7", 7},
        {"12abc", 12},        {"abc", 0},           {"-", 0},
        {"0x10", 0},          {"1e3", 1},           {"", 42},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"99999999999999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IniParseInt(c.pszText, 42), c.nExpected) << '"' << c.pszText << '"';
}

// A null value deletes the key, and a null key together with it deletes the whole section.
struct SetCase {
    const char *pszWhat;
    std::string text;
    const char *pszSection;
    const char *pszKey;
    const char *pszValue;
    std::string expected;
};

TEST(IniBuffer, UpdatesOneKeyAndKeepsEveryOtherLine)
{
    // A new key goes directly behind the section's last key, before any blank line, and a missing
    // final line end is supplied first so that two lines do not run together. Added lines use the
    // file's own line ends. A replaced line takes the caller's spelling of the key, while the
    // header keeps its own: [options] stays and WIDTH becomes Width. Values with a leading blank
    // or quotes of their own get an outer pair, which reading takes off again.
    const SetCase cases[] = {
        {"empty file", "", "O", "K", "v", "[O]\nK=v\n"},
        {"replace, comments kept", "; c\n[O]\nA=1\n; tail\n[P]\nB=2\n", "O", "A", "5",
         "; c\n[O]\nA=5\n; tail\n[P]\nB=2\n"},
        {"new key after the last key", "[O]\nA=1\n\n[P]\n", "O", "K", "v",
         "[O]\nA=1\nK=v\n\n[P]\n"},
        {"new key, no final line end", "[O]\nA=1", "O", "K", "v", "[O]\nA=1\nK=v\n"},
        {"new key in an empty section", "[O]\n[P]\nB=2\n", "O", "K", "v",
         "[O]\nK=v\n[P]\nB=2\n"},
        {"new section, no final line end", "[P]\nB=2", "O", "K", "v", "[P]\nB=2\n[O]\nK=v\n"},
        {"CRLF kept and used", "[P]\r\nA=1\r\n", "O", "K", "v", "[P]\r\nA=1\r\n[O]\r\nK=v\r\n"},
        {"CRLF line replaced", "[O]\r\nA=1\r\nX=2\r\n", "O", "A", "3", "[O]\r\nA=3\r\nX=2\r\n"},
        {"any case", "[options]\nWIDTH=1\n", "Options", "Width", "2", "[options]\nWidth=2\n"},
        {"first of two replaced", "[O]\nK=1\nK=2\n", "O", "K", "3", "[O]\nK=3\nK=2\n"},
        {"unknown keys kept", "[O]\nMine=x\nK=1\n", "O", "K", "2", "[O]\nMine=x\nK=2\n"},
        {"delete key", "[O]\nA=1\nB=2\n", "O", "A", nullptr, "[O]\nB=2\n"},
        {"delete section", "[O]\nA=1\n[P]\nB=2\n", "O", nullptr, nullptr, "[P]\nB=2\n"},
        {"delete from nothing", "[P]\nB=2\n", "O", "A", nullptr, "[P]\nB=2\n"},
        {"blanks quoted", "", "O", "K", " a", "[O]\nK=\" a\"\n"},
        {"quoted value quoted", "", "O", "K", "'x'", "[O]\nK=\"'x'\"\n"},
        {"junk bytes kept", "\xff\x00junk\n[O]\nA=1\n"s, "O", "A", "2",
         "\xff\x00junk\n[O]\nA=2\n"s},
    };
    for (const SetCase &c : cases) {
        std::string out = "untouched";
        // Deleting a key that is not there also counts as success and returns the text unchanged.
        ASSERT_TRUE(IniSetValue(c.text, c.pszSection, c.pszKey, c.pszValue, &out)) << c.pszWhat;
        EXPECT_EQ(out, c.expected) << c.pszWhat;
    }
}

TEST(IniBuffer, RefusesWhatALineCannotHold)
{
    // Each of these would read back as something else: a ] ends the header early, a line end
    // splits the line, an = ends the key, a leading ; makes a comment, a leading [ makes a header,
    // and blanks before a name are dropped when reading. Values are freer and are refused only for
    // line ends.
    const struct {
        const char *pszSection;
        const char *pszKey;
        const char *pszValue;
    } cases[] = {
        {nullptr, "K", "v"}, {"", "K", "v"},     {"a]b", "K", "v"}, {"a\nb", "K", "v"},
        {" O", "K", "v"},    {"O", "", "v"},     {"O", "a=b", "v"}, {"O", ";a", "v"},
        {"O", "[a", "v"},    {"O", "a\nb", "v"}, {"O", " K", "v"}, {"O", "K", "a\nb"},
        {"O", "K", "a\rb"},
    };
    for (const auto &c : cases) {
        std::string out = "untouched";
        // The section is null in one row, and streaming a null char pointer is undefined, so the
        // message needs a substitute.
        EXPECT_FALSE(IniSetValue("[O]\nK=1\n", c.pszSection, c.pszKey, c.pszValue, &out))
            << (c.pszSection ? c.pszSection : "(null)") << " / " << c.pszKey;
        EXPECT_EQ(out, "untouched");
    }
}

TEST(IniBuffer, EveryStorableValueReadsBackExactly)
{
    // These are the values that a plain line would change. Stored bare, '' would come back empty
    // and a leading blank would be lost, so the writer has to see when quotes are needed.
    const char *const values[] = {" lead", "trail ", "\"q\"", "'s'", "", "=", "a;b", "[x]",
                                  "\"", "''", "\t", "caf\xc3\xa9", "/dir with spaces/"};
    for (const char *pszValue : values) {
        std::string text;
        ASSERT_TRUE(IniSetValue("[O]\nK=old\n", "O", "K", pszValue, &text));
        std::string value;
        ASSERT_TRUE(IniFindValue(text, "O", "K", &value)) << text;
        EXPECT_EQ(value, pszValue) << text;
    }
}

TEST(IniBuffer, ASetValueReadsBackAndLeavesOtherKeysAloneInAnyText)
{
    // Texts built from the characters that matter to the format.
    const char pieces[] = {'[', ']', '=', ';', ' ', '\r', '\n', '"', 'O', 'K', 'o', 'k', 'A', '\0'};
    // The fixed seed gives the same 3000 texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int nRound = 0; nRound < 3000; ++nRound) {
        std::string text;
        const size_t nLength = random() % 40;
        // The pieces are an array of single characters and no string literal, so sizeof counts
        // exactly 14 and the NUL at the end is drawn like the others.
        for (size_t i = 0; i < nLength; ++i)
            text += pieces[random() % sizeof pieces];
        std::string other;
        // The neighbouring key is looked up before the change. When it is absent, both strings
        // stay empty, so the comparison after the update holds in that case too.
        const bool bHadOther = IniFindValue(text, "O", "A", &other);

        std::string updated;
        ASSERT_TRUE(IniSetValue(text, "O", "K", "v w", &updated));
        std::string value;
        // The lookup uses lower case on purpose: whichever spelling the text held, the value just
        // set has to be the first match.
        ASSERT_TRUE(IniFindValue(updated, "o", "k", &value)) << '"' << text << '"';
        EXPECT_EQ(value, "v w") << '"' << text << '"';
        std::string otherAfter;
        EXPECT_EQ(IniFindValue(updated, "O", "A", &otherAfter), bHadOther) << '"' << text << '"';
        EXPECT_EQ(otherAfter, other) << '"' << text << '"';

        std::string removed;
        ASSERT_TRUE(IniSetValue(updated, "O", "K", nullptr, &removed));
        // No K may be left in any O section. If the text held a second K line behind the one just
        // set, removing only the first would let this lookup find the other. The null pointer asks
        // only whether the key exists.
        EXPECT_FALSE(IniFindValue(removed, "O", "K", nullptr)) << '"' << text << '"';
    }
}

// ---- files -------------------------------------------------------------------

TEST(IniFile, ReadsWithDefaultsAndCutsToTheBuffer)
{
    TempDir dir;
    const std::string path = dir.File("t.ini");
    WriteFile(path, "[O]\nText=abcdef\nEmpty=\nWord=x\nMinus=-5\n");

    char buffer[8];
    // A buffer of 4 holds three characters and the terminator, and the result counts the
    // characters without it.
    EXPECT_EQ(GetPrivateProfileStringA("O", "Text", "d", buffer, 4, path.c_str()), 3u);
    EXPECT_STREQ(buffer, "abc");
    // A key that exists with an empty value gives the empty text, not the default. The integer
    // read below treats the same key differently and returns its default of 7.
    EXPECT_EQ(GetPrivateProfileStringA("O", "Empty", "d", buffer, sizeof buffer, path.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetPrivateProfileStringA("O", "None", "dflt", buffer, sizeof buffer, path.c_str()), 4u);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(GetPrivateProfileStringA("O", "None", nullptr, buffer, sizeof buffer, path.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    // With a size of 0 there is no room even for the terminator, so the buffer must not be touched
    // at all.
    std::strcpy(buffer, "keep");
    EXPECT_EQ(GetPrivateProfileStringA("O", "Text", "d", buffer, 0, path.c_str()), 0u);
    EXPECT_STREQ(buffer, "keep");

    EXPECT_EQ(GetPrivateProfileIntA("O", "None", 7, path.c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("O", "Empty", 7, path.c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("O", "Word", 7, path.c_str()), 0u);
    // The function returns an unsigned number, so a negative setting has to be cast back to be
    // seen as -5.
    EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileIntA("O", "Minus", 7, path.c_str())), -5);
    EXPECT_EQ(GetPrivateProfileIntA("O", "Text", 7, dir.File("missing.ini").c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("O", "Text", 7, dir.Path().c_str()), 7u);  // a directory
}

TEST(IniFile, WriteReplacesTheFileWholeAndKeepsItsMode)
{
    TempDir dir;
    const std::string path = dir.File("t.ini");
    const std::string original = "; my notes\n[O]\nA=1\nUnknown=keep me\n\n[Other]\nZ=9\n";
    WriteFile(path, original);
    // The write puts a new file in place of the old one, and a new file starts with a mode of its
    // own. 0640 shows that the old mode is carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    ASSERT_TRUE(WritePrivateProfileStringA("O", "A", "2", path.c_str()));
    EXPECT_EQ(ReadFile(path), "; my notes\n[O]\nA=2\nUnknown=keep me\n\n[Other]\nZ=9\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Joined(ListDir(dir.Path())), "t.ini");  // no temporary file left

    // A missing file is created.
    ASSERT_TRUE(WritePrivateProfileStringA("N", "K", "v", dir.File("new.ini").c_str()));
    EXPECT_EQ(ReadFile(dir.File("new.ini")), "[N]\nK=v\n");
}

TEST(IniFile, WriteThroughASymbolicLinkUpdatesItsTarget)
{
    TempDir dir;
    WriteFile(dir.File("real.ini"), "[O]\nA=1\n");
    // The target is relative, so it is resolved from the link's own directory and not from the
    // current one.
    ASSERT_EQ(symlink("real.ini", dir.File("link.ini").c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("O", "A", "2", dir.File("link.ini").c_str()));
    EXPECT_EQ(ReadFile(dir.File("real.ini")), "[O]\nA=2\n");
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. A rename onto the link's path
    // would leave an ordinary file here and the old value in real.ini.
    ASSERT_EQ(lstat(dir.File("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(IniFile, AFailedWriteLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.File("t.ini");
    const std::string original = "[O]\nA=1\n";
    WriteFile(path, original);

    // Refused names and values never touch the file.
    EXPECT_FALSE(WritePrivateProfileStringA("O", "A", "two\nlines", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "A", "2", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("O", "A", "2", nullptr));
    // A directory where the file should be, a directory that does not exist.
    EXPECT_FALSE(WritePrivateProfileStringA("O", "A", "2", dir.Path().c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("O", "A", "2", dir.File("no/such.ini").c_str()));

    // A full disk: the file-size limit makes the temporary file's write fail.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the code under test can handle.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The new text has 4 + 2 + 200 + 1 = 207 bytes, well over 64. Only the soft limit is lowered,
    // because an ordinary process could not raise the hard one again.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool bWritten = WritePrivateProfileStringA("O", "A", std::string(200, 'x').c_str(),
                                                     path.c_str());
    // The limit and the signal apply to the whole process, including any file the test output goes
    // to, so both are restored before the result is checked.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(bWritten);

    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(Joined(ListDir(dir.Path())), "t.ini");
}

// Runs fn as an ordinary user (in a child process when the tests run as
// root, which may write anything); returns fn's result.
template <typename Fn>
bool AsOrdinaryUser(Fn fn)
{
    // An ordinary user already meets the permission checks, so no child process is needed.
    if (geteuid() != 0)
        return fn();
    // The child works on a copy of the memory, so only its exit status and its changes to files
    // reach the parent.
    const pid_t pid = fork();
    if (pid == 0) {
        const uid_t nobody = 65534;
        // The group has to change first: once the user id is given up, the process no longer has
        // the right to change its group.
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
        // which would otherwise run or print twice.
        _exit(fn() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only status 1 means that fn returned true. A 0, the 2 for a failed change of user, or death
    // by a signal all come back as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(IniFile, AReadOnlyFileOrDirectoryIsNotWritten)
{
    // A read-only file in a directory the user may write: a rename could
    // replace it, but the owner's choice is kept.
    TempDir dir;
    // The child runs under another user id, so the directory is opened to everyone. That leaves
    // the file's own mode as the only thing in the way of the write.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string path = dir.File("t.ini");
    WriteFile(path, "[O]\nA=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(AsOrdinaryUser([&] { return WritePrivateProfileStringA("O", "A", "2", path.c_str()); }));
    EXPECT_EQ(ReadFile(path), "[O]\nA=1\n");

    // A file anyone may write, in a directory no one but root may: no
    // temporary file can be made beside it, so it stays as it was.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    EXPECT_FALSE(AsOrdinaryUser([&] { return WritePrivateProfileStringA("O", "A", "2", path.c_str()); }));
    EXPECT_EQ(ReadFile(path), "[O]\nA=1\n");
    // Reading still works for the same user, so the refusal above concerns writing and not
    // reaching the file.
    EXPECT_TRUE(AsOrdinaryUser([&] { return GetPrivateProfileIntA("O", "A", 0, path.c_str()) == 1; }));
    EXPECT_EQ(Joined(ListDir(dir.Path())), "t.ini");
}

TEST(IniFile, GarbageHugeLinesAndOversizedFilesDoNoHarm)
{
    TempDir dir;
    std::mt19937 random(1234);
    std::string garbage(1 << 16, '\0');
    for (char &c : garbage)
        c = static_cast<char>(random());
    const std::string cases[] = {
        garbage,
        std::string(1 << 22, 'k'),                      // one 4 MiB line
        "[O]\nA=" + std::string(1 << 20, '7') + "\n",   // a 1 MiB number
        std::string(1000, '\0') + "\r\r\n\n[O]\0\n",
    };
    for (const std::string &content : cases) {
        const std::string path = dir.File("g.ini");
        WriteFile(path, content);
        char buffer[32];
        EXPECT_EQ(GetPrivateProfileIntA("Options", "Width", 640, path.c_str()), 640u);
        // What comes back is not checked, as it depends on the content. The call only has to cope
        // with it, for instance by cutting a number of a million digits to 31 characters.
        GetPrivateProfileStringA("O", "A", "", buffer, sizeof buffer, path.c_str());
        ASSERT_TRUE(WritePrivateProfileStringA("Options", "Width", "800", path.c_str()));
        EXPECT_EQ(GetPrivateProfileIntA("Options", "Width", 640, path.c_str()), 800u);
        // Everything the file held is still there, in front of the new section.
        EXPECT_EQ(ReadFile(path).compare(0, content.size(), content), 0);
    }

    // Beyond the size any settings file has: read as absent, never replaced.
    const std::string big = dir.File("big.ini");
    WriteFile(big, "[Options]\nWidth=1\n");
    // truncate extends the file with zero bytes to one byte over the limit. The Width=1 at its
    // start would be found if the size were not checked, so getting 640 shows that the file was
    // not used.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kIniMaxFileSize) + 1), 0);
    EXPECT_EQ(GetPrivateProfileIntA("Options", "Width", 640, big.c_str()), 640u);
    // A file read as absent could easily be written anew with just this one key, losing everything
    // in it, so the write has to fail instead. The size below shows that the file is still there
    // in full.
    EXPECT_FALSE(WritePrivateProfileStringA("Options", "Width", "2", big.c_str()));
    struct stat st;
    ASSERT_EQ(stat(big.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), kIniMaxFileSize + 1);
}

} // namespace
