// BatchReport: the --report file, one JSON object per line for every
// picture, written as the picture ends so that a run killed half-way leaves
// a file whose every complete line is valid.
#ifndef PELORIN_CLI_BATCHREPORT_H
#define PELORIN_CLI_BATCHREPORT_H

#include "BatchRun.h"

#include <mutex>
#include <optional>
#include <string>

// What a report line tells of one picture. Values left empty are written as
// null: what the run did not learn (the sizes of a picture not decoded).
struct BatchReportEntry {
    std::string source;
    std::string output;  // empty when no output name could be formed: null
    const char *status = "converted";  // "converted", "skipped" or "failed"
    std::string reason;  // why skipped, or the step that failed; empty for converted: null
    std::string reasonText;  // a failure's reason in the library's or the system's words; empty: null
    std::string errorCode;   // the library's code of it, by its stable name ("damaged"); empty: null
    std::optional<long long> widthIn, heightIn, widthOut, heightOut;
    std::optional<long long> bytesIn, bytesOut;
    double milliseconds = 0;
};

// A JSON string (with its quotes) for any bytes. Valid UTF-8 is written as
// it is, but for '"', '\\' and the control characters U+0000..U+001F and
// U+007F, which are escaped (\n, \t ... or \u00XX). A byte that is not part
// of a well-formed UTF-8 sequence (overlong forms and encoded surrogates
// included) becomes U+FFFD, so that the text is valid for every JSON reader;
// *pbLossy (may be NULL) is then set to true.
std::string JsonString(const std::string &bytes, bool *pbLossy = nullptr);

// The bytes as lowercase hex digits, two per byte.
std::string HexBytes(const std::string &bytes);

// One report line, "\n" included. Its keys, in this order: source, output,
// status, reason, reason_text, error_code, width_in, height_in, width_out,
// height_out, bytes_in, bytes_out, milliseconds; then source_hex or
// output_hex, the exact bytes in hex, for a name that is not valid UTF-8
// (its string shows U+FFFD).
std::string ReportLine(const BatchReportEntry &entry);

// The entry of a picture of the run that ended with outcome. The reason:
// for a failure the step's label ("read"), with the reason's text and the
// library's code by name (LibraryErrorName) when known; for a skip that
// the output is newer. Widths and heights come from the outcome's measures
// (a size of 0 is unknown); the bytes from the files as they are now,
// bytes_out for a picture converted or skipped only.
BatchReportEntry MakeReportEntry(const std::string &source, const std::string &outPath,
                                 const PictureOutcome &outcome);

class BatchReport {
public:
    BatchReport() = default;
    ~BatchReport();
    BatchReport(const BatchReport &) = delete;
    BatchReport &operator=(const BatchReport &) = delete;

    // Creates or empties the file at path (with bAppend: creates it or adds
    // to its end, as --report-append does for a share run again), or takes
    // standard output for "-". A file added to that ends inside a line (a
    // write cut short by a full disk) gets a newline first, so that every
    // new line is whole. false with error set when it cannot be opened.
    bool Open(const std::string &path, bool bAppend, std::string &error);
    bool IsOpen() const { return m_fd >= 0; }

    // Writes the entry's line straight to the file (no buffer in this
    // process, so a kill loses no finished line), under a lock so that lines
    // from several threads never mix. Safe from any thread; a no-op when not
    // open. After a failed write (a full disk) nothing more is written and
    // WriteError tells why.
    void Write(const BatchReportEntry &entry);
    std::string WriteError();

private:
    int m_fd = -1;
    bool m_bOwnsFd = false;
    std::string m_path;
    std::string m_writeError;
    std::mutex m_mutex;
};

#endif
