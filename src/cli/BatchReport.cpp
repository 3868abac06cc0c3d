/*
 * Builds the report's JSON lines and writes them to a file or standard output. MakeReportEntry
 * turns a picture's outcome into an entry, ReportLine turns that into text, and BatchReport::Write
 * puts the text out under a lock. Names are bytes that need not be UTF-8, so JsonString replaces
 * what it cannot show and reports the loss, upon which ReportLine adds the exact bytes in hex.
 * Open must have returned before worker threads call Write, because it sets the descriptor without
 * the lock.
 */
#include "BatchReport.h"

#include "BatchProgress.h"
#include "LibraryError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at text[i], 0 when there is
// none (the ranges of the Unicode standard's table of well-formed byte
// sequences).
size_t Utf8SequenceLength(const std::string &text, size_t i)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the bounds of the second byte
    // Leads 0x80 to 0xc1 match no branch and end in 0: they are continuation bytes, or 0xc0 and
    // 0xc1, which could start overlong forms only.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;  // no overlong forms
        else if (lead == 0xed)
            high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed. The caller keeps i below size(), so
    // the subtraction cannot wrap.
    if (text.size() - i < length)
        return 0;
    // The narrowed bounds act here: e0 80 80 fails because 0x80 is below 0xa0, and ed a0 80
    // because 0xa0 is above 0x9f.
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf)
            return 0;
    }
    return length;
}

void AppendNumber(std::string &line, const char *key, const std::optional<long long> &value)
{
    line += ",\"";
    line += key;
    line += "\":";
    line += value ? std::to_string(*value) : "null";
}

void AppendName(std::string &line, const char *key, const std::string &name, bool &bLossy)
{
    line += ",\"";
    line += key;
    line += "\":";
    line += name.empty() ? "null" : JsonString(name, &bLossy);
}

std::optional<long long> KnownSize(int32_t value)
{
    // Zero and negative sizes both mean unknown and become null in the report.
    return value > 0 ? std::optional<long long>(value) : std::nullopt;
}

std::optional<long long> FileBytes(const std::string &path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a picture gives the picture's size. Directories,
    // devices and missing files give no size.
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<long long>(info.st_size);
}

} // namespace

std::string JsonString(const std::string &bytes, bool *pbLossy)
{
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        const size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            out += "\xef\xbf\xbd";  // U+FFFD
            if (pbLossy)
                *pbLossy = true;
            // Only one byte is passed over, so decoding picks up again at the very next one: e2 82
            // followed by 'A' gives two U+FFFD and then the A, which is not swallowed.
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(bytes, i, length);
            i += length;
            continue;
        }
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += static_cast<char>(byte);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string HexBytes(const std::string &bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

std::string ReportLine(const BatchReportEntry &entry)
{
    // One flag per name, so that a hex key is added just for the name that lost bytes. The other
    // strings are written without a flag, and a replaced byte in them leaves no trace beyond
    // U+FFFD.
    bool bSourceLossy = false, bOutputLossy = false;
    std::string line = "{\"source\":" + JsonString(entry.source, &bSourceLossy);
    AppendName(line, "output", entry.output, bOutputLossy);
    line += ",\"status\":";
    line += JsonString(entry.status);
    line += ",\"reason\":";
    line += entry.reason.empty() ? "null" : JsonString(entry.reason);
    line += ",\"reason_text\":";
    line += entry.reasonText.empty() ? "null" : JsonString(entry.reasonText);
    line += ",\"error_code\":";
    line += entry.errorCode.empty() ? "null" : JsonString(entry.errorCode);
    AppendNumber(line, "width_in", entry.widthIn);
    AppendNumber(line, "height_in", entry.heightIn);
    AppendNumber(line, "width_out", entry.widthOut);
    AppendNumber(line, "height_out", entry.heightOut);
    AppendNumber(line, "bytes_in", entry.bytesIn);
    AppendNumber(line, "bytes_out", entry.bytesOut);
    char milliseconds[32];
    // A negative time is written as 0.000, and so is a NaN, since its comparison is false; JSON
    // has no form for NaN.
    std::snprintf(milliseconds, sizeof(milliseconds), "%.3f", entry.milliseconds >= 0 ? entry.milliseconds : 0.0);
    line += ",\"milliseconds\":";
    line += milliseconds;
    if (bSourceLossy)
        line += ",\"source_hex\":\"" + HexBytes(entry.source) + "\"";
    if (bOutputLossy)
        line += ",\"output_hex\":\"" + HexBytes(entry.output) + "\"";
    line += "}\n";
    return line;
}

BatchReportEntry MakeReportEntry(const std::string &source, const std::string &outPath,
                                 const PictureOutcome &outcome)
{
    BatchReportEntry entry;
    entry.source = source;
    entry.output = outPath;
    switch (outcome.status) {
    case PictureStatus::Converted:
        entry.status = "converted";
        break;
    case PictureStatus::Skipped:
        entry.status = "skipped";
        entry.reason = "output is newer than the source";
        break;
    case PictureStatus::Failed:
        entry.status = "failed";
        entry.reason = ConvertStepLabel(outcome.step);
        entry.reasonText = outcome.failure.text;
        // Code 0 stands for no library code and leaves error_code null, while the step and the
        // text are still reported.
        if (outcome.failure.nCode != 0)
            entry.errorCode = LibraryErrorName(outcome.failure.nCode);
        break;
    }
    entry.widthIn = KnownSize(outcome.measures.nSourceWidth);
    entry.heightIn = KnownSize(outcome.measures.nSourceHeight);
    entry.widthOut = KnownSize(outcome.measures.nNewWidth);
    entry.heightOut = KnownSize(outcome.measures.nNewHeight);
    // The sizes are read from disk at this moment, so the entry has to be made after the output is
    // in place and before either file changes.
    entry.bytesIn = FileBytes(source);
    if (outcome.status != PictureStatus::Failed)
        entry.bytesOut = FileBytes(outPath);
    entry.milliseconds = outcome.milliseconds;
    return entry;
}

BatchReport::~BatchReport()
{
    // Standard output is borrowed and stays open for the rest of the process.
    if (m_bOwnsFd && m_fd >= 0)
        close(m_fd);
}

bool BatchReport::Open(const std::string &path, bool bAppend, std::string &error)
{
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_bOwnsFd = false;
        // Worded to follow "cannot write the report " in the message that Write forms.
        m_path = "on standard output";
        return true;
    }
    // O_APPEND: every line goes to the end as one write, also while another
    // run adds to the same file.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (bAppend ? O_APPEND : O_TRUNC);
    m_fd = open(path.c_str(), flags, 0666);
    if (m_fd < 0) {
        error = "cannot open the report " + EscapePath(path) + ": " + std::strerror(errno);
        return false;
    }
    m_bOwnsFd = true;
    m_path = EscapePath(path);
    struct stat info;
    // Starts as a newline so that a new, empty or non-regular file, or one whose last byte cannot
    // be read, gets no extra newline.
    char last = '\n';
    if (bAppend && fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        // The descriptor writes only; the last byte is read through another.
        const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            if (pread(reader, &last, 1, info.st_size - 1) != 1)
                last = '\n';
            close(reader);
        }
    }
    if (last != '\n' && write(m_fd, "\n", 1) != 1) {
        // The message is formed before close, which may change errno. Setting m_fd to -1 then
        // makes IsOpen false, turns Write into a no-op and keeps the destructor from closing the
        // descriptor again.
        error = "cannot write the report " + m_path + ": " + std::strerror(errno);
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void BatchReport::Write(const BatchReportEntry &entry)
{
    if (m_fd < 0)
        return;
    // The line is formed before the lock is taken, so threads wait for one another only while
    // writing.
    const std::string line = ReportLine(entry);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first error is kept and ends the output, so a line cut short stays the last one this run
    // writes.
    if (!m_writeError.empty())
        return;
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(m_fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes sets no errno; it is reported as a full disk rather than
        // tried again without end.
        if (n <= 0) {
            m_writeError = "cannot write the report " + m_path + ": " +
                           std::strerror(n < 0 ? errno : ENOSPC);
            return;
        }
        // write may take part of the line, for instance 100 of 300 bytes; the next round sends the
        // remaining 200 while the lock is still held.
        written += static_cast<size_t>(n);
    }
}

std::string BatchReport::WriteError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writeError;
}
