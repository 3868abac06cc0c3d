/*
 * Maps a file path to the table row for its format and makes the handler that reads or writes it.
 * The table is expanded at compile time from the macro list in the header and never changes
 * afterwards, so row pointers stay valid for the whole run. A path lookup cuts out the extension,
 * then searches the rows' extension lists for it. The reader and writer makers share one helper,
 * which adds the ability check and notes an error on failure.
 */
#include "Formats.h"

#include <cstring>

#include "FormatHandler.h"
#include "LastError.h"

namespace kit {

namespace {

// A row's position is its index, which is not its code: JPEG sits at index 1 but has code 3.
constexpr FormatInfo kFormats[] = {
#define RASTREL_FORMAT_ROW(code, id, name, extensions, mime, maker, abilities) \
    {kFormat##id, name, extensions, mime, maker, abilities},
    RASTREL_FORMAT_TABLE(RASTREL_FORMAT_ROW)
#undef RASTREL_FORMAT_ROW
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);

// The texts the format query copies out fit its documented size.
constexpr bool TextsFit() {
    for (const FormatInfo &format : kFormats)
        for (const char *text : {format.name, format.extensions, format.mimeType}) {
            size_t length = 0;
            while (text[length])
                ++length;
            // A text of exactly the maximum length fails too, which leaves room for the
            // terminating zero.
            if (length >= size_t(RASTREL_FORMAT_TEXT_MAX))
                return false;
        }
    return true;
}
static_assert(TextsFit(), "a format's name, extensions or MIME type is longer than RASTREL_FORMAT_TEXT_MAX");

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the space-separated list holds ext (length bytes) in any case.
bool ListHolds(const char *list, const char *ext, size_t length) {
    for (const char *p = list; *p;) {
        const char *end = std::strchr(p, ' ');
        const size_t wordLength = end ? size_t(end - p) : std::strlen(p);
        // Comparing lengths first keeps "jp" from matching "jpg". Only ext is lowered, so an
        // upper-case letter in the table would never match.
        if (wordLength == length) {
            size_t i = 0;
            while (i < length && Lower(ext[i]) == p[i])
                ++i;
            if (i == length)
                return true;
        }
        p += wordLength;
        while (*p == ' ')
            ++p;
    }
    return false;
}

const char *ExtensionOf(const char *path) {
    // A path ending in "." gives an empty string, not null; FormatOfExtension turns that away by
    // its zero length.
    const char *pDot = path ? std::strrchr(path, '.') : nullptr;
    return pDot ? pDot + 1 : nullptr;
}

// The handler for path from a row with the ability; null, the reason noted,
// otherwise. verb: what the library does not do with such files.
std::unique_ptr<FormatHandler> NewHandlerWith(const char *path, int32_t ability, const char *verb) {
    const FormatInfo *pFormat = FormatOfPath(path);
    // A known format lacking the ability fails like an unknown one: writing "a.heic" finds the
    // HEIF row, which only reads, and reports "the library writes no .heic files".
    if (!pFormat || !(pFormat->abilities & ability)) {
        const char *ext = ExtensionOf(path);
        if (!ext || !*ext)
            NoteErrorF(RASTREL_ERR_UNKNOWN_FORMAT, "the file name has no extension to tell its format");
        else
            NoteErrorF(RASTREL_ERR_UNKNOWN_FORMAT, "the library %s no .%s files", verb, ext);
        return nullptr;
    }
    std::unique_ptr<FormatHandler> handler = pFormat->make();
    if (!handler)
        NoteOutOfMemory();
    return handler;
}

}  // namespace

const FormatInfo *FormatAt(int index) {
    return index >= 0 && index < kFormatCount ? &kFormats[index] : nullptr;
}

int FormatCount() { return kFormatCount; }

int IndexOfFormat(const FormatInfo *pFormat) {
    // The subtraction is valid only for a pointer into kFormats, such as FormatAt or the lookups
    // return.
    return pFormat ? int(pFormat - kFormats) : -1;
}

const FormatInfo *FormatOfExtension(const char *ext, size_t length) {
    if (!ext || length == 0)
        return nullptr;
    for (const FormatInfo &format : kFormats)
        if (ListHolds(format.extensions, ext, length))
            return &format;
    return nullptr;
}

const FormatInfo *FormatOfPath(const char *path) {
    const char *ext = ExtensionOf(path);
    return ext ? FormatOfExtension(ext, std::strlen(ext)) : nullptr;
}

FormatCode FormatCodeOf(const char *path) {
    const FormatInfo *pFormat = FormatOfPath(path);
    return pFormat ? pFormat->code : kFormatNone;
}

std::unique_ptr<FormatHandler> NewReaderFor(const char *path) {
    return NewHandlerWith(path, RASTREL_FORMAT_READS, "reads");
}

std::unique_ptr<FormatHandler> NewWriterFor(const char *path) {
    return NewHandlerWith(path, RASTREL_FORMAT_WRITES, "writes");
}

}  // namespace kit
