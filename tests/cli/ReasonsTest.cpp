// Why a picture failed, as pelorin-batch tells it: on the picture's line
// and in its report line, for the damaged files of the library's own error
// test and for a file the user may not read.
#include "CliHarness.h"
#include "DamagedInputs.h"
#include "JsonLines.h"
#include "LibraryError.h"
#include "Privileges.h"

#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The report's lines by their source.
std::map<std::string, JsonObject> BySource(const std::string &report)
{
    std::map<std::string, JsonObject> lines;
    for (const JsonObject &line : ParseJsonLines(report))
        lines[line.At("source").text] = line;
    return lines;
}

// The failure line of standard error that tells of source, from "failed ("
// to the source's name.
std::string LineOf(const std::string &err, const std::string &source)
{
    const std::string tail = "): " + source + " -> ";
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find("failed (");
        const size_t at = line.find(tail);
        if (start != std::string::npos && at != std::string::npos)
            return line.substr(start, at + 3 + source.size() - start);
    }
    return std::string();
}

TEST_F(CliTest, EachDamagedPictureSaysWhyOnItsLineAndInTheReport)
{
    WriteJpeg(PathOf("good.jpg"), 40, 30, 1);
    Args args = {"--jobs", "3", "--report", "r.jsonl", "good.jpg"};
    const std::vector<faults::BadInput> inputs = faults::BadInputs();
    for (const faults::BadInput &input : inputs) {
        WriteFile(PathOf(input.name), input.bytes);
        args.push_back(input.name);
    }
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("1 picture converted successfully."), std::string::npos) << run.err;
    const std::map<std::string, JsonObject> report = BySource(ReadFile(PathOf("r.jsonl")));
    ASSERT_EQ(report.size(), inputs.size() + 1);
    const JsonObject &good = report.at("good.jpg");
    for (const char *key : {"reason", "reason_text", "error_code"})
        EXPECT_EQ(good.At(key).kind, JsonValue::Null) << key;

    for (const faults::BadInput &input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string line = LineOf(run.err, input.name);
        EXPECT_EQ(line.rfind("failed (read: ", 0), 0u) << run.err;
        EXPECT_NE(line.find(input.text), std::string::npos) << line;
        const JsonObject &entry = report.at(input.name);
        EXPECT_EQ(entry.At("status").text, "failed");
        EXPECT_EQ(entry.At("reason").text, "read");
        EXPECT_NE(entry.At("reason_text").text.find(input.text), std::string::npos) << entry.At("reason_text").text;
        EXPECT_FALSE(entry.At("reason_text").text.empty());
        EXPECT_EQ(entry.At("error_code").text, LibraryErrorName(input.code));
    }
}

TEST_F(CliTest, AFileTheUserMayNotReadSaysSo)
{
    WriteJpeg(PathOf("locked.jpg"), 40, 30, 1);
    ASSERT_EQ(chmod(PathOf("locked.jpg").c_str(), 0), 0);
    // As a user whom permission bits stop, root included.
    const int status = support::InChild([&] {
        support::DropOverrides();
        const RunResult run = Run({"--report", "r.jsonl", "locked.jpg"});
        return run.status == 1 && LineOf(run.err, "locked.jpg") == "failed (read: Permission denied): locked.jpg" ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << ReadFile(BinDir() + "/.stderr");
    const JsonObject entry = BySource(ReadFile(PathOf("r.jsonl"))).at("locked.jpg");
    EXPECT_EQ(entry.At("reason_text").text, "Permission denied");
    EXPECT_EQ(entry.At("error_code").text, "permission-denied");
}

} // namespace
