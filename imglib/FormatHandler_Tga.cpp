// Truevision TGA files, read and written by our own code.
//
// Reading takes raw and run-length pictures (image types 1, 2, 3 and 9, 10,
// 11: colour-mapped, true-colour, grey) of 8, 15, 16, 24 and 32 bits,
// colour-mapped ones with a map of 24 or 32-bit entries. Type 0 (no picture)
// and every other type are refused. Every length and index in the file is
// checked before use: a file that ends early or whose run-length packets
// reach past the picture fails instead of being read on.
//
// Writing: the flag 1 packs every row into repeat packets; any other flag
// writes raw rows. 16-bit pictures with other masks than 5-5-5 are
// repacked, since TGA knows no others.
#include <cstring>
#include <new>

#include "ByteIo.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LastError.h"
#include "LoadEstimate.h"
#include "PixelRows.h"

namespace kit {

namespace {

constexpr size_t kHeaderSize = 18;
constexpr char kImageId[] = "Rastrel--TGA";
constexpr size_t kImageIdSize = sizeof kImageId - 1;

// The pixels of a TGA file in file order, handed out row by row.
class PixelReader {
public:
    PixelReader(const uint8_t *pData, size_t size, size_t pos, size_t bytesPerPixel, bool packed)
        : m_pData(pData), m_Size(size), m_Pos(pos), m_Bpp(bytesPerPixel), m_Packed(packed) {}

    // Fills count pixels at pOut; false when the file runs out first.
    bool Read(uint8_t *pOut, size_t count) {
        if (!m_Packed)
            return Take(pOut, count * m_Bpp);
        while (count > 0) {
            if (m_Left == 0 && !NextPacket())
                return false;
            const size_t n = count < m_Left ? count : m_Left;
            if (m_Repeat) {
                for (size_t i = 0; i < n; ++i, pOut += m_Bpp)
                    std::memcpy(pOut, m_Pixel, m_Bpp);
            } else {
                if (!Take(pOut, n * m_Bpp))
                    return false;
                pOut += n * m_Bpp;
            }
            m_Left -= n;
            count -= n;
        }
        return true;
    }

private:
    bool Take(uint8_t *pOut, size_t n) {
        if (n > m_Size - m_Pos)
            return false;
        std::memcpy(pOut, m_pData + m_Pos, n);
        m_Pos += n;
        return true;
    }
    bool NextPacket() {
        if (m_Pos >= m_Size)
            return false;
        const uint8_t header = m_pData[m_Pos++];
        m_Left = size_t(header & 0x7F) + 1;
        m_Repeat = (header & 0x80) != 0;
        return !m_Repeat || Take(m_Pixel, m_Bpp);
    }

    const uint8_t *m_pData;
    size_t m_Size;
    size_t m_Pos;
    size_t m_Bpp;
    bool m_Packed;
    size_t m_Left = 0;
    bool m_Repeat = false;
    uint8_t m_Pixel[4] = {0, 0, 0, 0};
};

// Row y of a 16-bit picture with other masks as 5-5-5 pixels, using
// pScratch (width * 5 bytes); returns the packed row.
const uint8_t *RepackTo555(const KitImage &image, int32_t y, uint8_t *pScratch) {
    uint8_t *pBgr = pScratch + 2 * size_t(image.Width());
    RowToBgr(image, y, pBgr);
    for (int32_t x = 0; x < image.Width(); ++x) {
        const uint8_t *p = pBgr + 3 * size_t(x);
        PutLe16(pScratch + 2 * size_t(x), uint32_t((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | (p[0] >> 3)));
    }
    return pScratch;
}

// The image types read: 1, 2, 3 raw, 9, 10, 11 run-length. False, the
// reason noted, for any other.
bool ImageTypeRead(int imageType) {
    switch (imageType) {
    case 1: case 2: case 3: case 9: case 10: case 11:
        return true;
    case 0:
        NoteError(RASTREL_ERR_DAMAGED, "TGA file of image type 0 holds no picture");
        return false;
    default:
        NoteErrorF(RASTREL_ERR_UNSUPPORTED, "TGA image type %d is not read", imageType);
        return false;
    }
}

class FormatHandler_Tga : public FormatHandler {
public:
    // The sides in the fixed header. The file is read into memory whole,
    // and the picture held at up to 32 bits a pixel.
    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        uint64_t fileBytes = 0;
        return RegularFileSize(path, &fileBytes) && ReadHeaderStream(path, [&](FILE *pFile) {
                   uint8_t b[18];
                   if (!ReadHeaderBytes(pFile, 0, b, sizeof b) || !ImageTypeRead(b[2]))
                       return false;
                   pFacts->width = Le16(b + 12);
                   pFacts->height = Le16(b + 14);
                   pFacts->bytesPerPixel = 4;
                   pFacts->decoderBytes = fileBytes;
                   return true;
               });
    }

    bool LoadMemory(const uint8_t *pData, size_t size) override {
        if (size < kHeaderSize)
            return NoteFileEndsEarly();
        const size_t idLength = pData[0];
        const int mapType = pData[1];
        const int imageType = pData[2];
        const size_t mapFirst = Le16(pData + 3);
        const size_t mapCount = Le16(pData + 5);
        const int mapEntryBits = pData[7];
        const int32_t width = Le16(pData + 12);
        const int32_t height = Le16(pData + 14);
        int depth = pData[16];
        const bool topFirst = (pData[17] & 0x20) != 0;
        if (!ImageTypeRead(imageType))
            return false;
        if (mapEntryBits == 15 || mapEntryBits == 16) {
            NoteErrorF(RASTREL_ERR_UNSUPPORTED, "colour maps of %d-bit entries are not read", mapEntryBits);
            return false;
        }
        // 1 and 4-bit pixels do not exist in TGA; a run-length reader of
        // them would never advance.
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
            NoteErrorF(RASTREL_ERR_DAMAGED, "TGA pixels of %d bits", depth);
            return false;
        }
        if (depth == 15)
            depth = 16;  // with the default 5-5-5 masks

        std::unique_ptr<KitImage> image(new (std::nothrow) KitImage);
        if (!image) {
            NoteOutOfMemory();
            return false;
        }
        if (!CheckPictureSize(width, height, depth) || !image->Create(width, height, depth))
            return false;

        size_t pos = kHeaderSize + idLength;
        if (mapType == 1) {
            const size_t entryBytes = (size_t(mapEntryBits) + 7) / 8;
            if (entryBytes == 0) {
                NoteError(RASTREL_ERR_DAMAGED, "colour map entries of 0 bits");
                return false;
            }
            if (mapFirst + mapCount > 256) {
                NoteErrorF(RASTREL_ERR_DAMAGED, "colour map of %zu entries from entry %zu passes entry 255",
                           mapCount, mapFirst);
                return false;
            }
            if (pos > size || mapCount * entryBytes > size - pos)
                return NoteFileEndsEarly();
            if (image->Palette() && (entryBytes == 3 || entryBytes == 4)) {
                RGBQUAD *pPalette = image->Palette();
                for (size_t i = 0; i < mapCount && mapFirst + i < size_t(image->PaletteSize()); ++i) {
                    const uint8_t *p = pData + pos + i * entryBytes;
                    pPalette[mapFirst + i] =
                        RGBQUAD{p[0], p[1], p[2], entryBytes == 4 ? p[3] : uint8_t(0)};
                }
            }
            pos += mapCount * entryBytes;
        }
        if (pos > size)
            return NoteFileEndsEarly();

        const size_t bytesPerPixel = size_t(depth) / 8;
        const bool packed = imageType >= 9 && imageType <= 11;
        PixelReader reader(pData, size, pos, bytesPerPixel, packed);
        for (int32_t i = 0; i < height; ++i) {
            uint8_t *pRow = image->Row(topFirst ? i : height - 1 - i);
            if (!reader.Read(pRow, size_t(width)))
                return NoteFileEndsEarly();
        }
        return AddFrame(std::move(image));
    }

    bool SaveFile(const SaveTarget &target, int32_t flag) override {
        const KitImage *pImage = ImageToSave();
        if (!pImage)
            return false;
        const int bpp = pImage->BitsPerPixel();
        if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
            NoteErrorF(RASTREL_ERR_UNSUPPORTED, "TGA files hold no pictures of %d bits a pixel", bpp);
            return false;
        }
        const bool packed = flag == 1;
        const bool mapped = bpp == 8;
        const size_t bytesPerPixel = size_t(bpp) / 8;
        const int32_t width = pImage->Width(), height = pImage->Height();
        if (width > 0xFFFF || height > 0xFFFF)
            return false;

        uint8_t header[kHeaderSize] = {};
        header[0] = uint8_t(kImageIdSize);
        header[1] = mapped ? 1 : 0;
        header[2] = uint8_t(packed ? (mapped ? 9 : 10) : (mapped ? 1 : 2));
        PutLe16(header + 3, 0);
        PutLe16(header + 5, 256);
        header[7] = 24;
        PutLe16(header + 12, uint32_t(width));
        PutLe16(header + 14, uint32_t(height));
        header[16] = uint8_t(bpp);
        header[17] = 0x20;  // top-left origin

        // TGA's 16-bit pixels are 5-5-5; other masks are repacked.
        const uint32_t *pMasks = pImage->Masks();
        const bool repack = bpp == 16 && (pMasks[0] != 0x7C00 || pMasks[1] != 0x03E0 || pMasks[2] != 0x001F);
        std::unique_ptr<uint8_t[]> buffer(
            new (std::nothrow) uint8_t[size_t(width) * (bytesPerPixel + 1) + 768]);
        std::unique_ptr<uint8_t[]> repacked(repack ? new (std::nothrow) uint8_t[size_t(width) * 5] : nullptr);
        if (!buffer || (repack && !repacked)) {
            NoteOutOfMemory();
            return false;
        }
        return SaveStream(target, [&](FILE *pFile) {
            bool ok = WriteAll(pFile, header, sizeof header) && WriteAll(pFile, kImageId, kImageIdSize);
            if (ok && mapped) {
                uint8_t *p = buffer.get();
                for (int i = 0; i < 256; ++i, p += 3) {
                    const RGBQUAD &c = pImage->Palette()[i];
                    p[0] = c.rgbBlue;
                    p[1] = c.rgbGreen;
                    p[2] = c.rgbRed;
                }
                ok = WriteAll(pFile, buffer.get(), 768);
            }
            for (int32_t y = 0; ok && y < height; ++y) {
                const uint8_t *pRow = pImage->Row(y);
                if (repack)
                    pRow = RepackTo555(*pImage, y, repacked.get());
                if (!packed) {
                    ok = WriteAll(pFile, pRow, size_t(width) * bytesPerPixel);
                    continue;
                }
                // Repeat packets only: up to 128 equal pixels each.
                uint8_t *pOut = buffer.get();
                for (int32_t x = 0; x < width;) {
                    const uint8_t *pPixel = pRow + size_t(x) * bytesPerPixel;
                    int32_t run = 1;
                    while (run < 128 && x + run < width &&
                           std::memcmp(pPixel, pPixel + size_t(run) * bytesPerPixel, bytesPerPixel) == 0)
                        ++run;
                    *pOut++ = uint8_t(0x80 | (run - 1));
                    std::memcpy(pOut, pPixel, bytesPerPixel);
                    pOut += bytesPerPixel;
                    x += run;
                }
                ok = WriteAll(pFile, buffer.get(), size_t(pOut - buffer.get()));
            }
            return ok;
        });
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewTgaHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Tga);
}

}  // namespace kit
