// libFuzzer target: the output naming rules on any source path, new name,
// output directory, appended text and output format, with buffers filled to
// the last byte (no terminating zero) and an output buffer of any size. The
// checks: the result fits its buffer and 255 characters, ends in the
// format's extension (".jpg" for JPEG), follows the
// documented rule for its case (an appended text holding "/" is refused),
// and a refusal leaves an empty text. Then the names of a run over a list
// (OutputPlan.h), in a folder that does not exist so that only the list
// counts: no two pictures and no source share a name, each picture has its
// usual name or the first free numbered one, and the same list gives the
// same names again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ConvertPicture.h"
#include "OutputPlan.h"

namespace {

void Fail(const char *what, const std::string &got, const std::string &want) {
    std::fprintf(stderr, "pelorin naming fuzz: %s\n  got  \"%s\"\n  want \"%s\"\n", what, got.c_str(), want.c_str());
    std::abort();
}

template <size_t N>
void Fill(char (&buffer)[N], FuzzedDataProvider &in) {
    const std::string s = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, N));
    std::memset(buffer, 0, N);
    std::memcpy(buffer, s.data(), s.size());
}

template <size_t N>
std::string Text(const char (&buffer)[N]) {
    return std::string(buffer, strnlen(buffer, N));
}

// The rules as ConvertPicture.h words them.
std::string Expected(const std::string &source, const std::string &newName, const std::string &outputDir,
                     const std::string &append, const std::string &extension) {
    auto dirOf = [](const std::string &p) {
        const size_t s = p.rfind('/');
        return s == std::string::npos ? std::string() : p.substr(0, s + 1);
    };
    auto baseOf = [](const std::string &p) {
        const size_t s = p.rfind('/');
        const std::string name = s == std::string::npos ? p : p.substr(s + 1);
        const size_t d = name.rfind('.');
        return d == std::string::npos ? name : name.substr(0, d);
    };
    auto outDir = [&]() { return outputDir.back() == '/' ? outputDir : outputDir + "/"; };
    if (newName.empty()) return (outputDir.empty() ? dirOf(source) : outDir()) + baseOf(source) + append + extension;
    const std::string dir = !dirOf(newName).empty() ? dirOf(newName) : !outputDir.empty() ? outDir() : dirOf(source);
    return dir + baseOf(newName) + extension;
}

// Under a folder that does not exist, so the plan looks at no file.
const char kRoot[] = "/nonexistent-pelorin-fuzz/";

// A path under kRoot of a few parts from a small vocabulary, so that lists
// meet at names often; "." and empty parts spell one place several ways,
// and a long part brings names near 255 characters.
std::string ListedPath(FuzzedDataProvider &in) {
    static const char *const kParts[] = {"a", "b", ".", "", "p", "p.jpg", "p_small.jpg", "p_small-2.jpg",
                                         "p-3.jpg", "x.y"};
    std::string path = kRoot;
    const int parts = in.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < parts; ++i) {
        if (i > 0) path += "/";
        const size_t pick = in.ConsumeIntegralInRange<size_t>(0, sizeof kParts / sizeof kParts[0]);
        path += pick < sizeof kParts / sizeof kParts[0] ? std::string(kParts[pick]) : std::string(230, 'n') + ".jpg";
    }
    return path;
}

// The path with empty and "." parts taken out (no part is "..").
std::string Spelt(const std::string &path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") out += "/" + part;
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

void CheckPlan(FuzzedDataProvider &in) {
    std::vector<std::string> sources, usual;
    const int nSources = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < nSources; ++i) sources.push_back(ListedPath(in));
    const int nPictures = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < nPictures; ++i) usual.push_back(in.ConsumeBool() ? std::string() : ListedPath(in));
    const std::vector<PlannedOutput> plan = PlanOutputs(sources, usual);
    if (plan.size() != usual.size()) Fail("the plan has another length than the list", "", "");

    std::set<std::string> sourceNames, given;
    for (const std::string &source : sources) sourceNames.insert(Spelt(source));
    for (size_t i = 0; i < usual.size(); ++i) {
        const PlannedOutput &out = plan[i];
        if (out.usualPath != usual[i]) Fail("the usual name changed", out.usualPath, usual[i]);
        PlannedName kind = PLANNED_NONE;
        std::string want;
        if (!usual[i].empty()) {
            const bool source = sourceNames.count(Spelt(usual[i])) > 0;
            if (!source && !given.count(Spelt(usual[i]))) {
                kind = PLANNED_USUAL;
                want = usual[i];
            } else {
                kind = source ? PLANNED_AFTER_SOURCE : PLANNED_AFTER_EARLIER;
                for (unsigned n = 2;; ++n) {
                    const std::string candidate = NumberedPath(usual[i], n);
                    if (candidate.size() > kMaxOutputPath) {
                        kind = PLANNED_NONE;
                        break;
                    }
                    if (!given.count(Spelt(candidate)) && !sourceNames.count(Spelt(candidate))) {
                        want = candidate;
                        break;
                    }
                }
            }
        }
        if (out.nKind != kind) Fail("a picture got another kind of name", std::to_string(out.nKind), std::to_string(kind));
        if (out.path != want) Fail("a picture got another name than the rule gives", out.path, want);
        if (!want.empty()) given.insert(Spelt(want));
    }
    const std::vector<PlannedOutput> again = PlanOutputs(sources, usual);
    for (size_t i = 0; i < plan.size(); ++i)
        if (again[i].path != plan[i].path) Fail("the same list gave another name", again[i].path, plan[i].path);
}

void CheckNaming(FuzzedDataProvider &in) {
    auto entry = std::make_unique<PictureEntry>();
    auto settings = std::make_unique<AppSettingsRecord>();
    Fill(entry->szFileName, in);
    Fill(entry->szNewName, in);
    Fill(settings->OutputPath, in);
    Fill(settings->AppendText, in);
    const bool onePic = in.ConsumeBool();
    settings->Format = static_cast<OutputFormat>(in.ConsumeIntegralInRange<int>(0, kOutputFormatCount - 1));
    const std::string extension = OutputFormatExtension(settings->Format);
    const size_t outSize = in.ConsumeIntegralInRange<size_t>(0, 300);

    // Exactly outSize bytes, so the sanitizer sees any write past them.
    std::unique_ptr<char[]> out(outSize ? new char[outSize] : nullptr);
    if (outSize) std::memset(out.get(), 'x', outSize);
    const bool ok = MakeOutputPath(entry.get(), onePic, *settings, out.get(), outSize);

    const std::string source = Text(entry->szFileName);
    std::string want;
    if (!source.empty())
        want = Expected(source, Text(entry->szNewName), Text(settings->OutputPath), Text(settings->AppendText),
                        extension);
    const bool leadsAway = Text(entry->szNewName).empty() && Text(settings->AppendText).find('/') != std::string::npos;
    const bool fits = !source.empty() && !leadsAway && want.size() <= kMaxOutputPath && want.size() < outSize;
    if (!ok) {
        if (outSize > 0 && out[0] != '\0') Fail("a refusal left text behind", std::string(out.get(), 1), "");
        if (fits) Fail("a path that fits was refused", "", want);
        return;
    }
    const std::string got(out.get(), strnlen(out.get(), outSize));
    if (got.size() >= outSize) Fail("the path has no terminating zero", got, want);
    if (!fits) Fail("a path that does not fit was written", got, want);
    if (got != want) Fail("the path breaks the naming rule", got, want);
    if (got.size() < extension.size() || got.compare(got.size() - extension.size(), extension.size(), extension) != 0)
        Fail("the path does not end in the format's extension", got, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    CheckNaming(in);
    CheckPlan(in);
    return 0;
}
