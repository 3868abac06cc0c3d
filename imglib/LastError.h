// Why a call into the library failed: one record per thread, read by the
// caller through Rastrel_GetLastError.
//
// Code deep inside a call notes the reason where it meets it: the codec's
// own words (libjpeg's message, libpng's, libtiff's, giflib's), the
// system's (strerror) or our own for our own checks. The first reason noted
// in a call is kept: whatever fails after it follows from it. Every export
// runs inside RunExport (ExportGuard.h), which clears the record when the
// call begins and again when it succeeds, so the record always tells of
// the thread's last call.
#ifndef RASTREL_LASTERROR_H
#define RASTREL_LASTERROR_H

#include <cstddef>
#include <cstdint>

#include "Rastrel.h"

namespace kit {

// The record's text holds at most this many bytes with its zero.
constexpr int kErrorTextBytes = 512;

// Notes code and text as the reason the current call fails, unless one is
// noted already.
void NoteError(int32_t code, const char *text);
void NoteErrorF(int32_t code, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Notes a system call's failure: the text is strerror(error), the code
// follows from error where it says something plain (a missing file, no
// permission, a full disk, a directory, no memory), else codeForOthers.
// The error number itself is kept too (LastSystemError).
void NoteSystemError(int error, int32_t codeForOthers);

// As NoteSystemError for the reason the target of a save is not a regular
// file, mode its lstat mode: "Is a directory", or our words for a device,
// FIFO or socket. The error kept is AtomicFile's kNotRegularFile.
void NoteNotRegularFile(unsigned mode, int systemError);

// "out of memory".
void NoteOutOfMemory();

// "file ends too early" (damage): the file stops before what its format
// says follows. Gives false, for a reader's return.
bool NoteFileEndsEarly();

// The reason a file of size bytes does not start with its format's
// signature, which takes signatureBytes: a shorter file ends too early, a
// longer one is of an unknown format, said by text ("not a WebP file").
// Gives false.
bool NoteNoSignature(size_t size, size_t signatureBytes, const char *text);

// A picture of the size the file claims: true when the loads accept it
// (SizeLimits.h); otherwise notes why not (no pixels, past the limit of a
// side or of the pixel bytes) and returns false.
bool CheckPictureSize(int64_t width, int64_t height, int bitsPerPixel);

// True when a reason is noted in the current call.
bool ErrorNoted();

// Forgets the reason noted: a call that tries a second way after the first
// failed lets the second give its own.
void ClearError();

// What the record holds now: the code (0 when nothing is noted), the text
// ("" then), the system's error number behind it (0 when none) and the
// export it happened in (null when none, or while the export runs).
int32_t LastErrorCode();
const char *LastErrorText();
int LastSystemError();
const char *LastErrorSource();

// Used by RunExport alone: marks the record with the export that failed.
void SetErrorSource(const char *exportName);

}  // namespace kit

#endif
