// libFuzzer target: the output naming rules on any source path, new name,
// output directory and appended text, with buffers filled to the last byte
// (no terminating zero) and an output buffer of any size. The checks: the
// result fits its buffer and 255 characters, ends in ".jpg", follows the
// documented rule for its case, and a refusal leaves an empty text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ConvertPicture.h"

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
                     const std::string &append) {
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
    if (newName.empty()) return (outputDir.empty() ? dirOf(source) : outDir()) + baseOf(source) + append + ".jpg";
    const std::string dir = !dirOf(newName).empty() ? dirOf(newName) : !outputDir.empty() ? outDir() : dirOf(source);
    return dir + baseOf(newName) + ".jpg";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    auto entry = std::make_unique<PictureEntry>();
    auto settings = std::make_unique<AppSettingsRecord>();
    Fill(entry->szFileName, in);
    Fill(entry->szNewName, in);
    Fill(settings->OutputPath, in);
    Fill(settings->AppendText, in);
    const bool onePic = in.ConsumeBool();
    const size_t outSize = in.ConsumeIntegralInRange<size_t>(0, 300);

    // Exactly outSize bytes, so the sanitizer sees any write past them.
    std::unique_ptr<char[]> out(outSize ? new char[outSize] : nullptr);
    if (outSize) std::memset(out.get(), 'x', outSize);
    const bool ok = MakeOutputPath(entry.get(), onePic, *settings, out.get(), outSize);

    const std::string source = Text(entry->szFileName);
    std::string want;
    if (!source.empty())
        want = Expected(source, Text(entry->szNewName), Text(settings->OutputPath), Text(settings->AppendText));
    const bool fits = !source.empty() && want.size() <= kMaxOutputPath && want.size() < outSize;
    if (!ok) {
        if (outSize > 0 && out[0] != '\0') Fail("a refusal left text behind", std::string(out.get(), 1), "");
        if (fits) Fail("a path that fits was refused", "", want);
        return 0;
    }
    const std::string got(out.get(), strnlen(out.get(), outSize));
    if (got.size() >= outSize) Fail("the path has no terminating zero", got, want);
    if (!fits) Fail("a path that does not fit was written", got, want);
    if (got != want) Fail("the path breaks the naming rule", got, want);
    if (got.size() < 4 || got.compare(got.size() - 4, 4, ".jpg") != 0) Fail("the path does not end in .jpg", got, want);
    return 0;
}
