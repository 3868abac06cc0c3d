// The frame of every exported function: nothing thrown leaves the library,
// and the calling thread's error record (LastError.h) tells of this call.
//
//     RASTREL_API int32_t Rastrel_Something(const char *path) {
//         return RunExport(__func__, [&]() -> int32_t { ... });
//     }
//
// The record is cleared when the call begins. The body returns the
// export's result; 0 (or a null handle) is a failure. A body that throws
// gives 0, std::bad_alloc noted as out of memory. A failure whose reason
// no code on the way noted gets a plain one naming the export; a success
// clears whatever a way tried and left behind noted. errno is left as the
// body left it (the saves report their reason through it too).
#ifndef RASTREL_EXPORTGUARD_H
#define RASTREL_EXPORTGUARD_H

#include <cerrno>
#include <exception>
#include <new>

#include "LastError.h"

namespace kit {

// The end of a call: clears the record after a success; after a failure,
// marks it with the export's name, noting a plain reason first when none
// was noted.
void FinishExport(const char *exportName, bool succeeded);

template <typename Body>
auto RunExport(const char *exportName, Body body) noexcept -> decltype(body()) {
    using Result = decltype(body());
    ClearError();
    Result result{};
    try {
        result = body();
    } catch (const std::bad_alloc &) {
        result = Result{};
        NoteOutOfMemory();
    } catch (const std::exception &e) {
        result = Result{};
        NoteError(RASTREL_ERR_OTHER, e.what());
    } catch (...) {
        result = Result{};
        NoteError(RASTREL_ERR_OTHER, "unexpected failure");
    }
    const int savedErrno = errno;
    FinishExport(exportName, result != Result{});
    errno = savedErrno;
    return result;
}

// Notes a bad argument (code RASTREL_ERR_BAD_ARGUMENT) and gives 0, for
// the checks at the top of an export: return BadArgument("path is NULL");
int BadArgument(const char *what);

}  // namespace kit

#endif
