// The README's recipes for spreading one list over many machines, run on the
// real tools: GNU parallel over an sshd on 127.0.0.1 (three host names for
// it), a Slurm job array on a one-node cluster with munge, and a Kubernetes
// Indexed Job's pods run as the cluster would start them, one per index.
// Each must write, all shares together, the same files as one run over the
// whole list, and running failed or chosen shares again must run those
// shares alone, each adding to its report.
// A test whose tool is not installed, or cannot start here, is skipped.
#include "CliHarness.h"
#include "Engines.h"
#include "JsonLines.h"
#include "Services.h"

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // name -> bytes

// The fenced block that follows "<!-- recipe: name -->" in the README.
std::string Recipe(const std::string &name)
{
    const std::string readme = ReadFile(std::string(PELORIN_SOURCE_DIR) + "/README.md");
    const size_t marker = readme.find("<!-- recipe: " + name + " -->");
    if (marker == std::string::npos)
        return std::string();
    const size_t open = readme.find("```", marker);
    const size_t start = readme.find('\n', open) + 1;
    const size_t close = readme.find("\n```", start);
    if (open == std::string::npos || close == std::string::npos)
        return std::string();
    return readme.substr(start, close + 1 - start);
}

// The number after key in text, 0 when there is none.
int NumberAfter(const std::string &text, const std::string &key)
{
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

// A report line's picture: its exact bytes.
std::string SourceOf(const JsonObject &line)
{
    return line.Has("source_hex") ? line.At("source_hex").text : line.At("source").text;
}

// A report line's output: its exact bytes.
std::string OutputOf(const JsonObject &line)
{
    if (!line.Has("output_hex"))
        return line.At("output").text;
    const std::string &hex = line.At("output_hex").text;
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

class RecipeTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // A settings file beside the program that changes everything a
        // share writes, as a machine's own settings would: the recipes, and
        // the one run they are held to, must set it aside.
        MakeDir("elsewhere");
        WriteFile(BinDir() + "/pelorin.ini", "[Options]\nWidth=40\nHeight=30\nQuality=30\nAppendText=_thumb\n"
                                             "OutputPath=" + PathOf("elsewhere") + "\n");
        m_photos = MakeDir("photos");
        MakeDir("photos/originals/day one");
        MakeDir("photos/originals/-two");
        MakeDir("home/.parallel");
        WriteFile(PathOf("home/.parallel/will-cite"), "");
        const Names names = {"day one/a b.jpg", "day one/new\nline.jpg", "day one/C.JPG", "day one/q'uote.jpg",
                             "-two/-dash.jpg",  "-two/caf\xc3\xa9.jpg", "-two/raw\xff.jpg", "-two/d.jpg",
                             "-two/e.jpg",      "-two/f.jpg",          "-two/g.jpg",      "h.jpg",
                             "i.jpg",           "j.jpg"};
        for (size_t i = 0; i < names.size(); ++i)
            WriteJpeg(m_photos + "/originals/" + names[i], 50 + 3 * static_cast<int>(i), 40, static_cast<int>(i));
        m_nPictures = names.size();
        m_pServices = std::make_unique<Services>(MakeDir("services"));
    }

    void TearDown() override
    {
        m_pServices.reset();
        CliTest::TearDown();
    }

    // "PATH=... HOME=..." for the shell: pelorin-batch on the PATH, a home
    // of the test's own.
    std::string Environment() const
    {
        const char *path = std::getenv("PATH");
        return "PATH=" + ShellQuoted(BinDir() + ":" + (path ? path : "/usr/bin:/bin")) +
               " HOME=" + ShellQuoted(PathOf("home"));
    }

    // Runs script with bash -eu in the photos folder; env: more variables
    // ("NAME=value ..."). Returns the exit status, the output in *pLog.
    int Shell(const std::string &script, const std::string &env, std::string *pLog)
    {
        WriteFile(PathOf("script.sh"), script);
        const int status = RunShell("cd " + ShellQuoted(m_photos) + " && env " + Environment() + " " + env +
                                        " bash -eu " + ShellQuoted(PathOf("script.sh")),
                                    pLog);
        m_sharesLog += *pLog;
        return status;
    }

    void Prepare()
    {
        const std::string prepare = Recipe("prepare");
        ASSERT_FALSE(prepare.empty());
        std::string log;
        ASSERT_EQ(Shell(prepare, "", &log), 0) << log;
    }

    // The report files in the photos folder.
    Files Reports() const
    {
        Files reports;
        for (const std::string &name : ListDir(m_photos))
            if (name.rfind("report-", 0) == 0)
                reports[name] = ReadFile(m_photos + "/" + name);
        return reports;
    }

    // The shares wrote what one run over the whole list writes; the reports
    // are report-1.jsonl ... report-N.jsonl, each picture is in one of them,
    // converted at least once and converted or skipped by its last run.
    void ExpectSharesMatchOneRun(int nShares)
    {
        const std::string sharesLog = m_sharesLog;
        std::string log;
        if (!FileExists(m_photos + "/full")) {
            ASSERT_EQ(Shell("mkdir full\npelorin-batch --no-settings -0 --files-from all.list --output full\n", "",
                            &log),
                      0)
                << log;
        }
        const Names made = ListDir(m_photos + "/full");
        ASSERT_EQ(made.size(), m_nPictures) << log;
        ASSERT_EQ(ListDir(m_photos + "/small"), made) << sharesLog;
        for (const std::string &name : made)
            EXPECT_EQ(ReadFile(m_photos + "/small/" + name), ReadFile(m_photos + "/full/" + name)) << name;

        std::set<std::string> expectedNames;
        for (int share = 1; share <= nShares; ++share)
            expectedNames.insert("report-" + std::to_string(share) + ".jsonl");
        std::set<std::string> reportNames;
        std::map<std::string, std::string> shareOf, lastStatus;
        std::set<std::string> converted;
        for (const auto &report : Reports()) {
            reportNames.insert(report.first);
            for (const JsonObject &line : ParseJsonLines(report.second)) {
                const std::string source = SourceOf(line);
                const auto known = shareOf.emplace(source, report.first);
                EXPECT_EQ(known.first->second, report.first) << source << " in two reports";
                lastStatus[source] = line.At("status").text;
                if (line.At("status").text == "converted")
                    converted.insert(source);
            }
        }
        EXPECT_EQ(reportNames, expectedNames);
        EXPECT_EQ(shareOf.size(), m_nPictures);
        EXPECT_EQ(converted.size(), m_nPictures);
        for (const auto &last : lastStatus)
            EXPECT_TRUE(last.second == "converted" || last.second == "skipped") << last.first << ": " << last.second;
    }

    // The report `name` is before + the lines of a run again of its share:
    // converted for the pictures in again, skipped for the others.
    void ExpectRunAgain(const std::string &before, const std::string &name, const std::set<std::string> &again)
    {
        const std::string after = ReadFile(m_photos + "/" + name);
        ASSERT_EQ(after.compare(0, before.size(), before), 0) << "the report " << name << " lost its lines:\n" << after;
        const std::vector<JsonObject> added = ParseJsonLines(after.substr(before.size()));
        EXPECT_EQ(added.size(), ParseJsonLines(before).size()) << after;
        for (const JsonObject &line : added)
            EXPECT_EQ(line.At("status").text, again.count(SourceOf(line)) ? "converted" : "skipped") << SourceOf(line);
    }

    // Every report of before but except's is as it was: no other share ran.
    void ExpectOthersUnchanged(const Files &before, const std::string &except) const
    {
        for (const auto &report : before) {
            if (report.first != except) {
                EXPECT_TRUE(ReadFile(m_photos + "/" + report.first) == report.second) << report.first << " ran again";
            }
        }
    }

    std::string m_photos;
    size_t m_nPictures = 0;
    std::string m_sharesLog;  // what every script run so far printed
    std::unique_ptr<Services> m_pServices;
};

bool HaveParallel()
{
    std::string ignored;
    return RunShell("command -v parallel", &ignored) == 0;
}

TEST_F(RecipeTest, GnuParallelOverSsh)
{
    if (!HaveParallel())
        GTEST_SKIP() << "GNU parallel is not installed";
    const std::string recipe = Recipe("parallel");
    const std::vector<std::string> hosts = {"host1", "host2", "host3"};
    ASSERT_NE(recipe.find("--sshlogin host1,host2,host3"), std::string::npos) << recipe;

    // Each host's sessions get the PATH holding pelorin-batch, as its
    // administrator would set it, and the sanitizers' settings of this run.
    std::vector<std::string> sessionEnv = {"PATH=" + BinDir() + ":/usr/local/bin:/usr/bin:/bin"};
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            sessionEnv.push_back(std::string(name) + "=" + value);
    SshLoopback ssh(*m_pServices, MakeDir("ssh"));
    const std::string reason = ssh.Start(hosts, sessionEnv);
    if (!reason.empty())
        GTEST_SKIP() << "no sshd: " << reason;

    Prepare();
    std::string log;
    ASSERT_EQ(Shell(recipe, "PARALLEL_SSH=" + ShellQuoted(ssh.ClientCommand()), &log), 0)
        << log << m_pServices->Logs();
    ExpectSharesMatchOneRun(NumberAfter(recipe, "N="));
    // The shares went over ssh, to every host.
    const std::string joblog = ReadFile(m_photos + "/shrink.joblog");
    for (const std::string &host : hosts)
        EXPECT_NE(joblog.find("\t" + host + "\t"), std::string::npos) << joblog;
}

TEST_F(RecipeTest, GnuParallelRunsFailedSharesAgain)
{
    if (!HaveParallel())
        GTEST_SKIP() << "GNU parallel is not installed";
    std::string recipe = Recipe("parallel");
    const size_t hosts = recipe.find("host1,host2,host3");
    ASSERT_NE(hosts, std::string::npos) << recipe;
    recipe.replace(hosts, 17, ":");  // this machine
    const std::string broken = m_photos + "/originals/broken.jpg";
    WriteFile(broken, "not a picture");
    ++m_nPictures;
    Prepare();

    std::string log;
    EXPECT_EQ(Shell(recipe, "", &log), 1) << log;  // one share failed
    const Files before = Reports();
    std::string failedShare;
    for (const auto &report : before)
        for (const JsonObject &line : ParseJsonLines(report.second))
            if (line.At("status").text == "failed")
                failedShare = report.first;
    ASSERT_FALSE(failedShare.empty()) << log;

    // Mended, the same command runs that share alone again.
    WriteJpeg(broken, 60, 45, 99);
    ASSERT_EQ(Shell(recipe, "", &log), 0) << log;
    ExpectOthersUnchanged(before, failedShare);
    ExpectRunAgain(before.at(failedShare), failedShare, {"originals/broken.jpg"});
    ExpectSharesMatchOneRun(NumberAfter(recipe, "N="));
}

TEST_F(RecipeTest, SlurmJobArray)
{
    const std::string script = Recipe("slurm");
    const int nTasks = NumberAfter(script, "#SBATCH --array=1-");
    const int cpusPerTask = NumberAfter(script, "#SBATCH --cpus-per-task=");
    ASSERT_GT(nTasks, 1) << script;
    ASSERT_GT(cpusPerTask, 0) << script;
    // CPUs for every task at once: the array ends in one round.
    SlurmNode slurm(*m_pServices);
    const std::string reason = slurm.Start(nTasks * cpusPerTask);
    if (!reason.empty())
        GTEST_SKIP() << "no Slurm: " << reason;

    Prepare();
    WriteFile(m_photos + "/shrink.sh", script);
    std::string log;
    ASSERT_EQ(slurm.Run(m_photos, "shrink.sh", Environment(), &log), 0) << log << m_pServices->Logs();
    m_sharesLog += log;
    ExpectSharesMatchOneRun(nTasks);

    // One index submitted again runs the same share: the picture whose
    // output is gone is converted again, the share's others are skipped.
    const Files before = Reports();
    const std::string share = "report-5.jsonl";
    const std::vector<JsonObject> lines = ParseJsonLines(before.at(share));
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(unlink((m_photos + "/" + OutputOf(lines[0])).c_str()), 0) << OutputOf(lines[0]);
    ASSERT_EQ(slurm.Run(m_photos, "--array=5 shrink.sh", Environment(), &log), 0) << log;
    ExpectOthersUnchanged(before, share);
    ExpectRunAgain(before.at(share), share, {SourceOf(lines[0])});
    ExpectSharesMatchOneRun(nTasks);
}

TEST_F(RecipeTest, KubernetesIndexedJob)
{
    std::string ignored;
    if (RunShell("python3 -c 'import yaml'", &ignored) != 0)
        GTEST_SKIP() << "reading the Job takes python3 with its yaml module (package python3-yaml)";
    WriteFile(PathOf("shrink.yaml"), Recipe("kubernetes"));
    const std::string job = "python3 " + ShellQuoted(std::string(PELORIN_SOURCE_DIR) + "/tests/cli/indexed_job.py") +
                            " " + ShellQuoted(PathOf("shrink.yaml"));
    std::string answer;
    ASSERT_EQ(RunShell(job + " completions", &answer), 0) << answer;
    const int nCompletions = std::atoi(answer.c_str());
    ASSERT_GT(nCompletions, 1) << answer;

    Prepare();
    std::string log;
    for (int index = 0; index < nCompletions; ++index) {
        std::string pod;
        ASSERT_EQ(RunShell(job + " script " + std::to_string(index), &pod), 0) << pod;
        ASSERT_EQ(Shell(pod, "", &log), 0) << index << "\n" << pod << log;
    }
    ExpectSharesMatchOneRun(nCompletions);

    // A photo that cannot be converted fails its pod with a status the
    // failure policy does not retry; a pod killed (for its memory, say) is.
    WriteFile(m_photos + "/originals/broken.jpg", "not a picture");
    WriteFile(m_photos + "/all.list", std::string("originals/broken.jpg") + '\0');
    std::string pod;
    ASSERT_EQ(RunShell(job + " script 0", &pod), 0) << pod;
    const int status = Shell(pod, "", &log);
    ASSERT_EQ(status, 1) << log;
    ASSERT_EQ(RunShell(job + " action " + std::to_string(status), &answer), 0) << answer;
    EXPECT_TRUE(answer == "FailIndex\n" || answer == "FailJob\n") << answer;
    ASSERT_EQ(RunShell(job + " action 137", &answer), 0) << answer;
    EXPECT_EQ(answer, "Count\n");
}

} // namespace
