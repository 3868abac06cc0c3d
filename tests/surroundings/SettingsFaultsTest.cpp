// The settings file in the faults around it: a directory or file that cannot
// be written keeps the settings it held, byte for byte, with no temporary
// file left beside it; a file replaced by garbage reads as the defaults
// without harm, and the next save makes it whole again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppSettings.h"
#include "Surroundings.h"
#include "TestSupport.h"

namespace surroundings {
namespace {

const char kSaved[] =
    "; kept by hand\n"
    "[Options]\n"
    "Width=800\n"
    "Height=600\n"
    "Quality=75\n"
    "OutputPath=/web\n"
    "AppendText=_web\n"
    "[Recent]\n"
    "Count=1\n"
    "File1=/pics/a.jpg\n";

faults::Bytes Text(const char *text) { return faults::Bytes(text, text + std::strlen(text)); }

AppSettingsRecord Changed() {
    AppSettingsRecord s;
    ResetSettings(&s);
    s.Width = 1024;
    s.Height = 768;
    std::snprintf(s.AppendText, sizeof s.AppendText, "%s", "_new");
    return s;
}

struct LockCase {
    const char *name;
    bool lockDirectory;  // else the file alone
};

TEST(SettingsFaults, SaveThatCannotWriteKeepsTheFileAsItWas) {
    const LockCase cases[] = {{"read-only directory", true}, {"read-only file", false}};
    for (const LockCase &c : cases) {
        support::TempDir dir;
        const std::string ini = dir.File("pelorin.ini");
        ASSERT_TRUE(support::WriteBytes(ini, Text(kSaved)));
        const std::string locked = c.lockDirectory ? dir.Path() : ini;
        ASSERT_EQ(chmod(locked.c_str(), c.lockDirectory ? 0555 : 0444), 0);
        const AppSettingsRecord changed = Changed();
        // As any user, root included (see DropOverrides).
        const int status = InChild([&] {
            DropOverrides();
            if (c.lockDirectory && CanCreateIn(dir.Path())) return 10;
            return SaveSettingsTo(&changed, ini.c_str()) ? 11 : 0;
        });
        chmod(locked.c_str(), c.lockDirectory ? 0700 : 0644);
        EXPECT_EQ(status, 0) << c.name << " (10: cannot make it read-only here, 11: reported as saved)";
        EXPECT_EQ(support::ReadBytes(ini), Text(kSaved)) << c.name;
        EXPECT_EQ(support::ListDir(dir.Path()), std::vector<std::string>{"pelorin.ini"}) << c.name;
        AppSettingsRecord read;
        LoadSettingsFrom(&read, ini.c_str());
        EXPECT_EQ(read.Width, 800) << c.name;
        EXPECT_STREQ(read.AppendText, "_web") << c.name;
    }
}

// A write that fails once part of the new file is out (here the file size
// limit, as a disk filling up) leaves the old file, not a mix of old and new
// keys, and no temporary file.
TEST(SettingsFaults, ASaveCutShortKeepsEveryOldValue) {
    support::TempDir dir;
    const std::string ini = dir.File("pelorin.ini");
    ASSERT_TRUE(support::WriteBytes(ini, Text(kSaved)));
    AppSettingsRecord changed = Changed();
    changed.RecentCount = 3;
    for (int i = 0; i < 3; ++i) std::snprintf(changed.RecentFiles[i], sizeof changed.RecentFiles[i], "/pics/%0200d.jpg", i);
    // Room for the first few keys alone.
    const rlim_t limit = sizeof kSaved + 40;
    const int status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 10;
        return SaveSettingsTo(&changed, ini.c_str()) ? 11 : 0;
    });
    EXPECT_EQ(status, 0) << "10: no limit, 11: reported as saved";
    EXPECT_EQ(support::ReadBytes(ini), Text(kSaved));
    EXPECT_EQ(support::ListDir(dir.Path()), std::vector<std::string>{"pelorin.ini"});
    // Without the limit the same save goes through whole.
    EXPECT_TRUE(SaveSettingsTo(&changed, ini.c_str()));
    AppSettingsRecord read;
    LoadSettingsFrom(&read, ini.c_str());
    EXPECT_EQ(read.Width, 1024);
    EXPECT_EQ(read.RecentCount, 3);
    EXPECT_STREQ(read.RecentFiles[2], changed.RecentFiles[2]);
}

// A FIFO or a directory under the settings file's name: the load gives the
// defaults without waiting for a writer, the save fails, and the node stays.
TEST(SettingsFaults, ANodeThatIsNoFileIsNeitherReadNorReplaced) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "directory");
        support::TempDir dir;
        const std::string ini = dir.File("pelorin.ini");
        ASSERT_EQ(fifo ? mkfifo(ini.c_str(), 0644) : mkdir(ini.c_str(), 0755), 0);
        const AppSettingsRecord changed = Changed();
        const int status = InChild([&] {
            alarm(20);
            AppSettingsRecord read;
            LoadSettingsFrom(&read, ini.c_str());
            if (read.Width != 640) return 10;
            return SaveSettingsTo(&changed, ini.c_str()) ? 11 : 0;
        });
        EXPECT_EQ(status, 0) << "10: not the defaults, 11: reported as saved, 142: hung";
        struct stat st;
        ASSERT_EQ(lstat(ini.c_str(), &st), 0);
        EXPECT_EQ(fifo, S_ISFIFO(st.st_mode));
        EXPECT_EQ(support::ListDir(dir.Path()), std::vector<std::string>{"pelorin.ini"});
    }
}

// Garbage of several kinds where the settings were: binary noise with NUL
// bytes, one endless line, a truncated file, text of another program.
TEST(SettingsFaults, GarbageReadsAsDefaultsAndTheNextSaveMendsIt) {
    faults::Bytes noise(4096);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    faults::Bytes endless(1 << 20, 'x');
    faults::Bytes truncated = Text(kSaved);
    truncated.resize(33);  // "...[Options]\nWidth=80": the cut falls inside a value
    const struct {
        const char *name;
        faults::Bytes bytes;
        int32_t width;  // what the load must give
    } cases[] = {
        {"noise", noise, 640},
        {"one endless line", endless, 640},
        {"truncated", truncated, 80},
        {"another program's file", Text("{\"Width\": 800, \"Options\": [1, 2]}\n<xml/>\n"), 640},
        {"empty", {}, 640},
    };
    for (const auto &c : cases) {
        support::TempDir dir;
        const std::string ini = dir.File("pelorin.ini");
        ASSERT_TRUE(support::WriteBytes(ini, c.bytes));
        AppSettingsRecord read;
        LoadSettingsFrom(&read, ini.c_str());
        EXPECT_EQ(read.Width, c.width) << c.name;
        EXPECT_EQ(read.Height, 480) << c.name;
        EXPECT_EQ(read.Quality, 80) << c.name;
        EXPECT_STREQ(read.AppendText, "_small") << c.name;

        const AppSettingsRecord changed = Changed();
        EXPECT_TRUE(SaveSettingsTo(&changed, ini.c_str())) << c.name;
        AppSettingsRecord again;
        LoadSettingsFrom(&again, ini.c_str());
        EXPECT_EQ(again.Width, 1024) << c.name;
        EXPECT_EQ(again.Height, 768) << c.name;
        EXPECT_STREQ(again.AppendText, "_new") << c.name;
        EXPECT_EQ(support::ListDir(dir.Path()), std::vector<std::string>{"pelorin.ini"}) << c.name;
    }
}

}  // namespace
}  // namespace surroundings
