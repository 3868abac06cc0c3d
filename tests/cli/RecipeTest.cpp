// The README's recipes for spreading one list over many machines, run here:
// GNU parallel with several "hosts" reached through a stand-in for ssh that
// runs the command on this machine, a Slurm job array's script and a
// Kubernetes Indexed Job's command run once per index. Each must write, all
// shares together, the same files as one run over the whole list.
#include "CliHarness.h"
#include "JsonLines.h"

#include <cstdlib>
#include <set>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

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

// The lines that follow the line holding "- >-", deeper indented, joined by
// spaces: a YAML folded text.
std::string FoldedText(const std::string &yaml)
{
    const size_t marker = yaml.find("- >-\n");
    if (marker == std::string::npos)
        return std::string();
    const size_t lineStart = yaml.rfind('\n', marker) + 1;
    const size_t indent = marker - lineStart;
    std::string text;
    for (size_t pos = marker + 5; pos < yaml.size();) {
        const size_t end = yaml.find('\n', pos);
        const std::string line = yaml.substr(pos, end - pos);
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || first <= indent)
            break;
        text += (text.empty() ? "" : " ") + line.substr(first);
        pos = end + 1;
    }
    return text;
}

// The number after key in text, 0 when there is none.
int NumberAfter(const std::string &text, const std::string &key)
{
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

class RecipeTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // Small new pictures keep the runs short; the recipes take their
        // size from the settings file.
        WriteFile(BinDir() + "/pelorin.ini", "[Options]\nWidth=40\nHeight=30\n");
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
        // ssh as the recipe's hosts would run the command: through the login
        // shell, with SHELL set as sshd sets it. parallel's worker on the far
        // side starts the job with $SHELL and silently runs nothing without
        // it, and a test's own environment need not have it.
        WriteFile(PathOf("ssh"), "#!/bin/bash\n"
                                  "while [[ $# -gt 0 && $1 == -* ]]; do shift; done\n"
                                  "shift\n"
                                  "[[ ${1-} == -- ]] && shift\n"
                                  "export SHELL=/bin/bash\n"
                                  "exec bash -c \"$*\"\n");
        chmod(PathOf("ssh").c_str(), 0755);
    }

    // Runs script with bash in the photos folder, pelorin-batch on the PATH;
    // env: more variables. Returns the exit status, the output in *pLog.
    int Shell(const std::string &script, const std::string &env, std::string *pLog)
    {
        WriteFile(PathOf("script.sh"), script);
        const std::string command = "cd '" + m_photos + "' && env PATH='" + BinDir() + "':\"$PATH\" HOME='" +
                                    PathOf("home") + "' PARALLEL_SSH='" + PathOf("ssh") + "' " + env +
                                    " bash -eu '" + PathOf("script.sh") + "' > '" + PathOf("log") + "' 2>&1";
        const int status = std::system(command.c_str());
        *pLog = ReadFile(PathOf("log"));
        m_sharesLog += *pLog;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Prepare()
    {
        const std::string prepare = Recipe("prepare");
        ASSERT_FALSE(prepare.empty());
        std::string log;
        ASSERT_EQ(Shell(prepare, "", &log), 0) << log;
    }

    // The shares wrote what one run over the whole list writes, and their
    // reports name each picture once.
    void ExpectSharesMatchOneRun()
    {
        const std::string sharesLog = m_sharesLog;
        std::string log;
        ASSERT_EQ(Shell("mkdir full\npelorin-batch -0 --files-from all.list --output full\n", "", &log), 0) << log;
        const Names made = ListDir(m_photos + "/full");
        ASSERT_EQ(made.size(), m_nPictures) << log;
        ASSERT_EQ(ListDir(m_photos + "/small"), made) << sharesLog;
        for (const std::string &name : made)
            EXPECT_EQ(ReadFile(m_photos + "/small/" + name), ReadFile(m_photos + "/full/" + name)) << name;

        std::multiset<std::string> sources;
        for (const std::string &name : ListDir(m_photos)) {
            if (name.rfind("report-", 0) != 0)
                continue;
            for (const JsonObject &line : ParseJsonLines(ReadFile(m_photos + "/" + name))) {
                EXPECT_EQ(line.At("status").text, "converted");
                sources.insert(line.Has("source_hex") ? line.At("source_hex").text : line.At("source").text);
            }
        }
        EXPECT_EQ(sources.size(), m_nPictures);
        EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), m_nPictures);
    }

    std::string m_photos;
    size_t m_nPictures = 0;
    std::string m_sharesLog;  // what every script run so far printed
};

TEST_F(RecipeTest, GnuParallelOverSeveralHosts)
{
    if (std::system("command -v parallel > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    const std::string recipe = Recipe("parallel");
    ASSERT_NE(recipe.find("--sshlogin host1,host2,host3"), std::string::npos) << recipe;
    Prepare();
    std::string log;
    ASSERT_EQ(Shell(recipe, "", &log), 0) << log;
    ExpectSharesMatchOneRun();

    // Again with this machine as the one host, parallel's ":".
    std::string local = recipe;
    local.replace(local.find("host1,host2,host3"), 17, ":");
    ASSERT_EQ(Shell("rm -r small full report-*\nmkdir small\n" + local, "", &log), 0) << log;
    ExpectSharesMatchOneRun();
}

TEST_F(RecipeTest, SlurmJobArray)
{
    const std::string script = Recipe("slurm");
    const int nTasks = NumberAfter(script, "#SBATCH --array=1-");
    ASSERT_GT(nTasks, 1) << script;
    Prepare();
    for (int task = 1; task <= nTasks; ++task) {
        std::string log;
        const std::string env = "SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                                " SLURM_ARRAY_TASK_COUNT=" + std::to_string(nTasks) + " SLURM_CPUS_PER_TASK=2";
        ASSERT_EQ(Shell(script, env, &log), 0) << task << "\n" << log;
    }
    ExpectSharesMatchOneRun();
}

TEST_F(RecipeTest, KubernetesIndexedJob)
{
    const std::string yaml = Recipe("kubernetes");
    const int nCompletions = NumberAfter(yaml, "completions: ");
    const std::string command = FoldedText(yaml);
    ASSERT_GT(nCompletions, 1) << yaml;
    ASSERT_NE(command.find("JOB_COMPLETION_INDEX"), std::string::npos) << yaml;
    Prepare();
    for (int index = 0; index < nCompletions; ++index) {
        std::string log;
        // The container runs the text with /bin/sh -c.
        const std::string script = "exec /bin/sh -c '" + command + "'\n";
        ASSERT_EQ(command.find('\''), std::string::npos);
        ASSERT_EQ(Shell(script, "JOB_COMPLETION_INDEX=" + std::to_string(index), &log), 0) << index << "\n" << log;
    }
    ExpectSharesMatchOneRun();
}

} // namespace
