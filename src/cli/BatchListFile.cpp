/*
 * Reads a list in blocks and cuts it into entries. ReadPathList feeds each block to an
 * EntrySplitter, which carries an unfinished entry over to the next block, and calls Finish() once
 * the stream has ended without an error. ReadPathListFile adds the opening, the closing and the
 * wording of errors.
 */
#include "BatchListFile.h"

#include "BatchProgress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

class EntrySplitter {
public:
    EntrySplitter(bool bNullSeparated, PathListResult &result)
        : m_separator(bNullSeparated ? '\0' : '\n'), m_result(result)
    {
    }

    void Feed(const char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == m_separator) {
                EndEntry();
                continue;
            }
            // Set by any byte that is not the separator, so Finish() can tell an unfinished entry
            // from nothing: "a\nb" gives two entries, "a\n" only one.
            m_bOpen = true;
            if (c == '\0')
                m_bHasNul = true;
            // Lets in one byte more than the limit: a size of 4097 marks an entry as too long,
            // while one of exactly 4096 bytes is kept whole. Further bytes are dropped.
            if (m_entry.size() <= kMaxListEntry)
                m_entry += c;
        }
    }

    // The last entry needs no terminator.
    void Finish()
    {
        if (m_bOpen)
            EndEntry();
    }

private:
    void EndEntry()
    {
        // Tested before the length, since a NUL-separated list read as lines can be one huge line,
        // and the hint about -0 explains that better.
        if (m_bHasNul) {
            m_result.skipped.push_back("skipped (a NUL byte in a line; -0 reads NUL-separated lists): " +
                                       Shown());
        } else if (m_entry.size() > kMaxListEntry) {
            m_result.skipped.push_back("skipped (path too long): " + Shown());
        } else {
            m_result.paths.push_back(m_entry);
        }
        m_entry.clear();
        m_bOpen = false;
        m_bHasNul = false;
    }

    // The start of the entry, enough to find it in the list.
    std::string Shown() const
    {
        const size_t nShown = 80;
        return EscapePath(m_entry.substr(0, std::min(m_entry.size(), nShown))) +
               (m_entry.size() > nShown ? "..." : "");
    }

    const char m_separator;
    PathListResult &m_result;
    std::string m_entry;
    bool m_bOpen = false;
    bool m_bHasNul = false;
};

} // namespace

bool ReadPathList(std::FILE *stream, bool bNullSeparated, PathListResult &result, std::string &error)
{
    EntrySplitter splitter(bNullSeparated, result);
    char buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof(buffer), stream);
        splitter.Feed(buffer, got);
        // A short count means the end or an error, and ferror() tells which. On an error the
        // unfinished entry is dropped, but entries already in result stay there.
        if (got < sizeof(buffer)) {
            if (std::ferror(stream)) {
                error = std::strerror(errno);
                return false;
            }
            break;
        }
    }
    splitter.Finish();
    return true;
}

bool ReadPathListFile(const std::string &path, bool bNullSeparated, PathListResult &result,
                      std::string &error)
{
    const bool bStdin = path == "-";
    std::FILE *stream = bStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!stream) {
        error = "cannot open the list " + EscapePath(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string readError;
    const bool bRead = ReadPathList(stream, bNullSeparated, result, readError);
    // Standard input was not opened here, so it is left open.
    if (!bStdin)
        std::fclose(stream);
    if (!bRead)
        error = "cannot read the list " + (bStdin ? std::string("on standard input") : EscapePath(path)) +
                ": " + readError;
    return bRead;
}
