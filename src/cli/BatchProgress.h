// BatchProgress: what the user sees of a batch on standard error. On a
// terminal a bar with a count, redrawn in place, with failures printed
// above it; elsewhere (a log, a pipe) one plain line per finished picture.
// Quiet (--quiet): the failures' lines alone, anywhere.
// Every method may be called from any worker thread.
#ifndef PELORIN_CLI_BATCHPROGRESS_H
#define PELORIN_CLI_BATCHPROGRESS_H

#include <cstdio>
#include <mutex>
#include <string>

// The printable form of a path: bytes below 0x20, 0x7f and the backslash as
// C escapes (\n, \t, \\, \x1b ...), so that one picture stays on one line;
// other bytes, UTF-8 among them, pass unchanged.
std::string EscapePath(const std::string &path);

class BatchProgress {
public:
    BatchProgress(std::FILE *stream, bool bTerminal, int nTotal, bool bQuiet = false);

    // A picture has been written to outPath.
    void Converted(const std::string &source, const std::string &outPath);
    // A picture failed: why is its step and reason ("read: Premature end of
    // JPEG file").
    void Failed(const std::string &source, const std::string &outPath, const std::string &why);
    // A picture was passed over: its output is newer than the source.
    void Skipped(const std::string &source, const std::string &outPath);
    // Ends the bar's line; the caller prints the closing count after it.
    void Finish();

private:
    // One more picture ended, with line (no count, no newline) to say so:
    // after the count in a log; on a terminal the bar moves, with line
    // printed above it when bShownOnTerminal.
    void EndOneLocked(const std::string &line, bool bShownOnTerminal);
    void WriteLocked(const std::string &text);
    void DrawBarLocked();
    void ClearBarLocked();

    std::FILE *m_pStream = nullptr;
    bool m_bTerminal = false;
    bool m_bQuiet = false;
    int m_nTotal = 0;
    int m_nDone = 0;
    bool m_bBarShown = false;
    std::mutex m_mutex;
};

#endif
