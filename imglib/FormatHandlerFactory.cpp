/*
 * Turns a path into a format code through a table of extensions, then a code into a new handler
 * through a switch. The steps are separate, so a known extension can still yield no handler:
 * "a.psd" gives kFormatPsd, for which NewHandler returns null. Callers share one constant factory.
 */
#include "FormatHandlerFactory.h"

#include <cstring>
#include <new>

namespace kit {

namespace {

struct FormatEntry {
    const char *extension;
    int code;
};

constexpr FormatEntry kFormats[] = {
    {"jpg", kFormatJpeg}, {"jpeg", kFormatJpeg}, {"gif", kFormatGif},
    {"png", kFormatPng},  {"tif", kFormatTiff},  {"tiff", kFormatTiff},
    {"bmp", kFormatBmp},  {"tga", kFormatTga},   {"pcx", kFormatPcx},
    {"psd", kFormatPsd},  {"ico", kFormatIco},   {"xpm", kFormatXpm},
    {"oxo", kFormatOxo},
};

// Longest extension in the table; anything longer cannot match.
constexpr size_t kMaxExtension = 4;

// Made before the first call into the library and released at unload; read
// only, so threads may share it.
const FormatHandlerFactory g_Factory;

}  // namespace

int FormatHandlerFactory::FormatOf(const char *path) const {
    if (!path)
        return kFormatNone;
    // The last dot may sit in a directory name: "a.b/c" leaves "b/c", which matches no entry.
    const char *pDot = std::strrchr(path, '.');
    if (!pDot)
        return kFormatNone;
    const char *pExt = pDot + 1;
    const size_t length = std::strlen(pExt);
    // This bound also keeps the copy below inside lower, whose five bytes hold four characters and
    // the zero.
    if (length > kMaxExtension)
        return kFormatNone;
    char lower[kMaxExtension + 1];
    // Runs through length itself to copy the terminating zero strcmp needs: "JPG" takes four
    // passes.
    for (size_t i = 0; i <= length; ++i) {
        const char c = pExt[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const FormatEntry &entry : kFormats)
        if (std::strcmp(entry.extension, lower) == 0)
            return entry.code;
    return kFormatNone;
}

std::unique_ptr<FormatHandler> FormatHandlerFactory::NewHandler(int code) const {
    switch (code) {
    case kFormatJpeg: return NewJpegHandler();
    case kFormatGif: return NewGifHandler();
    case kFormatPng: return NewPngHandler();
    case kFormatTiff: return NewTiffHandler();
    case kFormatBmp: return NewBmpHandler();
    case kFormatTga: return NewTgaHandler();
    default: return nullptr;
    }
}

const FormatHandlerFactory &CurrentFactory() { return g_Factory; }

}  // namespace kit
