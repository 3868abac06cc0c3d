// Moving Qt text into the program's fixed 8-bit buffers. Names cross as
// the bytes the file system holds (QFile::encodeName).
#ifndef PELORIN_TEXTBUFFERS_H
#define PELORIN_TEXTBUFFERS_H

#include <QString>

#include <cstddef>

// True when text's bytes and the terminating zero fit in nSize bytes.
bool FitsBuffer(size_t nSize, const QString &text);

// Copies text whole into pszOut (nSize bytes) and returns true; returns
// false and leaves pszOut empty when it does not fit, so a name is never
// cut into another one. pszOut NULL or nSize 0: false.
bool CopyWhole(char *pszOut, size_t nSize, const QString &text);

// Copies at most nSize - 1 bytes of text into pszOut, ending on a whole
// character, and terminates it. For texts that may be shortened (the
// appended text). pszOut NULL or nSize 0: nothing is written.
void CopyCut(char *pszOut, size_t nSize, const QString &text);

#endif
