// PNG through libpng.
//
// Read as it is stored where a DIB can hold it: RGBA as 32-bit with alpha,
// RGB as 24-bit, palette pictures of 1, 4 and 8 bits as indexed with their
// palette (a tRNS chunk's alpha goes into the entries' fourth byte), grey of
// 1, 4 and 8 bits as indexed with a grey palette. Layouts a DIB lacks are
// widened: 2-bit palette and grey pictures to 8 bits, grey with alpha to
// 32-bit, 16 bits per channel cut to 8, a colour key (tRNS on RGB or grey)
// to 32-bit with alpha.
//
// libpng reports errors through a callback that must not return; it jumps
// back to the setjmp of the call. Everything changed after setjmp lives in
// a job in the caller's stack frame, reached through a pointer, so its
// values are still there after the jump.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>

#include "ByteIo.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LastError.h"
#include "LoadEstimate.h"
#include "PixelRows.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// The kind of failure behind one of libpng's messages, which come without
// codes: a size past the limits set below, a file that is no PNG, no
// memory; anything else is damage (reading) or a failed write (writing;
// a failed write of ours noted the system's reason first).
int32_t FailureOf(const char *message, bool writing) {
    if (std::strstr(message, "exceeds user limit"))
        return RASTREL_ERR_TOO_LARGE;
    if (std::strstr(message, "Not a PNG file"))
        return RASTREL_ERR_UNKNOWN_FORMAT;
    if (std::strstr(message, "Out of memory") || std::strstr(message, "Insufficient memory"))
        return RASTREL_ERR_OUT_OF_MEMORY;
    return writing ? RASTREL_ERR_WRITE : RASTREL_ERR_DAMAGED;
}

// The error pointer of libpng's structures: which way the file goes.
int g_reading = 0, g_writing = 0;

// libpng's error, with its own words ("IDAT: CRC error").
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    const char *text = message ? message : "";
    NoteError(FailureOf(text, png_get_error_ptr(png) == &g_writing), text);
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Reads through stdio as libpng's own reader does, telling a file that
// ends early from one whose read failed.
void ReadFromFile(png_structp png, png_bytep pData, size_t length) {
    FILE *pFile = static_cast<FILE *>(png_get_io_ptr(png));
    if (std::fread(pData, 1, length, pFile) == length)
        return;
    if (std::ferror(pFile))
        NoteSystemError(errno ? errno : EIO, RASTREL_ERR_READ);
    png_error(png, "file ends too early");
}

struct ReadJob {
    FILE *pFile = nullptr;
    KitImage *pImage = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool RunRead(ReadJob *const pJob) {
    pJob->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &g_reading, PngError, PngWarning);
    if (!pJob->png) {
        NoteOutOfMemory();
        return false;
    }
    pJob->info = png_create_info_struct(pJob->png);
    if (!pJob->info) {
        NoteOutOfMemory();
        png_destroy_read_struct(&pJob->png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(pJob->png))) {
        png_destroy_read_struct(&pJob->png, &pJob->info, nullptr);
        return false;
    }
    png_structp png = pJob->png;
    png_infop info = pJob->info;
    png_set_user_limits(png, uint32_t(kMaxDimension), uint32_t(kMaxDimension));
    png_set_chunk_malloc_max(png, 64u << 20);
    // The chunk limit alone does not bound memory: libpng checks a chunk's
    // length against it only as a benign error, which on reading is a mere
    // warning, and then the text and sPLT handlers allocate (and clear) the
    // whole claimed length, up to 2 GiB for a 44-byte file. Nothing here
    // uses any chunk but IHDR, PLTE, tRNS, IDAT and IEND, so every other
    // one, known or not, is skipped unread: its bytes pass through a small
    // buffer for the checksum, and none is ever held whole. What a file
    // costs is then its pixel rows and libpng's row and inflate buffers.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(png, pJob->pFile, ReadFromFile);
    png_read_info(png, info);

    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool hasKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    int bpp = 24;
    if (depth == 16)
        png_set_strip_16(png);
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
        bpp = depth == 2 ? 8 : depth;
        if (depth == 2)
            png_set_packing(png);
        break;
    case PNG_COLOR_TYPE_GRAY:
        if (hasKey) {
            png_set_gray_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            png_set_bgr(png);
            bpp = 32;
        } else {
            bpp = depth >= 8 ? 8 : depth;
            if (depth == 2) {
                // Widened to 8-bit grey levels, which the 8-bit ramp fits.
                png_set_expand_gray_1_2_4_to_8(png);
                bpp = 8;
            }
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        bpp = 32;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(png);
        bpp = 32;
        break;
    default:  // RGB
        png_set_bgr(png);
        if (hasKey) {
            png_set_tRNS_to_alpha(png);
            bpp = 32;
        }
        break;
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    KitImage *const pImage = pJob->pImage;
    if (!CheckPictureSize(width, height, bpp) || !pImage->Create(int32_t(width), int32_t(height), bpp) ||
        png_get_rowbytes(png, info) > pImage->Stride()) {
        NoteError(RASTREL_ERR_DAMAGED, "the rows are longer than the picture's");
        png_destroy_read_struct(&pJob->png, &pJob->info, nullptr);
        return false;
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pEntries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &pEntries, &count);
        png_bytep pAlpha = nullptr;
        int alphaCount = 0;
        if (hasKey)
            png_get_tRNS(png, info, &pAlpha, &alphaCount, nullptr);
        const int limit = pImage->PaletteSize();
        RGBQUAD *pPalette = pImage->Palette();
        for (int i = 0; i < count && i < limit; ++i) {
            const uint8_t alpha = (pAlpha && i < alphaCount) ? pAlpha[i] : 255;
            pPalette[i] = RGBQUAD{pEntries[i].blue, pEntries[i].green, pEntries[i].red, alpha};
        }
    }
    png_read_image(png, const_cast<png_bytepp>(pImage->Rows()));
    png_read_end(png, nullptr);
    png_destroy_read_struct(&pJob->png, &pJob->info, nullptr);
    return true;
}

struct WriteJob {
    FILE *pFile = nullptr;
    const KitImage *pImage = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t *pScratch = nullptr;
};

bool RunWrite(WriteJob *const pJob) {
    const KitImage &image = *pJob->pImage;
    pJob->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &g_writing, PngError, PngWarning);
    if (!pJob->png) {
        NoteOutOfMemory();
        return false;
    }
    pJob->info = png_create_info_struct(pJob->png);
    if (!pJob->info) {
        NoteOutOfMemory();
        png_destroy_write_struct(&pJob->png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(pJob->png))) {
        png_destroy_write_struct(&pJob->png, &pJob->info);
        return false;
    }
    png_structp png = pJob->png;
    png_infop info = pJob->info;
    png_init_io(png, pJob->pFile);

    const int bpp = image.BitsPerPixel();
    const bool withAlpha = bpp == 32 && !AlphaAllZero(image);
    const bool convert = bpp == 16 || (bpp == 32 && !withAlpha);
    if (bpp <= 8) {
        png_color entries[256];
        const RGBQUAD *pPalette = image.Palette();
        for (int i = 0; i < image.PaletteSize(); ++i)
            entries[i] = png_color{pPalette[i].rgbRed, pPalette[i].rgbGreen, pPalette[i].rgbBlue};
        png_set_IHDR(png, info, uint32_t(image.Width()), uint32_t(image.Height()), bpp,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, entries, image.PaletteSize());
    } else {
        png_set_IHDR(png, info, uint32_t(image.Width()), uint32_t(image.Height()), 8,
                     withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    const BITMAPINFOHEADER &hdr = image.Header();
    if (hdr.biXPelsPerMeter > 0 && hdr.biYPelsPerMeter > 0)
        png_set_pHYs(png, info, uint32_t(hdr.biXPelsPerMeter), uint32_t(hdr.biYPelsPerMeter),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (bpp > 8)
        png_set_bgr(png);
    if (convert) {
        for (int32_t y = 0; y < image.Height(); ++y) {
            RowToBgr(image, y, pJob->pScratch);
            png_write_row(png, pJob->pScratch);
        }
    } else {
        png_write_rows(png, const_cast<png_bytepp>(image.Rows()), uint32_t(image.Height()));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&pJob->png, &pJob->info);
    return true;
}

class FormatHandler_Png : public FormatHandler {
public:
    // IHDR, which must come first. Every layout is held as at most 32 bits
    // a pixel.
    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        return ReadHeaderStream(path, [pFacts](FILE *pFile) {
            uint8_t b[24];
            if (!ReadHeaderBytes(pFile, 0, b, sizeof b))
                return false;
            if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) {
                NoteError(RASTREL_ERR_UNKNOWN_FORMAT, "not a PNG file");
                return false;
            }
            pFacts->width = Be32(b + 16);
            pFacts->height = Be32(b + 20);
            pFacts->bytesPerPixel = 4;
            return true;
        });
    }

    bool LoadFile(const char *path) override {
        return LoadStream(path, [](FILE *pFile, KitImage *pImage) {
            ReadJob job;
            job.pFile = pFile;
            job.pImage = pImage;
            return RunRead(&job);
        });
    }

    bool SaveFile(const SaveTarget &target, int32_t) override {
        const KitImage *pImage = ImageToSave();
        return pImage && SaveStream(target, [pImage](FILE *pFile) {
                   std::unique_ptr<uint8_t[]> scratch(
                       new (std::nothrow) uint8_t[size_t(pImage->Width()) * 3]);
                   if (!scratch) {
                       NoteOutOfMemory();
                       return false;
                   }
                   WriteJob job;
                   job.pFile = pFile;
                   job.pImage = pImage;
                   job.pScratch = scratch.get();
                   return RunWrite(&job);
               });
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewPngHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Png);
}

}  // namespace kit
