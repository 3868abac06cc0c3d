/*
 * Reads and edits INI text, and offers the Win32-style profile calls on top of it. The buffer
 * functions work on text alone: the text is split into lines, each line is classified, and a scan
 * tracks whether it is inside the wanted section. Reads load the file afresh on every call and
 * stop at the first matching key. Writes resolve the target, load it, run each edit over the
 * result of the one before, and replace the file once at the end. Bytes outside the edited lines
 * are carried over unchanged, so comments, blank lines and line ends survive a save.
 */
#include "IniFile.h"

#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// ---- the text model ---------------------------------------------------------

struct Line {
    size_t nBegin;    // first byte of the content
    size_t nEnd;      // one past the content (the line end starts here)
    size_t nNext;     // one past the line end: the next line's nBegin
};

// LINE_OTHER covers blank lines, lines starting with ';' and lines outside a header that have no
// '='. An edit leaves them alone unless their whole section is deleted.
enum LineKind { LINE_OTHER, LINE_SECTION, LINE_KEY };

// The views point into the text given to Classify, so they are valid only as long as that text is.
struct LineInfo {
    LineKind nKind = LINE_OTHER;
    std::string_view name;   // section name or key, blanks taken off
    std::string_view value;  // a key's value, blanks and quotes taken off
};

// CR and LF are left out because SplitLines has already cut them off the content.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// Takes off one matching pair only, so a value that itself has quotes survives when EncodeValue
// puts a second pair around it. The size test keeps a lone quote character from counting as both
// ends of a pair.
std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Independent of the locale. Bytes outside A to Z pass through, so non-ASCII letters in names must
// match exactly.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// CRLF, a lone LF and a lone CR each end a line. The lines cover the text without gaps, so joining
// every nBegin to nNext range gives the input back. "a\r\nb" gives {0,1,3} and {3,4,4}; nNext
// equal to nEnd marks a last line without a line end. Empty text gives no lines, and a final line
// end adds no empty line after it.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    size_t nPos = 0;
    while (nPos < text.size()) {
        size_t nEnd = nPos;
        while (nEnd < text.size() && text[nEnd] != '\n' && text[nEnd] != '\r')
            ++nEnd;
        size_t nNext = nEnd;
        if (nNext < text.size()) {
            if (text[nNext] == '\r' && nNext + 1 < text.size() && text[nNext + 1] == '\n')
                nNext += 2;
            else
                nNext += 1;
        }
        lines.push_back(Line{nPos, nEnd, nNext});
        nPos = nNext;
    }
    return lines;
}

// Takes one line's content without its line end. The order of the tests matters: a ';' or '[' in
// front decides before any '=' is looked for, so "[a=b]" is a section.
LineInfo Classify(std::string_view content)
{
    LineInfo info;
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';')
        return info;
    if (trimmed.front() == '[') {
        std::string_view name = trimmed.substr(1);
        // Text after the ']' is ignored, and a header without one takes the rest of the line as
        // its name: "[ Main ] x" and "[Main" both give "Main".
        const size_t nClose = name.find(']');
        if (nClose != std::string_view::npos)
            name = name.substr(0, nClose);
        info.nKind = LINE_SECTION;
        info.name = Trim(name);
        return info;
    }
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". Blanks go before
    // quotes, which keeps the blanks inside a quoted value.
    const size_t nEqual = trimmed.find('=');
    if (nEqual == std::string_view::npos)
        return info;
    info.nKind = LINE_KEY;
    info.name = Trim(trimmed.substr(0, nEqual));
    info.value = Unquote(Trim(trimmed.substr(nEqual + 1)));
    return info;
}

// Added lines use the file's own style, taken from its first line end. Text without any gets "\n",
// a literal that outlives the call.
std::string_view FirstLineEnd(std::string_view text, const std::vector<Line> &lines)
{
    for (const Line &line : lines) {
        if (line.nNext > line.nEnd)
            return text.substr(line.nEnd, line.nNext - line.nEnd);
    }
    return "\n";
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Accepts only names that Classify would read back unchanged. "a]b" would come back as "a", and a
// name with outer blanks would lose them.
bool IsStorableSection(const char *pszSection)
{
    if (!pszSection)
        return false;
    const std::string_view name(pszSection);
    return !name.empty() && Trim(name) == name && !HasLineBreak(name) &&
           name.find(']') == std::string_view::npos;
}

// The key must not be null; IniSetValue checks that first. An '=' would cut the name short, a
// leading ';' would turn the line into a comment and a leading '[' into a header.
bool IsStorableKey(const char *pszKey)
{
    const std::string_view name(pszKey);
    return !name.empty() && Trim(name) == name && !HasLineBreak(name) &&
           name.find('=') == std::string_view::npos && name.front() != ';' &&
           name.front() != '[';
}

// The value as it goes into the file: quoted when the read would otherwise
// take blanks or quotes off it.
std::string EncodeValue(std::string_view value)
{
    // The second case protects a value that already has a matching pair: "x" with its quotes is
    // written with two pairs, and Unquote takes off just the outer one.
    const bool bQuote = (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) ||
                        (value.size() >= 2 && IsQuote(value.front()) &&
                         value.back() == value.front());
    if (!bQuote)
        return std::string(value);
    std::string encoded;
    encoded.reserve(value.size() + 2);
    encoded += '"';
    encoded += value;
    encoded += '"';
    return encoded;
}

// ---- files ------------------------------------------------------------------

// Reads the whole file. true with *pbExists false when there is no file;
// false when it exists but cannot be read, is not a regular file or is too
// large.
bool ReadWholeFile(const char *pszPath, std::string *pText, bool *pbExists)
{
    *pbExists = false;
    pText->clear();
    // Non-blocking, so a FIFO under the name cannot hang the open; it is
    // refused below. Reads of a regular file are not affected.
    const int fd = open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Only a missing file counts as empty text. If any other error did, IniWriteValues would apply
    // its edits to nothing and replace a file it could not read.
    if (fd < 0)
        return errno == ENOENT;
    *pbExists = true;
    struct stat st;
    // The size is tested before reading so that an oversized file is refused at once; the loop
    // below tests again as the data arrives.
    bool bOk = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               static_cast<unsigned long long>(st.st_size) <= kIniMaxFileSize;
    if (bOk) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                bOk = false;
                break;
            }
            if (n == 0)
                break;
            // The file may grow while it is read; keep to the limit.
            if (pText->size() + static_cast<size_t>(n) > kIniMaxFileSize) {
                bOk = false;
                break;
            }
            pText->append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    // A failed read leaves no partial text for a caller to mistake for the whole file.
    if (!bOk)
        pText->clear();
    return bOk;
}

// A write may take fewer bytes than asked, so the loop goes on from nDone. A result of 0 counts as
// failure, since retrying it might never end. Empty text succeeds without a write.
bool WriteAll(int fd, const std::string &text)
{
    size_t nDone = 0;
    while (nDone < text.size()) {
        const ssize_t n = write(fd, text.data() + nDone, text.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

// Puts text in the place of the file at target (already resolved by
// AtomicFile::FindTarget): mode and owner kept, whole or not at all.
bool ReplaceFile(const std::string &target, const std::string &text)
{
    // When opening or writing fails, the destructor discards the new file and the target stays as
    // it was.
    AtomicFile out;
    return out.Open(target.c_str(), AtomicFile::kFollowLink) && WriteAll(out.Fd(), text) &&
           out.Commit();
}

// A null argument, an unreadable file, a missing file and a missing key all give false, and the
// profile reads answer each with the default. *pValue is set only on success.
bool LookUp(const char *pszSection, const char *pszKey, const char *pszFileName, std::string *pValue)
{
    if (!pszSection || !pszKey || !pszFileName)
        return false;
    std::string text;
    bool bExists = false;
    if (!ReadWholeFile(pszFileName, &text, &bExists) || !bExists)
        return false;
    return IniFindValue(text, pszSection, pszKey, pValue);
}

} // namespace

// ---- the buffer functions ---------------------------------------------------

bool IniFindValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string *pValue)
{
    // Keys above the first header belong to no section and are not found.
    bool bInSection = false;
    for (const Line &line : SplitLines(text)) {
        const LineInfo info = Classify(text.substr(line.nBegin, line.nEnd - line.nBegin));
        if (info.nKind == LINE_SECTION) {
            // Sections that repeat a name act as one: the scan goes on past the first, and the
            // first matching key in file order wins.
            bInSection = EqualNoCase(info.name, section);
        } else if (info.nKind == LINE_KEY && bInSection && EqualNoCase(info.name, key)) {
            if (pValue)
                pValue->assign(info.value.data(), info.value.size());
            return true;
        }
    }
    return false;
}

// A null key deletes the section, a null value deletes the key, and otherwise the key is set. On
// false *pOut is left alone. Deleting something that is not there succeeds and gives the text back
// unchanged. The first pass over the lines only marks what to do; the second builds the output.
bool IniSetValue(std::string_view text, const char *pszSection, const char *pszKey,
                 const char *pszValue, std::string *pOut)
{
    if (!pOut || !IsStorableSection(pszSection))
        return false;
    if (pszKey && !IsStorableKey(pszKey))
        return false;
    // A line break in the value would spill its rest into lines of their own, which would be read
    // as separate keys or headers.
    if (pszKey && pszValue && HasLineBreak(pszValue))
        return false;

    const std::vector<Line> lines = SplitLines(text);
    const std::string eol(FirstLineEnd(text, lines));
    std::string newLine;
    if (pszKey && pszValue)
        newLine = std::string(pszKey) + "=" + EncodeValue(pszValue);

    // Which lines go, which one is replaced, and where a missing key goes.
    std::vector<bool> drop(lines.size(), false);
    size_t nReplace = SIZE_MAX;     // the key's first line
    size_t nInsertAfter = SIZE_MAX; // last key (or the header) of the first matching section
    bool bInSection = false;
    bool bFirstSection = false;
    bool bSeenSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        const LineInfo info = Classify(text.substr(line.nBegin, line.nEnd - line.nBegin));
        if (info.nKind == LINE_SECTION) {
            bInSection = EqualNoCase(info.name, pszSection);
            bFirstSection = bInSection && !bSeenSection;
            if (bInSection) {
                if (!bSeenSection)
                    nInsertAfter = i;
                bSeenSection = true;
            }
        }
        if (!bInSection)
            continue;
        // The header and everything up to the next header of another name goes, comments and blank
        // lines included, in each section of that name.
        if (!pszKey) {
            drop[i] = true;
            continue;
        }
        if (info.nKind != LINE_KEY)
            continue;
        // Only keys move the insertion point, so a new key lands above the blank lines and
        // comments that close the section. Adding y=2 to "[A]\nx=1\n\n[B]\n" gives
        // "[A]\nx=1\ny=2\n\n[B]\n".
        if (bFirstSection)
            nInsertAfter = i;
        if (!EqualNoCase(info.name, pszKey))
            continue;
        // A deletion drops each duplicate of the key, or a later one would show up in its place. A
        // set replaces the first and keeps the others, which reads never reach.
        if (!pszValue || nReplace != SIZE_MAX)
            drop[i] = pszValue == nullptr;
        else
            nReplace = i;
    }

    std::string out;
    out.reserve(text.size() + newLine.size() + 2 * eol.size() + std::strlen(pszSection) + 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (drop[i])
            continue;
        // The line is rewritten with the caller's spelling of the key and no blanks around '=',
        // but keeps its own line end, even if that is none.
        if (i == nReplace) {
            out += newLine;
            out.append(text.substr(line.nEnd, line.nNext - line.nEnd));
        } else {
            out.append(text.substr(line.nBegin, line.nNext - line.nBegin));
        }
        // nReplace is final only after the whole first pass, since the key may stand in a later
        // section of the same name. That is why the insertion waits for this second pass.
        if (i == nInsertAfter && nReplace == SIZE_MAX && !newLine.empty()) {
            if (line.nNext == line.nEnd)
                out += eol;  // the file's last line had no line end
            out += newLine;
            out += eol;
        }
    }
    // No section of that name exists, so it is added at the end: "a=1" becomes "a=1\n[S]\nk=v\n".
    // Deletions leave newLine empty and add nothing.
    if (!bSeenSection && !newLine.empty()) {
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out += eol;
        out += "[";
        out += pszSection;
        out += "]";
        out += eol;
        out += newLine;
        out += eol;
    }
    *pOut = std::move(out);
    return true;
}

// Reads blanks, an optional sign and digits, then stops at the first other character: " -12px"
// gives -12. Without digits the result is 0, and *pHasDigits, when asked for, tells that from a
// real 0. Values out of range are clamped.
int32_t ReadLeadingInteger(std::string_view text, bool *pHasDigits)
{
    size_t nPos = 0;
    while (nPos < text.size() && (text[nPos] == ' ' || text[nPos] == '\t'))
        ++nPos;
    bool bNegative = false;
    if (nPos < text.size() && (text[nPos] == '+' || text[nPos] == '-')) {
        bNegative = text[nPos] == '-';
        ++nPos;
    }
    // Accumulate the magnitude, stopping once it is past any 32-bit value.
    int64_t nMagnitude = 0;
    bool bDigits = false;
    for (; nPos < text.size() && text[nPos] >= '0' && text[nPos] <= '9'; ++nPos) {
        bDigits = true;
        // Once past 2^32 the magnitude stays put while further digits are skipped, so int64_t
        // cannot overflow however long the number is. "99999999999" stops at 9999999999, which is
        // then clamped to INT32_MAX.
        if (nMagnitude <= INT64_C(1) << 32)
            nMagnitude = nMagnitude * 10 + (text[nPos] - '0');
    }
    if (pHasDigits)
        *pHasDigits = bDigits;
    const int64_t nValue = bNegative ? -nMagnitude : nMagnitude;
    if (nValue > INT32_MAX)
        return INT32_MAX;
    if (nValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(nValue);
}

// The default stands in for an empty value only; text without leading digits, such as "abc", gives
// 0.
int32_t IniParseInt(std::string_view value, int32_t nDefault)
{
    value = Trim(value);
    return value.empty() ? nDefault : ReadLeadingInteger(value);
}

// ---- the profile functions ----------------------------------------------------

uint32_t GetPrivateProfileIntA(const char *pszSection, const char *pszKey, int32_t nDefault,
                               const char *pszFileName)
{
    std::string value;
    if (!LookUp(pszSection, pszKey, pszFileName, &value))
        return static_cast<uint32_t>(nDefault);
    // A negative number comes back as its unsigned bit pattern, so -1 is 4294967295; casting to
    // int32_t restores it.
    return static_cast<uint32_t>(IniParseInt(value, nDefault));
}

// Returns the length copied, without the terminator. A key with an empty value gives an empty
// string, not the default.
uint32_t GetPrivateProfileStringA(const char *pszSection, const char *pszKey,
                                  const char *pszDefault, char *pszReturned, uint32_t nSize,
                                  const char *pszFileName)
{
    if (!pszReturned || nSize == 0)
        return 0;
    std::string value;
    const char *pszText = LookUp(pszSection, pszKey, pszFileName, &value)
                              ? value.c_str()
                              : (pszDefault ? pszDefault : "");
    size_t nLength = std::strlen(pszText);
    // Room is kept for the terminator: "hello" with nSize 4 gives "hel" and returns 3. The test
    // for nSize 0 above keeps this subtraction from wrapping.
    if (nLength > nSize - 1)
        nLength = nSize - 1;
    std::memcpy(pszReturned, pszText, nLength);
    pszReturned[nLength] = '\0';
    return static_cast<uint32_t>(nLength);
}

bool WritePrivateProfileStringA(const char *pszSection, const char *pszKey, const char *pszValue,
                                const char *pszFileName)
{
    if (!pszSection)
        return false;
    const IniEdit edit{pszSection, pszKey, pszValue};
    return IniWriteValues(pszFileName, &edit, 1);
}

// True only when every edit was accepted and any needed write succeeded. A refused edit does not
// hold back the others, so false can also mean that part of the edits was saved.
bool IniWriteValues(const char *pszFileName, const IniEdit *pEdits, size_t nEdits)
{
    if (!pszFileName || pszFileName[0] == '\0' || (!pEdits && nEdits > 0))
        return false;
    // A link to the settings file is followed: it was made to keep the file
    // elsewhere.
    AtomicFile::Target target;
    int nError = 0;
    if (!AtomicFile::FindTarget(pszFileName, AtomicFile::kFollowLink, &target, &nError))
        return false;
    std::string text;
    bool bExists = false;
    if (!ReadWholeFile(target.path.c_str(), &text, &bExists))
        return false;
    std::string newText = text;
    bool bAll = true;
    for (size_t i = 0; i < nEdits; ++i) {
        std::string edited;
        if (IniSetValue(newText, pEdits[i].pszSection, pEdits[i].pszKey, pEdits[i].pszValue, &edited))
            newText.swap(edited);
        else
            bAll = false;  // this edit alone is lost
    }
    // An unchanged file is not rewritten, and a missing one is not created just to hold nothing.
    if (bExists ? newText == text : newText.empty())
        return bAll;  // nothing to write (a deletion from a missing file, or no change)
    return ReplaceFile(target.path, newText) && bAll;
}
