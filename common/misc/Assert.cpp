/*
 * Turns a failed check into one line of text and ends the process. AssertFailed shortens the
 * source path, passes the failure to the installed handler or the default one, and aborts once
 * that returns. The handler pointer and the failure count are atomic because threads share them.
 */
#include "Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef PELORIN_SOURCE_ROOT
#define PELORIN_SOURCE_ROOT ""
#endif

namespace {

std::atomic<AssertHandler> g_pHandler{nullptr};
std::atomic<int> g_nFailing{0};

} // namespace

AssertHandler SetAssertHandler(AssertHandler pHandler)
{
    return g_pHandler.exchange(pHandler);
}

char *FormatAssertMessage(char *pszOut, unsigned long nOutSize, const char *pszCondition,
                          const char *pszSource, int nLine)
{
    if (pszOut && nOutSize > 0)
        std::snprintf(pszOut, nOutSize, "Assertion failed: %s, file %s, line %d",
                      pszCondition ? pszCondition : "", pszSource ? pszSource : "", nLine);
    return pszOut;
}

void DefaultAssertHandler(const char *pszCondition, const char *pszSource, int nLine)
{
    char szMessage[1024];
    FormatAssertMessage(szMessage, sizeof szMessage, pszCondition, pszSource, nLine);
    std::fprintf(stderr, "%s\n", szMessage);
    std::fflush(stderr);
}

char *AssertSourceName(char *pszOut, unsigned long nOutSize, const char *pszFile)
{
    if (!pszOut || nOutSize == 0)
        return pszOut;
    const char *pszName = pszFile ? pszFile : "";
    const size_t nRoot = std::strlen(PELORIN_SOURCE_ROOT);
    // With the root "/src/", "/src/common/misc/CxList.cpp" becomes "common/misc/CxList.cpp".
    if (nRoot > 0 && std::strncmp(pszName, PELORIN_SOURCE_ROOT, nRoot) == 0)
        pszName += nRoot;
    std::snprintf(pszOut, nOutSize, "%s", pszName);
    // Drop the extension of the last path element only.
    char *pSlash = std::strrchr(pszOut, '/');
    // Searching after the last slash keeps a dot in a directory name: "a.b/Makefile" stays whole,
    // and so does ".profile", whose only dot comes first.
    char *pDot = std::strrchr(pSlash ? pSlash + 1 : pszOut, '.');
    if (pDot && pDot != (pSlash ? pSlash + 1 : pszOut))
        *pDot = '\0';
    return pszOut;
}

void AssertFailed(const char *pszCondition, const char *pszSource, int nLine)
{
    char szSource[512];
    AssertSourceName(szSource, sizeof szSource, pszSource);
    // A second failure (in the handler, or on another thread meanwhile) must
    // not loop through the handler again.
    if (g_nFailing.fetch_add(1) == 0) {
        // One load serves both the test and the call, so another thread's SetAssertHandler in
        // between cannot make the tested pointer null.
        AssertHandler pHandler = g_pHandler.load();
        (pHandler ? pHandler : &DefaultAssertHandler)(pszCondition, szSource, nLine);
    } else {
        DefaultAssertHandler(pszCondition, szSource, nLine);
    }
    std::abort();
}
