// libjpeg's errors as the library's, for every decompressor and compressor
// of ours: an error notes libjpeg's own words as the call's reason
// (LastError.h) and jumps back to the setjmp of its job; a warning that
// means pixel data is lost fails the file as an error does; nothing is
// printed.
#ifndef RASTREL_JPEGERRORS_H
#define RASTREL_JPEGERRORS_H

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "Rastrel.h"

namespace kit {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    // What a failure of this job is when libjpeg's message code does not
    // say more: damage for a decoder, a failed write for an encoder.
    int32_t failure = RASTREL_ERR_DAMAGED;
};

// Makes pErr libjpeg's error manager of one job, whose failures are of the
// kind failure where libjpeg's message code says no more. The caller sets
// pInfo->err to &pErr->pub and the jump's setjmp.
void InstallErrorManager(JpegErrorManager *pErr, int32_t failure);

// Jumps back to the setjmp of the job whose error manager pInfo has.
[[noreturn]] void JumpOut(j_common_ptr pInfo);

}  // namespace kit

#endif
