#include "JpegErrors.h"

// jpeglib.h first (JpegErrors.h): it brings jconfig.h, whose settings decide
// which warnings jerror.h numbers, so the codes match the library's own.
#include <jerror.h>

#include "LastError.h"

namespace kit {

namespace {

// The kind of failure libjpeg's message code stands for.
int32_t FailureOf(const JpegErrorManager &err) {
    switch (err.pub.msg_code) {
    case JERR_OUT_OF_MEMORY:
        return RASTREL_ERR_OUT_OF_MEMORY;
    case JERR_NO_SOI:
        return RASTREL_ERR_UNKNOWN_FORMAT;  // "Not a JPEG file: starts with 0x.. 0x.."
    case JERR_IMAGE_TOO_BIG:
        return RASTREL_ERR_TOO_LARGE;
    case JERR_FILE_READ:
        return RASTREL_ERR_READ;
    case JERR_FILE_WRITE:
        return RASTREL_ERR_WRITE;
    default:
        return err.failure;
    }
}

// libjpeg's error, or a warning taken as one: its own message is the
// reason (a failed write of ours noted the system's first).
[[noreturn]] void ErrorExit(j_common_ptr pInfo) {
    char message[JMSG_LENGTH_MAX];
    (*pInfo->err->format_message)(pInfo, message);
    NoteError(FailureOf(*reinterpret_cast<JpegErrorManager *>(pInfo->err)), message);
    JumpOut(pInfo);
}

// Warnings that mean pixel data is missing or garbled: the file is treated
// as broken, by the full decode and the probe alike. A scan that repeats or
// skips a step of the progression counts too: each repetition is decoded
// over the whole picture again, so a small file of repeated scans would
// take minutes. Harmless warnings (stray bytes between markers, a bad ICC
// marker, an unknown JFIF revision or Adobe transform, SOS values a
// sequential file ignores) are let through. Warnings are told apart by
// their codes; their texts are the library's to change.
bool WarningLosesData(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
#if defined(D_ARITH_CODING_SUPPORTED) || JPEG_LIB_VERSION >= 70
    case JWRN_ARITH_BAD_CODE:
#endif
        return true;
    default:
        return false;
    }
}

// A warning taken as damage fails with the warning's own text.
void EmitMessage(j_common_ptr pInfo, int level) {
    if (level < 0 && WarningLosesData(pInfo->err->msg_code))
        ErrorExit(pInfo);
}

void OutputMessage(j_common_ptr) {}  // the library prints nothing

}  // namespace

[[noreturn]] void JumpOut(j_common_ptr pInfo) {
    longjmp(reinterpret_cast<JpegErrorManager *>(pInfo->err)->jump, 1);
}

void InstallErrorManager(JpegErrorManager *pErr, int32_t failure) {
    jpeg_std_error(&pErr->pub);
    pErr->pub.error_exit = ErrorExit;
    pErr->pub.emit_message = EmitMessage;
    pErr->pub.output_message = OutputMessage;
    pErr->failure = failure;
}

}  // namespace kit
