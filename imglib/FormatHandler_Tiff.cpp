// TIFF through libtiff.
//
// The first page is read through libtiff's RGBA interface, which knows
// every photometric and sample layout: 32-bit with alpha when the page has
// an alpha sample, else 24-bit. Plain 8-bit RGB and grey pages skip it: their
// strips and tiles go straight into the 24-bit rows. libtiff's messages are silenced per file
// (no process-wide handler is touched). Any error libtiff reports while the
// pixels are read -- a strip or tile that does not decode, data that ends
// early -- fails the load, and a page whose strips are too few bytes to
// hold its pixels is refused before anything is allocated for them.
//
// Writing: LZW with horizontal differencing; 24-bit as RGB, 32-bit as RGBA
// (as RGB when no pixel has its fourth byte set), 1, 4 and 8-bit as palette
// pictures, 16-bit widened to RGB.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <tiffio.h>

#include "ByteIo.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LastError.h"
#include "LoadEstimate.h"
#include "PixelRows.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// libtiff reaches the file through these, over a stdio stream we own.
tmsize_t StreamRead(thandle_t h, void *pBuffer, tmsize_t size) {
    return tmsize_t(std::fread(pBuffer, 1, size_t(size), static_cast<FILE *>(h)));
}
tmsize_t StreamWrite(thandle_t h, void *pBuffer, tmsize_t size) {
    return tmsize_t(std::fwrite(pBuffer, 1, size_t(size), static_cast<FILE *>(h)));
}
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
    FILE *pFile = static_cast<FILE *>(h);
    if (offset > toff_t(INT64_MAX) || fseeko(pFile, off_t(offset), whence) != 0)
        return toff_t(-1);
    return toff_t(ftello(pFile));
}
int StreamClose(thandle_t) { return 0; }  // the stream's owner closes it
toff_t StreamSize(thandle_t h) {
    FILE *pFile = static_cast<FILE *>(h);
    struct stat st;
    if (fileno(pFile) >= 0)
        return fstat(fileno(pFile), &st) == 0 ? toff_t(st.st_size) : 0;
    // The file being written has no descriptor of its own: its end tells.
    const off_t at = ftello(pFile);
    if (at < 0 || fseeko(pFile, 0, SEEK_END) != 0)
        return 0;
    const off_t size = ftello(pFile);
    fseeko(pFile, at, SEEK_SET);
    return size < 0 ? 0 : toff_t(size);
}
int NoMap(thandle_t, void **, toff_t *) { return 0; }
void NoUnmap(thandle_t, void *, toff_t) {}

int Quiet(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// What the error handler of one open file saw: any error of the pixel read
// fails it, and its text (the first such) is the reason; an error while
// the file is opened or its directory read fails only when the call that
// met it fails, and then the last one is the reason.
struct TiffErrors {
    explicit TiffErrors(const char *name) : name(name) {}
    const char *name;  // the file's name as libtiff was given it
    bool reading = false;
    bool failed = false;
    char text[kErrorTextBytes] = {};
};

__attribute__((format(printf, 4, 0))) int KeepError(TIFF *, void *pData, const char *, const char *format,
                                                   va_list args) {
    TiffErrors *pErrors = static_cast<TiffErrors *>(pData);
    if (!pErrors || (pErrors->reading && pErrors->failed))
        return 1;
    // libtiff's own words. The module it names (a function, or the file)
    // says nothing to a user, nor does the file's name that some messages
    // start with: the caller knows which file it asked for.
    char message[kErrorTextBytes];
    std::vsnprintf(message, sizeof message, format, args);
    const size_t nameLength = std::strlen(pErrors->name);
    const char *text = message;
    if (nameLength > 0 && std::strncmp(message, pErrors->name, nameLength) == 0 &&
        std::strncmp(message + nameLength, ": ", 2) == 0)
        text += nameLength + 2;
    std::snprintf(pErrors->text, sizeof pErrors->text, "%s", text);
    if (pErrors->reading)
        pErrors->failed = true;
    return 1;
}

// Notes what libtiff said last as the reason of a failure (damage, unless
// it says the file is no TIFF), or fallback when it said nothing.
void NoteTiffError(const TiffErrors &errors, const char *fallback) {
    if (!errors.text[0]) {
        NoteError(RASTREL_ERR_DAMAGED, fallback);
        return;
    }
    const bool notTiff = std::strncmp(errors.text, "Not a TIFF", 10) == 0 ||
                         std::strstr(errors.text, "bad magic number") != nullptr;
    NoteError(notTiff ? RASTREL_ERR_UNKNOWN_FORMAT : RASTREL_ERR_DAMAGED, errors.text);
}

// pErrors, when given, keeps the errors libtiff reports on the file.
TIFF *OpenStream(const char *name, const char *mode, FILE *pFile, TiffErrors *pErrors = nullptr) {
    TIFFOpenOptions *pOptions = TIFFOpenOptionsAlloc();
    if (!pOptions) {
        NoteOutOfMemory();
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(pOptions, KeepError, pErrors);
    TIFFOpenOptionsSetWarningHandlerExtR(pOptions, Quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(pOptions, tmsize_t(kMaxPixelBytes));
    TIFF *pTiff = TIFFClientOpenExt(name, mode, pFile, StreamRead, StreamWrite, StreamSeek,
                                    StreamClose, StreamSize, NoMap, NoUnmap, pOptions);
    TIFFOpenOptionsFree(pOptions);
    return pTiff;
}

bool HasAlpha(TIFF *pTiff) {
    uint16_t count = 0;
    uint16_t *pTypes = nullptr;
    if (!TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &count, &pTypes) || !count || !pTypes)
        return false;
    return pTypes[0] == EXTRASAMPLE_ASSOCALPHA || pTypes[0] == EXTRASAMPLE_UNASSALPHA;
}

// The most bytes one byte of a strip can decode to, by compression, or 0
// where no bound is known (JPEG, fax codes and the rest), which skips the
// check below. Deflate reaches about 1032, LZW's codes of 9 bits and more
// name strings of at most 4096 bytes, PackBits makes 128 bytes of 2.
uint64_t MostExpansion(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        return 4096;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 1100;
    default:
        return 0;
    }
}

// False when the strips (or tiles) the file holds cannot decode to the
// page's pixels at their compression's highest ratio: a file of a few
// hundred bytes that claims one 16384 x 16384 deflate strip is refused
// here, before its picture is allocated. Byte counts are taken as far as
// the file holds them; a little slack keeps rounding at strip ends from
// mattering.
bool StripsCanHoldPage(TIFF *pTiff, uint32_t height, uint64_t fileSize) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_COMPRESSION, &compression);
    const uint64_t ratio = MostExpansion(compression);
    if (!ratio)
        return true;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    // Rows are at most 2^35 bytes (65535 pixels of 65535 samples of 64
    // bits, or one sample in each of 65535 planes), 65535 of them: fits.
    const uint64_t needed = uint64_t(TIFFScanlineSize64(pTiff)) * height * planes;
    constexpr uint64_t kSlack = 1u << 20;
    const uint64_t enough = needed > kSlack ? (needed - kSlack + ratio - 1) / ratio : 0;
    uint64_t held = 0;  // below enough plus one file size: no overflow
    const uint32_t strips = TIFFNumberOfStrips(pTiff);
    for (uint32_t i = 0; i < strips && held < enough; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(pTiff, i);
        const uint64_t count = TIFFGetStrileByteCount(pTiff, i);
        if (offset < fileSize)
            held += count < fileSize - offset ? count : fileSize - offset;
    }
    return held >= enough;
}

// Pages whose strips or tiles already hold the 24-bit picture's samples in
// order: 8-bit unsigned RGB or grey, one plane, no extra samples, rows from
// the top. Those are read into the picture's rows directly, the samples put
// in blue, green, red order, which gives the RGBA interface's pixels
// without its 32-bit page. Any other page goes through that interface.
bool ReadsDirect(TIFF *pTiff) {
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, format = 0, orientation = 0;
    uint16_t extraCount = 0;
    uint16_t *pExtra = nullptr;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &extraCount, &pExtra);
    if (!TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples == 3;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
    return (rgb || grey) && bits == 8 && planar == PLANARCONFIG_CONTIG &&
           format == SAMPLEFORMAT_UINT && orientation == ORIENTATION_TOPLEFT && extraCount == 0;
}

// Rows [top, top + rows) of columns [left, left + columns), from a block of
// samples stride bytes a row, into the picture.
void PutSamples(const uint8_t *pSource, size_t stride, uint32_t samples, uint32_t left,
                uint32_t columns, uint32_t top, uint32_t rows, KitImage *pImage) {
    for (uint32_t r = 0; r < rows; ++r, pSource += stride) {
        uint8_t *pOut = pImage->Row(int32_t(top + r)) + size_t(left) * 3;
        const uint8_t *p = pSource;
        if (samples == 3) {
            for (uint32_t x = 0; x < columns; ++x, p += 3, pOut += 3) {
                pOut[0] = p[2];
                pOut[1] = p[1];
                pOut[2] = p[0];
            }
        } else {
            for (uint32_t x = 0; x < columns; ++x, ++p, pOut += 3)
                pOut[0] = pOut[1] = pOut[2] = *p;
        }
    }
}

enum class DirectRead { Done, Failed, Short };

// Reads every strip or tile in turn and stops at the first that fails.
// Short when one decoded to fewer bytes than its rows need without an
// error: the RGBA interface then reads the page, as it always did.
DirectRead ReadPageDirect(TIFF *pTiff, KitImage *pImage, uint32_t width, uint32_t height) {
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool tiled = TIFFIsTiled(pTiff) != 0;
    const uint64_t blockBytes = uint64_t(tiled ? TIFFTileSize64(pTiff) : TIFFStripSize64(pTiff));
    if (blockBytes == 0 || blockBytes > kMaxPixelBytes)
        return DirectRead::Failed;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(blockBytes)]);
    if (!block)
        return DirectRead::Failed;
    if (!tiled) {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(pTiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0 || rowsPerStrip > height)
            rowsPerStrip = height;
        const size_t stride = size_t(width) * samples;
        for (uint32_t top = 0, strip = 0; top < height; top += rowsPerStrip, ++strip) {
            const uint32_t rows = rowsPerStrip < height - top ? rowsPerStrip : height - top;
            const tmsize_t want = tmsize_t(stride * rows);
            if (uint64_t(want) > blockBytes)
                return DirectRead::Short;
            const tmsize_t got = TIFFReadEncodedStrip(pTiff, strip, block.get(), want);
            if (got < 0)
                return DirectRead::Failed;
            if (got < want)
                return DirectRead::Short;
            PutSamples(block.get(), stride, samples, 0, width, top, rows, pImage);
        }
        return DirectRead::Done;
    }
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(pTiff, TIFFTAG_TILELENGTH, &tileHeight);
    const size_t stride = size_t(tileWidth) * samples;
    if (tileWidth == 0 || tileHeight == 0 || uint64_t(stride) * tileHeight > blockBytes)
        return DirectRead::Short;
    for (uint32_t top = 0; top < height; top += tileHeight) {
        const uint32_t rows = tileHeight < height - top ? tileHeight : height - top;
        for (uint32_t left = 0; left < width; left += tileWidth) {
            const uint32_t columns = tileWidth < width - left ? tileWidth : width - left;
            const tmsize_t got = TIFFReadTile(pTiff, block.get(), left, top, 0, 0);
            if (got < 0)
                return DirectRead::Failed;
            if (uint64_t(got) < uint64_t(stride) * tileHeight)
                return DirectRead::Short;
            PutSamples(block.get(), stride, samples, left, columns, top, rows, pImage);
        }
    }
    return DirectRead::Done;
}

void ReadResolution(TIFF *pTiff, KitImage *pImage) {
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &yres)) {
        TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        const float perMetre = unit == RESUNIT_CENTIMETER ? 100.0f : unit == RESUNIT_INCH ? 10000.0f / 254.0f : 0.0f;
        if (xres > 0 && yres > 0 && xres < 1e6f && yres < 1e6f) {
            pImage->Header().biXPelsPerMeter = int32_t(xres * perMetre + 0.5f);
            pImage->Header().biYPelsPerMeter = int32_t(yres * perMetre + 0.5f);
        }
    }
}

// A picture's width and height as read from the header alone; 0 when not
// known.
struct StoredSize {
    int64_t width = 0;
    int64_t height = 0;
};

// The width and height of the first directory of a classic TIFF: ImageWidth
// (256) and ImageLength (257), SHORT or LONG, each where it first appears,
// as libtiff takes them (a repetition further on is not read). false when
// the header does not parse, is a BigTIFF (43, whose directories are laid
// out otherwise), or a side is missing or of another type.
bool ReadStoredSize(FILE *pFile, int64_t *pWidth, int64_t *pHeight) {
    uint8_t b[12];
    if (!ReadHeaderBytes(pFile, 0, b, 8))
        return false;
    const bool little = b[0] == 'I' && b[1] == 'I';
    if (!little && !(b[0] == 'M' && b[1] == 'M'))
        return false;
    auto u16 = [little](const uint8_t *p) { return little ? uint32_t(Le16(p)) : Be16(p); };
    auto u32 = [little](const uint8_t *p) { return little ? Le32(p) : Be32(p); };
    if (u16(b + 2) != 42)
        return false;
    const uint32_t directory = u32(b + 4);
    if (directory > 0x7fffffff || !ReadHeaderBytes(pFile, long(directory), b, 2))
        return false;
    const uint32_t entries = u16(b);
    int64_t width = 0, height = 0;
    for (uint32_t i = 0; i < entries && (width == 0 || height == 0); ++i) {
        if (!ReadHeaderBytes(pFile, long(directory) + 2 + 12 * long(i), b, 12))
            return false;
        const uint32_t tag = u16(b);
        const uint32_t type = u16(b + 2);
        const int64_t value = type == 3 ? int64_t(u16(b + 8)) : type == 4 ? int64_t(u32(b + 8)) : -1;
        int64_t &side = tag == 256 ? width : height;
        if ((tag == 256 || tag == 257) && side == 0)
            side = value;
    }
    *pWidth = width;
    *pHeight = height;
    return width > 0 && height > 0;
}

// stored: the size the header reader found (ReadStoredSize), which
// libtiff's must equal, so that the estimate, the header size and the load
// never tell two sizes of one file; nothing to compare when 0.
bool ReadFirstPage(TIFF *pTiff, KitImage *pImage, uint64_t fileSize, const StoredSize &stored,
                   TiffErrors *pErrors) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &height)) {
        NoteError(RASTREL_ERR_DAMAGED, "the page has no width or height");
        return false;
    }
    if (!CheckPictureSize(width, height, 32))
        return false;
    if (stored.width > 0 && (stored.width != int64_t(width) || stored.height != int64_t(height))) {
        NoteErrorF(RASTREL_ERR_DAMAGED, "the header gives %lld x %lld pixels, the page %u x %u",
                   static_cast<long long>(stored.width), static_cast<long long>(stored.height), unsigned(width),
                   unsigned(height));
        return false;
    }
    char message[1024];
    if (!TIFFRGBAImageOK(pTiff, message)) {
        NoteError(RASTREL_ERR_UNSUPPORTED, message);
        return false;
    }
    if (!StripsCanHoldPage(pTiff, height, fileSize)) {
        NoteError(RASTREL_ERR_DAMAGED, "the strips hold too few bytes for the page's pixels");
        return false;
    }
    if (ReadsDirect(pTiff)) {
        KitImage direct;
        // Every pixel is written, or the picture is dropped.
        if (!direct.CreateToOverwrite(int32_t(width), int32_t(height), 24))
            return false;
        pErrors->reading = true;
        const DirectRead read = ReadPageDirect(pTiff, &direct, width, height);
        pErrors->reading = false;
        if (read == DirectRead::Failed || pErrors->failed) {
            NoteTiffError(*pErrors, "a strip or tile does not decode");
            return false;
        }
        if (read == DirectRead::Done) {
            ReadResolution(pTiff, &direct);
            pImage->Swap(direct);
            return true;
        }
    }
    KitImage rgba;
    if (!rgba.Create(int32_t(width), int32_t(height), 32))
        return false;
    // A 32-bit buffer has no row padding, and bottom-left orientation puts
    // the rows in the buffer's own bottom-up order. The read stops at the
    // first strip or tile that fails, and any error it reports fails it.
    pErrors->reading = true;
    const int read = TIFFReadRGBAImageOriented(pTiff, width, height, reinterpret_cast<uint32_t *>(rgba.Bits()),
                                               ORIENTATION_BOTLEFT, 1);
    pErrors->reading = false;
    if (!read || pErrors->failed) {
        NoteTiffError(*pErrors, "a strip or tile does not decode");
        return false;
    }
    uint8_t *p = rgba.Bits();
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i, p += 4)
        std::swap(p[0], p[2]);  // red, green, blue, alpha -> blue, green, red, alpha

    ReadResolution(pTiff, &rgba);
    if (HasAlpha(pTiff)) {
        pImage->Swap(rgba);
        return true;
    }
    if (!pImage->Create(int32_t(width), int32_t(height), 24))
        return false;
    pImage->Header().biXPelsPerMeter = rgba.Header().biXPelsPerMeter;
    pImage->Header().biYPelsPerMeter = rgba.Header().biYPelsPerMeter;
    for (int32_t y = 0; y < int32_t(height); ++y)
        RowToBgr(rgba, y, pImage->Row(y));
    return true;
}

bool WritePage(TIFF *pTiff, const KitImage &image, uint8_t *pScratch) {
    const int bpp = image.BitsPerPixel();
    const uint32_t width = uint32_t(image.Width()), height = uint32_t(image.Height());
    const bool palette = bpp <= 8;
    const bool alpha = bpp == 32 && !AlphaAllZero(image);
    const uint16_t samples = palette ? 1 : (alpha ? 4 : 3);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, uint16_t(palette ? bpp : 8));
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (!palette)
        TIFFSetField(pTiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (alpha) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(pTiff, 0));
    const BITMAPINFOHEADER &hdr = image.Header();
    if (hdr.biXPelsPerMeter > 0 && hdr.biYPelsPerMeter > 0) {
        TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, float(hdr.biXPelsPerMeter) / 100.0f);
        TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, float(hdr.biYPelsPerMeter) / 100.0f);
    }
    if (palette) {
        uint16_t red[256], green[256], blue[256];
        for (int i = 0; i < image.PaletteSize(); ++i) {
            const RGBQUAD &c = image.Palette()[i];
            red[i] = uint16_t(c.rgbRed * 257);
            green[i] = uint16_t(c.rgbGreen * 257);
            blue[i] = uint16_t(c.rgbBlue * 257);
        }
        TIFFSetField(pTiff, TIFFTAG_COLORMAP, red, green, blue);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *pRow = image.Row(int32_t(y));
        if (palette) {
            std::memcpy(pScratch, pRow, (size_t(width) * size_t(bpp) + 7) / 8);
        } else if (alpha) {
            for (uint32_t x = 0; x < width; ++x) {
                pScratch[4 * x] = pRow[4 * x + 2];
                pScratch[4 * x + 1] = pRow[4 * x + 1];
                pScratch[4 * x + 2] = pRow[4 * x];
                pScratch[4 * x + 3] = pRow[4 * x + 3];
            }
        } else {
            RowToBgr(image, int32_t(y), pScratch);
            for (uint32_t x = 0; x < width; ++x)
                std::swap(pScratch[3 * x], pScratch[3 * x + 2]);
        }
        if (TIFFWriteScanline(pTiff, pScratch, y, 0) < 0)
            return false;
    }
    return TIFFFlush(pTiff) == 1;
}

class FormatHandler_Tiff : public FormatHandler {
public:
    // The picture's stored size (ReadStoredSize). The reader may decode to
    // 32 bits and then copy to 24: 7 bytes a pixel.
    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        return ReadHeaderStream(path, [pFacts](FILE *pFile) {
            pFacts->bytesPerPixel = 7;
            return ReadStoredSize(pFile, &pFacts->width, &pFacts->height);
        });
    }

    bool LoadFile(const char *path) override {
        return LoadStream(path, [path](FILE *pFile, KitImage *pImage) {
            // The size the estimate and the header size read, to hold
            // libtiff's to; none (0) where that reader does not parse the
            // header, a BigTIFF among them.
            StoredSize stored;
            if (!ReadStoredSize(pFile, &stored.width, &stored.height)) {
                stored = StoredSize();
                ClearError();  // libtiff gives its own reason, if the file fails
            }
            if (std::fseek(pFile, 0, SEEK_SET) != 0) {
                NoteSystemError(errno, RASTREL_ERR_READ);
                return false;
            }
            TiffErrors errors(path);
            TIFF *pTiff = OpenStream(path, "rm", pFile, &errors);
            if (!pTiff)
                NoteTiffError(errors, "the file holds no TIFF directory");
            const bool ok = pTiff && ReadFirstPage(pTiff, pImage, StreamSize(pFile), stored, &errors);
            if (pTiff)
                TIFFClose(pTiff);
            return ok;
        });
    }

    bool SaveFile(const SaveTarget &target, int32_t) override {
        const KitImage *pImage = ImageToSave();
        return pImage && SaveStream(target, [&target, pImage](FILE *pFile) {
                   std::unique_ptr<uint8_t[]> scratch(
                       new (std::nothrow) uint8_t[size_t(pImage->Width()) * 4]);
                   if (!scratch) {
                       NoteOutOfMemory();
                       return false;
                   }
                   TiffErrors errors(target.name);
                   TIFF *pTiff = OpenStream(target.name, "w", pFile, &errors);
                   bool ok = pTiff && WritePage(pTiff, *pImage, scratch.get());
                   if (pTiff)
                       TIFFClose(pTiff);
                   // A failed write of ours noted the system's reason first.
                   if (!ok)
                       NoteError(RASTREL_ERR_WRITE, errors.text[0] ? errors.text : "the TIFF file was not written");
                   return ok;
               });
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewTiffHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Tiff);
}

}  // namespace kit
