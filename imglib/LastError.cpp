/*
 * Keeps the reason for a failure in an ErrorRecord whose code also tells whether the record is
 * taken. The noting functions get it from FreeRecord, which gives none once a code other than
 * RASTREL_ERR_NONE stands, so later reasons are dropped. Those that get one reset it through Fill
 * and then write the text. The readers and ClearError use Find and take null as nothing noted.
 * FinishExport closes a call: it empties the record on success, or makes sure a reason stands and
 * then adds the export's name.
 */
#include "LastError.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ExportGuard.h"
#include "SizeLimits.h"
#include "ThreadState.h"

namespace kit {

namespace {

struct ErrorRecord {
    int32_t code = RASTREL_ERR_NONE;
    int systemError = 0;
    const char *source = nullptr;
    char text[kErrorTextBytes] = {};
};

PerThread<ErrorRecord> g_records;

// The record to note a reason in; null when a reason is there already (or
// no record could be had).
ErrorRecord *FreeRecord() {
    ErrorRecord *pRecord = g_records.Get();
    return pRecord && pRecord->code == RASTREL_ERR_NONE ? pRecord : nullptr;
}

// Leaves text as it was, so a caller must write it afterwards, or the previous message would stand
// beside the new code.
void Fill(ErrorRecord *pRecord, int32_t code, int systemError) {
    pRecord->code = code;
    pRecord->systemError = systemError;
    pRecord->source = nullptr;
}

// A reason is one line: the line break (and blanks) some codecs end their
// messages with (libheif's, libjpeg's) are cut, so that the text reads the
// same in a report, a message box or pelorin-batch's line.
void TrimEnd(char *text) {
    size_t n = std::strlen(text);
    // "bad marker\r\n" goes from 12 bytes to 10; a text of nothing but blanks ends up empty, where
    // n > 0 stops the loop.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\t'))
        text[--n] = '\0';
}

}  // namespace

void NoteError(int32_t code, const char *text) {
    if (ErrorRecord *pRecord = FreeRecord()) {
        Fill(pRecord, code, 0);
        // Passed through "%s" so that a percent sign in a codec's message is not read as a
        // conversion. A null text still notes the code, with an empty message.
        std::snprintf(pRecord->text, sizeof pRecord->text, "%s", text ? text : "");
        TrimEnd(pRecord->text);
    }
}

void NoteErrorF(int32_t code, const char *format, ...) {
    if (ErrorRecord *pRecord = FreeRecord()) {
        Fill(pRecord, code, 0);
        va_list args;
        va_start(args, format);
        std::vsnprintf(pRecord->text, sizeof pRecord->text, format, args);
        va_end(args);
        TrimEnd(pRecord->text);
    }
}

void NoteSystemError(int error, int32_t codeForOthers) {
    ErrorRecord *pRecord = FreeRecord();
    if (!pRecord)
        return;
    // Stands for any error without a case below: EIO, say, is noted under codeForOthers, while
    // systemError still keeps EIO.
    int32_t code = codeForOthers;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        code = RASTREL_ERR_NOT_FOUND;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = RASTREL_ERR_PERMISSION;
        break;
    case ENOSPC:
    case EDQUOT:
        code = RASTREL_ERR_NO_SPACE;
        break;
    case ENOMEM:
        code = RASTREL_ERR_OUT_OF_MEMORY;
        break;
    case EISDIR:
        code = RASTREL_ERR_NOT_REGULAR_FILE;
        break;
    default:
        break;
    }
    Fill(pRecord, code, error);
    char buffer[256];
    // The GNU strerror_r: the text may be its own, or written to buffer.
    std::snprintf(pRecord->text, sizeof pRecord->text, "%s", strerror_r(error, buffer, sizeof buffer));
}

void NoteNotRegularFile(unsigned mode, int systemError) {
    ErrorRecord *pRecord = FreeRecord();
    if (!pRecord)
        return;
    Fill(pRecord, RASTREL_ERR_NOT_REGULAR_FILE, systemError);
    const char *what = "not a regular file";
    // Declared outside the branches because what may point into it until the text is copied at the
    // end.
    char buffer[256];
    if (S_ISDIR(mode))
        what = strerror_r(EISDIR, buffer, sizeof buffer);
    else if (S_ISFIFO(mode))
        what = "not a regular file but a FIFO";
    else if (S_ISSOCK(mode))
        what = "not a regular file but a socket";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        what = "not a regular file but a device";
    std::snprintf(pRecord->text, sizeof pRecord->text, "%s", what);
}

void NoteOutOfMemory() { NoteError(RASTREL_ERR_OUT_OF_MEMORY, "out of memory"); }

bool NoteFileEndsEarly() {
    NoteError(RASTREL_ERR_DAMAGED, "file ends too early");
    return false;
}

bool NoteNoSignature(size_t size, size_t signatureBytes, const char *text) {
    // With a 12-byte signature, a 3-byte file is noted as damaged and a 12-byte one as of unknown
    // format.
    if (size < signatureBytes)
        return NoteFileEndsEarly();
    NoteError(RASTREL_ERR_UNKNOWN_FORMAT, text);
    return false;
}

// The message shifts the limit right by 30 bits, which drops any remainder: 1.5 GiB would be told
// as 1.
static_assert(kMaxPixelBytes % (size_t(1) << 30) == 0, "the limit is told in GiB");

bool CheckPictureSize(int64_t width, int64_t height, int bitsPerPixel) {
    if (SizeAllowed(width, height, bitsPerPixel))
        return true;
    const long long w = static_cast<long long>(width), h = static_cast<long long>(height);
    // The order decides the reason: a width of 0 is damage even when the height is past
    // kMaxDimension, and the memory limit is named only once both sides are in range.
    if (width <= 0 || height <= 0)
        NoteErrorF(RASTREL_ERR_DAMAGED, "picture of %lld x %lld pixels has no pixels", w, h);
    else if (width > kMaxDimension || height > kMaxDimension)
        NoteErrorF(RASTREL_ERR_TOO_LARGE, "picture of %lld x %lld pixels is past the %lld-pixel limit", w,
                   h, static_cast<long long>(kMaxDimension));
    else
        NoteErrorF(RASTREL_ERR_TOO_LARGE, "picture of %lld x %lld pixels is past the %zu GiB limit of pixel memory",
                   w, h, kMaxPixelBytes >> 30);
    return false;
}

bool ErrorNoted() {
    const ErrorRecord *pRecord = g_records.Find();
    return pRecord && pRecord->code != RASTREL_ERR_NONE;
}

void ClearError() {
    if (ErrorRecord *pRecord = g_records.Find()) {
        Fill(pRecord, RASTREL_ERR_NONE, 0);
        // Fill does not touch the text, so without this LastErrorText would still give the old
        // message.
        pRecord->text[0] = '\0';
    }
}

int32_t LastErrorCode() {
    const ErrorRecord *pRecord = g_records.Find();
    return pRecord ? pRecord->code : RASTREL_ERR_NONE;
}

// The pointer leads into the thread's own record, so the next note or clear on that thread can
// change the text; copy it to keep it.
const char *LastErrorText() {
    const ErrorRecord *pRecord = g_records.Find();
    return pRecord ? pRecord->text : "";
}

int LastSystemError() {
    const ErrorRecord *pRecord = g_records.Find();
    return pRecord ? pRecord->systemError : 0;
}

const char *LastErrorSource() {
    const ErrorRecord *pRecord = g_records.Find();
    return pRecord ? pRecord->source : nullptr;
}

// Stores the pointer, not a copy, so the name must outlive the record's use of it; a function's
// __func__ does.
void SetErrorSource(const char *exportName) {
    if (ErrorRecord *pRecord = g_records.Find())
        pRecord->source = exportName;
}

void FinishExport(const char *exportName, bool succeeded) {
    if (succeeded) {
        ClearError();
        return;
    }
    if (!ErrorNoted())
        NoteErrorF(RASTREL_ERR_OTHER, "%s failed", exportName);
    // Must come after the fallback note, since Fill sets source back to null and would wipe the
    // name.
    SetErrorSource(exportName);
}

// Gives 0, the exports' failure result, so that an export can note the reason and return in one
// statement.
int BadArgument(const char *what) {
    NoteError(RASTREL_ERR_BAD_ARGUMENT, what);
    return 0;
}

}  // namespace kit
