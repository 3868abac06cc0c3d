// OutputFormat - the file formats a conversion writes, one row each: the
// name pelorin-batch's --format and the settings file's key Format take,
// the extension the new file's name ends in, and the caption the options
// dialog shows. JPEG is the first row and the default.
#ifndef PELORIN_OUTPUTFORMAT_H
#define PELORIN_OUTPUTFORMAT_H

#include <stdint.h>

#include <string>
#include <string_view>

//   X(Id, name, extension, caption)
#define PELORIN_OUTPUT_FORMATS(X)      \
    X(Jpeg, "jpeg", ".jpg", "JPEG")    \
    X(WebP, "webp", ".webp", "WebP")   \
    X(Avif, "avif", ".avif", "AVIF")   \
    X(Jxl, "jxl", ".jxl", "JPEG XL")

enum class OutputFormat : int32_t {
#define PELORIN_OUTPUT_FORMAT_ENUM(id, name, extension, caption) id,
    PELORIN_OUTPUT_FORMATS(PELORIN_OUTPUT_FORMAT_ENUM)
#undef PELORIN_OUTPUT_FORMAT_ENUM
};

// The number of rows, and the row at nIndex (0 .. count - 1) as a value.
constexpr int kOutputFormatCount = 0
#define PELORIN_OUTPUT_FORMAT_COUNT(id, name, extension, caption) +1
    PELORIN_OUTPUT_FORMATS(PELORIN_OUTPUT_FORMAT_COUNT)
#undef PELORIN_OUTPUT_FORMAT_COUNT
    ;

// The row's texts: "webp", ".webp", "WebP". A value outside the table
// reads as JPEG's row.
const char *OutputFormatName(OutputFormat nFormat);
const char *OutputFormatExtension(OutputFormat nFormat);
const char *OutputFormatCaption(OutputFormat nFormat);

// Every row's name, as a choice is offered: "jpeg, webp, avif or jxl".
std::string OutputFormatChoices();

// The format named name ("jpeg", "webp", "avif", "jxl", as written; no
// other spelling). false, *pFormat untouched, for any other text.
bool OutputFormatOfName(std::string_view name, OutputFormat *pFormat);

// What the bound library can do with the format, as Rastrel_FindFormat
// tells it for the format's extension (RASTREL_FORMAT_* bits). A library
// without the format query writes JPEG alone: JPEG then has the abilities
// its other exports show (writes; save choices with
// Rastrel_SaveImageObjectEx; keeps metadata with Rastrel_CopyImageMetadata),
// every other format none. 0 when no library is loaded.
int32_t OutputFormatAbilities(OutputFormat nFormat);

// true when the bound library writes the format.
bool CanWriteFormat(OutputFormat nFormat);

// true when the bound library stores pictures in the format without loss
// (Rastrel_TranscodeLossless, and the format's RASTREL_FORMAT_LOSSLESS).
bool CanWriteLosslessly(OutputFormat nFormat);

// The names of the formats the bound library stores without loss, as
// --format takes them: "jpeg, webp or jxl"; "" for none.
std::string LosslessFormatNames();

#endif
