/*
 * Turns the end of each picture into text on one stream: numbered lines in a log, a redrawn bar on
 * a terminal, failures alone when quiet. The outcome methods take m_mutex, build their line and
 * hand it to EndOneLocked, which counts the picture and chooses the form. The methods ending in
 * Locked rely on the caller holding that mutex; it is not recursive, so they must not take it
 * again. Finish belongs after the last picture, since a later one would draw the bar anew.
 */
#include "BatchProgress.h"

namespace {

const int kBarCells = 30;

std::string CountText(int nDone, int nTotal)
{
    return std::to_string(nDone) + "/" + std::to_string(nTotal);
}

} // namespace

std::string EscapePath(const std::string &path)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would pass the test for
        // values below 0x20.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Quiet clears m_bTerminal, so no bar is drawn and failures take the numbered log form even on a
// terminal.
BatchProgress::BatchProgress(std::FILE *stream, bool bTerminal, int nTotal, bool bQuiet)
    : m_pStream(stream), m_bTerminal(bTerminal && !bQuiet), m_bQuiet(bQuiet), m_nTotal(nTotal)
{
    if (m_bTerminal) {
        std::lock_guard<std::mutex> lock(m_mutex);
        DrawBarLocked();
    }
}

void BatchProgress::Converted(const std::string &source, const std::string &outPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EndOneLocked("converted: " + EscapePath(source) + " -> " + EscapePath(outPath), false);
}

void BatchProgress::Skipped(const std::string &source, const std::string &outPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EndOneLocked("skipped (output is newer): " + EscapePath(source) + " -> " + EscapePath(outPath), false);
}

void BatchProgress::Failed(const std::string &source, const std::string &outPath, const std::string &why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The reason may hold a file's name, or bytes of a damaged file.
    std::string line = "failed (" + EscapePath(why) + "): " + EscapePath(source);
    if (!outPath.empty())
        line += " -> " + EscapePath(outPath);
    EndOneLocked(line, true);
}

void BatchProgress::EndOneLocked(const std::string &line, bool bShownOnTerminal)
{
    // Counted before the quiet return, so a failure after two silent successes still reads [3/N].
    ++m_nDone;
    if (m_bQuiet && !bShownOnTerminal)
        return;
    if (!m_bTerminal) {
        WriteLocked("[" + CountText(m_nDone, m_nTotal) + "] " + line + "\n");
        return;
    }
    if (bShownOnTerminal) {
        // The cursor stands behind the bar, so the bar must go before the line is written.
        ClearBarLocked();
        WriteLocked(line + "\n");
    }
    DrawBarLocked();
}

void BatchProgress::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The finished bar stays on screen, above the closing count.
    if (m_bTerminal && m_bBarShown) {
        WriteLocked("\n");
        m_bBarShown = false;
    }
}

void BatchProgress::WriteLocked(const std::string &text)
{
    // One write per line keeps lines whole even if another process shares
    // the stream.
    std::fwrite(text.data(), 1, text.size(), m_pStream);
    std::fflush(m_pStream);
}

void BatchProgress::DrawBarLocked()
{
    // The division rounds down, so the bar fills only at the end: 7 of 9 gives 23 cells and 77%.
    // m_nDone must not pass m_nTotal, or the count of dots goes negative and converts to a huge
    // size_t.
    const int filled = m_nTotal > 0 ? static_cast<int>(static_cast<long long>(m_nDone) * kBarCells / m_nTotal)
                                    : kBarCells;
    const int percent = m_nTotal > 0 ? static_cast<int>(static_cast<long long>(m_nDone) * 100 / m_nTotal) : 100;
    std::string bar = "\r[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarCells - filled), '.');
    bar += "] " + CountText(m_nDone, m_nTotal) + " (" + std::to_string(percent) + "%)\x1b[K";
    WriteLocked(bar);
    m_bBarShown = true;
}

void BatchProgress::ClearBarLocked()
{
    if (!m_bBarShown)
        return;
    WriteLocked("\r\x1b[K");
    m_bBarShown = false;
}
