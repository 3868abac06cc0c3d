#include "WinUtil.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

size_t CopyCutText(char *pszDst, size_t nDstSize, const char *pszSrc)
{
    if (!pszDst || nDstSize == 0)
        return 0;
    const char *pszText = pszSrc ? pszSrc : "";
    size_t nLength = std::strlen(pszText);
    if (nLength > nDstSize - 1)
        nLength = nDstSize - 1;
    std::memcpy(pszDst, pszText, nLength);
    pszDst[nLength] = '\0';
    return nLength;
}

bool GetModuleDir(const void *pModule, char *pszOut)
{
    if (!pszOut)
        return false;
    pszOut[0] = '\0';

    char szPath[4096];
    if (!pModule) {
        const ssize_t nLength = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
        if (nLength <= 0 || static_cast<size_t>(nLength) >= sizeof szPath - 1)
            return false;
        szPath[nLength] = '\0';
    } else {
        Dl_info info;
        if (!dladdr(pModule, &info) || !info.dli_fname || info.dli_fname[0] == '\0')
            return false;
        // A shared object found by name may be given relative to the current
        // directory; make it absolute so the result names a directory.
        if (info.dli_fname[0] != '/') {
            if (!realpath(info.dli_fname, szPath))
                return false;
        } else {
            CopyCutText(szPath, sizeof szPath, info.dli_fname);
        }
    }

    // The directory is everything up to and including the last "/".
    const char *pSlash = std::strrchr(szPath, '/');
    if (!pSlash)
        return false;
    const size_t nDir = static_cast<size_t>(pSlash - szPath) + 1;
    if (nDir >= kMaxPath)
        return false;
    std::memcpy(pszOut, szPath, nDir);
    pszOut[nDir] = '\0';
    return true;
}
