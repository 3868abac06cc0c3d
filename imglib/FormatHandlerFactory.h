// The handler factory: maps a file name's extension to a format code and
// makes the handler that reads and writes that format.
#ifndef RASTREL_FORMATHANDLERFACTORY_H
#define RASTREL_FORMATHANDLERFACTORY_H

#include <memory>

#include "FormatHandler.h"

namespace kit {

enum FormatCode {
    kFormatNone = 0,
    kFormatBmp = 1,
    kFormatPcx = 2,
    kFormatJpeg = 3,
    kFormatGif = 4,
    kFormatTga = 5,
    kFormatTiff = 6,
    kFormatPng = 7,
    kFormatPsd = 8,
    kFormatIco = 9,
    kFormatXpm = 10,
    kFormatOxo = 11,
};

class FormatHandlerFactory {
public:
    virtual ~FormatHandlerFactory() = default;
    // The code of the text after the last "." of path, lower-cased and
    // looked up exactly; kFormatNone without a "." or for an unknown one.
    virtual int FormatOf(const char *path) const;
    // A new handler for code; null when the format has none.
    virtual std::unique_ptr<FormatHandler> NewHandler(int code) const;

    std::unique_ptr<FormatHandler> NewHandlerFor(const char *path) const {
        return NewHandler(FormatOf(path));
    }
};

// The library's factory, made when the library is loaded.
const FormatHandlerFactory &CurrentFactory();

}  // namespace kit

#endif
