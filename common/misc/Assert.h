// Assert.h - assertions that stay active in every build.
//
// A failed assertion hands "condition, source, line" to the installed
// handler, then ends the program at once (std::abort): no destructor runs,
// nothing is saved, the state that broke the check is not trusted. The
// default handler writes
//     Assertion failed: <condition>, file <source>, line <n>
// and a newline to standard error. The GUI installs a handler that shows the
// same text in a message box first; the program still ends when the handler
// returns.
//
// The source is the file's path inside the source tree without its
// extension ("common/misc/CxList"); PELORIN_ASSERT_IN names it explicitly for
// a unit whose file name differs from the name users know it by.
#ifndef PELORIN_ASSERT_H
#define PELORIN_ASSERT_H

// Called with the condition's text, the source path (as above) and the line.
// Must not return to the failing code; returning simply lets the program end.
typedef void (*AssertHandler)(const char *pszCondition, const char *pszSource, int nLine);

// Installs pHandler; NULL restores the default handler (standard error).
// Returns the handler that was installed before.
AssertHandler SetAssertHandler(AssertHandler pHandler);

// The default handler: writes the message line to standard error.
void DefaultAssertHandler(const char *pszCondition, const char *pszSource, int nLine);

// Formats "Assertion failed: <condition>, file <source>, line <n>" into
// pszOut (nOutSize bytes, cut to nOutSize - 1 and always zero-terminated when
// nOutSize > 0). Returns pszOut. NULL texts are shown as "".
char *FormatAssertMessage(char *pszOut, unsigned long nOutSize, const char *pszCondition,
                          const char *pszSource, int nLine);

// Turns a compiler's __FILE__ into the source form above: the source tree's
// root and the extension are dropped. Writes into pszOut (nOutSize bytes).
// A path outside the tree keeps its directories. Returns pszOut.
char *AssertSourceName(char *pszOut, unsigned long nOutSize, const char *pszFile);

// Reports the failure through the handler and ends the program. pszSource is
// passed through AssertSourceName first. A handler that itself fails an
// assertion ends the program with the default handler's message.
[[noreturn]] void AssertFailed(const char *pszCondition, const char *pszSource, int nLine);

#define PELORIN_ASSERT(cond) \
    ((cond) ? (void)0 : AssertFailed(#cond, __FILE__, __LINE__))

#define PELORIN_ASSERT_IN(cond, source) \
    ((cond) ? (void)0 : AssertFailed(#cond, source, __LINE__))

#endif
