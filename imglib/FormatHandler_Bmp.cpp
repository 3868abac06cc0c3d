// Windows bitmaps, read and written by our own code.
//
// Only bottom-up uncompressed bitmaps are read (BI_RGB, or BI_BITFIELDS
// with its masks behind the 40-byte header) of 1, 4, 8, 16, 24 or 32 bits.
// Every offset and length the file gives is checked against the file's
// size; pixel bytes are copied as far as the file holds them.
#include <cstring>
#include <new>

#include "ByteIo.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LastError.h"
#include "LoadEstimate.h"

namespace kit {

namespace {

static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is written as it is in memory");

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

struct DibWithMasks {
    BITMAPINFOHEADER header;
    uint32_t masks[3];
};

BITMAPINFOHEADER ParseInfoHeader(const uint8_t *p) {
    BITMAPINFOHEADER h{};
    h.biSize = Le32(p);
    h.biWidth = int32_t(Le32(p + 4));
    h.biHeight = int32_t(Le32(p + 8));
    h.biPlanes = Le16(p + 12);
    h.biBitCount = Le16(p + 14);
    h.biCompression = Le32(p + 16);
    h.biSizeImage = Le32(p + 20);
    h.biXPelsPerMeter = int32_t(Le32(p + 24));
    h.biYPelsPerMeter = int32_t(Le32(p + 28));
    h.biClrUsed = Le32(p + 32);
    h.biClrImportant = Le32(p + 36);
    return h;
}

// The layouts the reader takes (see the top); false, the reason noted, for
// any other. The size limits are KitImage's to check.
bool HeaderReadable(const BITMAPINFOHEADER &h) {
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) {
        NoteErrorF(RASTREL_ERR_UNSUPPORTED, "compressed bitmaps (compression %u) are not read",
                   unsigned(h.biCompression));
        return false;
    }
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        NoteErrorF(RASTREL_ERR_DAMAGED, "bitmap of %d bits a pixel", bpp);
        return false;
    }
    if (h.biHeight < 0) {
        NoteError(RASTREL_ERR_UNSUPPORTED, "top-down bitmaps are not read");
        return false;
    }
    return h.biWidth > 0 && h.biHeight > 0 ? true : CheckPictureSize(h.biWidth, h.biHeight, bpp);
}

class FormatHandler_Bmp : public FormatHandler {
public:
    // The DIB header's size (an OS/2 core header has 16-bit sides; a
    // negative height is a top-down picture). The file is read into memory
    // whole, and the picture held at up to 32 bits a pixel.
    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        uint64_t fileBytes = 0;
        return RegularFileSize(path, &fileBytes) && ReadHeaderStream(path, [&](FILE *pFile) {
                   uint8_t b[26];
                   if (!ReadHeaderBytes(pFile, 0, b, sizeof b))
                       return false;
                   if (b[0] != 'B' || b[1] != 'M') {
                       NoteError(RASTREL_ERR_UNKNOWN_FORMAT, "not a BMP file");
                       return false;
                   }
                   int64_t width = 0, height = 0;
                   if (Le32(b + 14) == 12) {
                       width = Le16(b + 18);
                       height = Le16(b + 20);
                   } else {
                       width = int32_t(Le32(b + 18));
                       height = int32_t(Le32(b + 22));
                   }
                   pFacts->width = width < 0 ? -width : width;
                   pFacts->height = height < 0 ? -height : height;
                   pFacts->bytesPerPixel = 4;
                   pFacts->decoderBytes = fileBytes;
                   return true;
               });
    }

    bool LoadMemory(const uint8_t *pData, size_t size) override {
        if (size >= 2 && (pData[0] != 'B' || pData[1] != 'M')) {
            NoteError(RASTREL_ERR_UNKNOWN_FORMAT, "not a BMP file");
            return false;
        }
        if (size <= kFileHeaderSize || size < kFileHeaderSize + kInfoHeaderSize)
            return NoteFileEndsEarly();
        const size_t dataOffset = Le32(pData + 10);
        if (dataOffset >= size)
            return NoteFileEndsEarly();

        DibWithMasks dib{};
        dib.header = ParseInfoHeader(pData + kFileHeaderSize);
        if (dib.header.biSize < kInfoHeaderSize) {
            NoteError(RASTREL_ERR_UNSUPPORTED, "OS/2 bitmap headers are not read");
            return false;
        }
        const size_t masksAt = kFileHeaderSize + kInfoHeaderSize;
        if (dib.header.biCompression == BI_BITFIELDS && dib.header.biBitCount == 16) {
            if (size < masksAt + sizeof dib.masks)
                return NoteFileEndsEarly();
            for (int i = 0; i < 3; ++i)
                dib.masks[i] = Le32(pData + masksAt + 4 * size_t(i));
        }
        if (!HeaderReadable(dib.header))
            return false;
        std::unique_ptr<KitImage> image(new (std::nothrow) KitImage);
        if (!image) {
            NoteOutOfMemory();
            return false;
        }
        if (!image->CreateFromDib(reinterpret_cast<const BITMAPINFO *>(&dib)))
            return false;

        if (image->Palette()) {
            // The palette follows the header, whatever its version; a file
            // that says it uses fewer colours stores only those.
            size_t entries = size_t(image->PaletteSize());
            if (dib.header.biClrUsed > 0 && dib.header.biClrUsed < entries)
                entries = dib.header.biClrUsed;
            const size_t paletteAt = kFileHeaderSize + size_t(dib.header.biSize);
            const size_t available = paletteAt < size ? (size - paletteAt) / 4 : 0;
            if (entries > available)
                entries = available;
            std::memcpy(image->Palette(), pData + paletteAt, entries * 4);
        }
        const size_t pixelBytes = std::min(size - dataOffset, image->BitsSize());
        std::memcpy(image->Bits(), pData + dataOffset, pixelBytes);
        return AddFrame(std::move(image));
    }

    bool SaveFile(const SaveTarget &target, int32_t) override {
        const KitImage *pImage = ImageToSave();
        if (!pImage)
            return false;
        const int bpp = pImage->BitsPerPixel();
        const size_t paletteBytes = bpp <= 8 ? size_t(pImage->PaletteSize()) * 4 : 0;
        const size_t maskBytes = pImage->Header().biCompression == BI_BITFIELDS ? 12 : 0;
        const size_t dataOffset = kFileHeaderSize + kInfoHeaderSize + paletteBytes + maskBytes;
        const size_t total = dataOffset + pImage->BitsSize();  // within 32 bits: size limit

        uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
        PutLe32(fileHeader + 2, uint32_t(total));
        PutLe32(fileHeader + 10, uint32_t(dataOffset));

        return SaveStream(target, [&](FILE *pFile) {
            return WriteAll(pFile, fileHeader, sizeof fileHeader) &&
                   WriteAll(pFile, &pImage->Header(), kInfoHeaderSize) &&
                   (!paletteBytes || WriteAll(pFile, pImage->Palette(), paletteBytes)) &&
                   (!maskBytes || WriteAll(pFile, pImage->Masks(), maskBytes)) &&
                   WriteAll(pFile, pImage->Bits(), pImage->BitsSize());
        });
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewBmpHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Bmp);
}

}  // namespace kit
