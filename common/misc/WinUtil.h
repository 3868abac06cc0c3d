// WinUtil - small helpers that replace Windows shell functions.
#ifndef PELORIN_WINUTIL_H
#define PELORIN_WINUTIL_H

#include <stddef.h>

// Size of every path buffer: at most 259 bytes and the terminating zero.
constexpr size_t kMaxPath = 260;

// Writes the directory of a module's file, with its trailing "/", into
// pszOut, a buffer of at least kMaxPath bytes.
//   pModule: NULL means the running program (/proc/self/exe); otherwise any
//            address inside a loaded shared object (a function of it, or a
//            handle's symbol), whose file is found with dladdr.
// Returns true when pszOut was filled. Returns false and writes nothing when
// pszOut is NULL; returns false and leaves pszOut empty when the module's
// file cannot be found or its directory does not fit kMaxPath.
bool GetModuleDir(const void *pModule, char *pszOut);

// Copies pszSrc into pszDst (nDstSize bytes), cut to nDstSize - 1 and always
// zero-terminated when nDstSize > 0. A NULL source copies "". Returns the
// number of bytes copied, without the zero.
size_t CopyCutText(char *pszDst, size_t nDstSize, const char *pszSrc);

#endif
