// libFuzzer target: the ini layer on any text. The input gives two names of
// a section and a key, a value and a buffer size, then the file's text. The
// checks: a value set reads back exactly; a key deleted is gone; keys other
// than the one written keep their values; the file functions agree with the
// buffer functions; a string read never passes its buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


#include "IniFile.h"
#include "TestSupport.h"

namespace {

void Fail(const char *what) {
    std::fprintf(stderr, "pelorin ini fuzz: %s\n", what);
    std::abort();
}

// Names as the layer compares them: ASCII case ignored, blanks at the ends
// ignored. Broader than the layer's own blanks, so "same" errs towards
// skipping a check.
std::string Folded(const std::string &name) {
    size_t b = 0, e = name.size();
    while (b < e && std::strchr(" \t\v\f\r\n", name[b]) && name[b]) ++b;
    while (e > b && std::strchr(" \t\v\f\r\n", name[e - 1]) && name[e - 1]) --e;
    std::string out = name.substr(b, e - b);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string CString(const std::string &s) { return std::string(s.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // One folder per fuzzing process (libFuzzer's -jobs run several), under
    // $TMPDIR, removed at exit; the settings file is written there.
    static const support::TempDir scratchDir;
    static const std::string scratch = scratchDir.File("fuzz.ini");
    FuzzedDataProvider in(data, size);
    const std::string section = CString(in.ConsumeRandomLengthString(40));
    const std::string key = CString(in.ConsumeRandomLengthString(40));
    const std::string value = CString(in.ConsumeRandomLengthString(80));
    const std::string otherSection = CString(in.ConsumeRandomLengthString(40));
    const std::string otherKey = CString(in.ConsumeRandomLengthString(40));
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const uint32_t bufferSize = in.ConsumeIntegralInRange<uint32_t>(0, 300);
    const int32_t number = in.ConsumeIntegral<int32_t>();
    const std::string text = in.ConsumeRemainingBytesAsString();

    // An integer written as "%d" reads back as itself.
    if (IniParseInt(std::to_string(number), 7) != number) Fail("an integer did not read back");

    const bool deleteKey = (mode & 3) == 1, deleteSection = (mode & 3) == 2;
    const char *pszKey = deleteSection ? nullptr : key.c_str();
    const char *pszValue = (deleteKey || deleteSection) ? nullptr : value.c_str();

    std::string before, after;
    const bool hadOther = IniFindValue(text, otherSection, otherKey, &before);
    std::string out;
    const bool set = IniSetValue(text, section.c_str(), pszKey, pszValue, &out);
    if (set) {
        std::string got;
        const bool found = IniFindValue(out, section, key, &got);
        if (pszValue && (!found || got != value)) Fail("a value set did not read back exactly");
        if (!pszValue && found) Fail("a deleted key is still there");
        const bool sameSection = Folded(otherSection) == Folded(section);
        const bool touched = sameSection && (deleteSection || Folded(otherKey) == Folded(key));
        if (!touched) {
            const bool hasOther = IniFindValue(out, otherSection, otherKey, &after);
            if (hasOther != hadOther || after != before) Fail("writing one key changed another");
        }
    }

    // The same through a file.
    if (!support::WriteBytes(scratch, text)) Fail("cannot write the scratch file");
    std::vector<char> buffer(bufferSize + 1, '\x55');
    const uint32_t copied = GetPrivateProfileStringA(section.c_str(), key.c_str(), "dflt", buffer.data(), bufferSize,
                                                     scratch.c_str());
    if (bufferSize == 0) {
        if (copied != 0 || buffer[0] != '\x55') Fail("a string read into no buffer wrote something");
    } else {
        if (copied > bufferSize - 1 || buffer[copied] != '\0' || buffer[bufferSize] != '\x55')
            Fail("a string read passed its buffer");
        std::string expect;
        if (!IniFindValue(text, section, key, &expect)) expect = "dflt";
        expect = CString(expect).substr(0, bufferSize - 1);
        if (std::string(buffer.data(), copied) != expect) Fail("the file read differs from the buffer read");
    }
    const bool written = WritePrivateProfileStringA(section.c_str(), pszKey, pszValue, scratch.c_str());
    if (written != set) Fail("the file write and the buffer write disagree");
    const std::string onDisk = support::ReadFile(scratch);
    if (written ? onDisk != out : onDisk != text) Fail("the file does not hold what the write promised");
    return 0;
}
