// The formats the library knows: one table, read by the loads and saves
// (which handler a path's extension selects), by the format query of
// Rastrel.h (Rastrel_GetFormatCount, Rastrel_GetFormatInfo,
// Rastrel_FindFormat) and by the choices of a save.
//
// A new format is one row here and one handler file, FormatHandler_NAME.cpp,
// that defines the row's maker.
#ifndef RASTREL_FORMATS_H
#define RASTREL_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Rastrel.h"

namespace kit {

class FormatHandler;

// One row per format:
//   X(code, Id, name, extensions, MIME type, maker, abilities)
// code: the format's number, which never changes (stored numbering; 0 is
//   no format; 12 and up came with the newer formats). Numbers 2 (PCX),
//   8 (PSD), 9 (ICO), 10 (XPM) and 11 (OXO) were given to formats the
//   library never had a handler for; they stay taken so that no new format
//   reuses one, and files of those types are refused as of an unknown
//   format like any other.
// extensions: lower case, separated by spaces, the one a save names its
//   files with first; matched against the text after a path's last ".",
//   in any case.
// maker: makes the handler that reads and writes the format (declared
//   below, defined in the handler's file).
// abilities: RASTREL_FORMAT_* of Rastrel.h.
#define RASTREL_FORMAT_TABLE(X)                                                                  \
    X(1, Bmp, "BMP", "bmp", "image/bmp", NewBmpHandler, RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES) \
    X(3, Jpeg, "JPEG", "jpg jpeg", "image/jpeg", NewJpegHandler,                                 \
      RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES | RASTREL_FORMAT_SAVE_CHOICES |               \
          RASTREL_FORMAT_PROGRESSIVE | RASTREL_FORMAT_KEEPS_ICC | RASTREL_FORMAT_KEEPS_EXIF |    \
          RASTREL_FORMAT_KEEPS_XMP | RASTREL_FORMAT_LOSSLESS)                                    \
    X(4, Gif, "GIF", "gif", "image/gif", NewGifHandler, RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES) \
    X(5, Tga, "TGA", "tga", "image/x-tga", NewTgaHandler, RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES) \
    X(6, Tiff, "TIFF", "tif tiff", "image/tiff", NewTiffHandler,                                 \
      RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES)                                              \
    X(7, Png, "PNG", "png", "image/png", NewPngHandler, RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES) \
    X(12, Webp, "WebP", "webp", "image/webp", NewWebpHandler, kModernFormat)                   \
    X(13, Avif, "AVIF", "avif", "image/avif", NewAvifHandler, kModernFormat & ~RASTREL_FORMAT_LOSSLESS) \
    X(14, Jxl, "JPEG XL", "jxl", "image/jxl", NewJxlHandler, kModernFormat)                    \
    X(15, Heif, "HEIF", "heic heif", "image/heic", NewHeifHandler, RASTREL_FORMAT_READS)

// What the newer formats (WebP, AVIF, JPEG XL) do: read, write lossy at a
// quality (within a size limit), keep every kind of metadata, and store
// pictures losslessly.
constexpr int32_t kModernFormat = RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES | RASTREL_FORMAT_SAVE_CHOICES |
                                  RASTREL_FORMAT_KEEPS_ICC | RASTREL_FORMAT_KEEPS_EXIF |
                                  RASTREL_FORMAT_KEEPS_XMP | RASTREL_FORMAT_LOSSLESS;

enum FormatCode : int {
    kFormatNone = 0,
#define RASTREL_FORMAT_CODE(code, id, name, extensions, mime, maker, abilities) kFormat##id = code,
    RASTREL_FORMAT_TABLE(RASTREL_FORMAT_CODE)
#undef RASTREL_FORMAT_CODE
};

#define RASTREL_FORMAT_MAKER(code, id, name, extensions, mime, maker, abilities) \
    std::unique_ptr<FormatHandler> maker();
RASTREL_FORMAT_TABLE(RASTREL_FORMAT_MAKER)
#undef RASTREL_FORMAT_MAKER

struct FormatInfo {
    FormatCode code;
    const char *name;
    const char *extensions;
    const char *mimeType;
    std::unique_ptr<FormatHandler> (*make)();
    int32_t abilities;
};

// The rows, in the table's order.
const FormatInfo *FormatAt(int index);
int FormatCount();
int IndexOfFormat(const FormatInfo *pFormat);

// The row whose extensions hold ext (length bytes, any case); null for none.
const FormatInfo *FormatOfExtension(const char *ext, size_t length);
// The row of the text after path's last "."; null without a "." or for an
// extension no row has.
const FormatInfo *FormatOfPath(const char *path);
// The format's code for path; kFormatNone when FormatOfPath has none.
FormatCode FormatCodeOf(const char *path);

// A handler that reads (or writes) the file at path, by its extension; null
// with the reason noted (LastError.h) when no format that does has it, or
// memory ran out.
std::unique_ptr<FormatHandler> NewReaderFor(const char *path);
std::unique_ptr<FormatHandler> NewWriterFor(const char *path);

}  // namespace kit

#endif
