// LibraryError: why the image library's last call on this thread failed,
// as the library tells it (Rastrel_GetLastError), for the program's own
// messages: pelorin-batch's lines and report, the window's details.
#ifndef PELORIN_LIBRARYERROR_H
#define PELORIN_LIBRARYERROR_H

#include <stdint.h>

#include <string>

struct LibraryFailure {
    int32_t nCode = 0;   // a RASTREL_ERR_ code of Rastrel.h; 0 when none
    std::string text;    // the reason in the library's words; "" when none
    std::string source;  // the export that failed, e.g. "Rastrel_ImageObjectLoad"
};

// The calling thread's last failure in the library: call it right after
// the wrapper (ImageLibrary.h) that failed, on the same thread, before any
// other call into the library. {0, "", ""} after a call that succeeded,
// and from a library without Rastrel_GetLastError (or none loaded).
LibraryFailure LastLibraryFailure();

// A failure the program met itself, outside the library (a folder of the
// output that could not be made or opened): the code that names the
// system's error nErrno as the library would name it (not found,
// permission denied, no space; a write error for any other), strerror's
// text, no source.
LibraryFailure SystemFailure(int nErrno);

// A short name for a code that stays the same from one version to the next
// ("not-found", "damaged", "no-space", ...), for reports read by programs;
// "none" for 0 and "unknown" for a code this program does not know.
const char *LibraryErrorName(int32_t nCode);

#endif
