/*
 * Puts text, in the file name encoding, into fixed char buffers: CopyWhole refuses what is too
 * long, CopyCut shortens it.
 */
#include "TextBuffers.h"

#include <QFile>

#include <cstring>

bool FitsBuffer(size_t nSize, const QString &text)
{
    // Strictly less, to leave a byte for the terminator: with nSize 8, 7 bytes fit and 8 do not.
    return static_cast<size_t>(QFile::encodeName(text).size()) < nSize;
}

bool CopyWhole(char *pszOut, size_t nSize, const QString &text)
{
    if (!pszOut || nSize == 0)
        return false;
    const QByteArray bytes = QFile::encodeName(text);
    if (static_cast<size_t>(bytes.size()) >= nSize) {
        pszOut[0] = '\0';
        return false;
    }
    std::memcpy(pszOut, bytes.constData(), static_cast<size_t>(bytes.size()));
    pszOut[bytes.size()] = '\0';
    return true;
}

void CopyCut(char *pszOut, size_t nSize, const QString &text)
{
    if (!pszOut || nSize == 0)
        return;
    const QByteArray bytes = QFile::encodeName(text);
    // With nSize 4, "abé" is 4 bytes, so n starts at 3, on the second byte of "é", and drops to 2,
    // giving "ab".
    size_t n = qMin(static_cast<size_t>(bytes.size()), nSize - 1);
    // Back off over UTF-8 continuation bytes so no character is split.
    if (n < static_cast<size_t>(bytes.size()))
        while (n > 0 && (static_cast<unsigned char>(bytes[static_cast<int>(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(pszOut, bytes.constData(), n);
    pszOut[n] = '\0';
}
