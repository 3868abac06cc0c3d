// GIF through giflib.
//
// Only the first frame is read, as an 8-bit indexed picture of the logical
// screen's size with the frame's palette (its own or the global one). The
// area outside the frame gets the transparent index when the frame has
// one, else the background index; the transparent entry's fourth byte is 0,
// every other entry's 255. The frame is clipped to the screen, as browsers
// show it: a part outside is decoded (so damage there still fails the
// load) but not kept, and a tiny file cannot make a huge picture by placing
// its frame far away. A screen with a zero side takes the frame's size.
//
// Writing: 1, 4 and 8-bit pictures keep their palette; deeper ones are
// reduced to 256 colours by median cut (no dithering); giflib's own
// quantiser keeps its state in a static, which threads would share.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include <gif_lib.h>

#include "ColourQuantizer.h"
#include "ByteIo.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LoadEstimate.h"
#include "PixelRows.h"
#include "SizeLimits.h"

namespace kit {

namespace {

int ReadFromFile(GifFileType *pGif, GifByteType *pBuffer, int length) {
    return static_cast<int>(std::fread(pBuffer, 1, size_t(length), static_cast<FILE *>(pGif->UserData)));
}

int WriteToFile(GifFileType *pGif, const GifByteType *pBuffer, int length) {
    return static_cast<int>(std::fwrite(pBuffer, 1, size_t(length), static_cast<FILE *>(pGif->UserData)));
}

// Reads up to the first image descriptor; the transparent index of the
// graphic control block before it, or -1.
bool SeekFirstFrame(GifFileType *pGif, int *pTransparent) {
    *pTransparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(pGif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(pGif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType *pBlock = nullptr;
        if (DGifGetExtension(pGif, &code, &pBlock) == GIF_ERROR)
            return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && pBlock && pBlock[0] >= 4)
            *pTransparent = (pBlock[1] & 1) ? pBlock[4] : -1;
        while (pBlock)
            if (DGifGetExtensionNext(pGif, &pBlock) == GIF_ERROR)
                return false;
    }
}

// Decodes the frame's rows in the file's order, de-interlaced: row r is
// decoded into rowBuffer(r), then handed to rowDone(r, that buffer).
template <class RowBuffer, class RowDone>
bool DecodeFrameInFileOrder(GifFileType *pGif, const GifImageDesc &frame, RowBuffer rowBuffer,
                            RowDone rowDone) {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kStart[pass] : 0;
        const int step = frame.Interlace ? kStep[pass] : 1;
        for (int r = start; r < frame.Height; r += step) {
            uint8_t *pRow = rowBuffer(r);
            if (DGifGetLine(pGif, pRow, frame.Width) == GIF_ERROR)
                return false;
            rowDone(r, pRow);
        }
    }
    return true;
}

// Decodes the frame's rows, de-interlaced: row r of the frame goes to
// pRows + r * stride, or pRows - r * stride for a bottom-up buffer whose
// top row pRows is.
bool DecodeFrameRows(GifFileType *pGif, const GifImageDesc &frame, uint8_t *pRows,
                     size_t stride, bool topDown) {
    return DecodeFrameInFileOrder(
        pGif, frame,
        [&](int r) {
            return pRows + (topDown ? ptrdiff_t(r) * ptrdiff_t(stride) : -ptrdiff_t(r) * ptrdiff_t(stride));
        },
        [](int, const uint8_t *) {});
}

// Decodes the frame row by row through a one-row scratch buffer and keeps
// its top-left visWidth x visHeight pixels, the part inside the screen, in
// pVisible (visWidth bytes a row, top row first).
bool DecodeVisiblePart(GifFileType *pGif, const GifImageDesc &frame, int visWidth, int visHeight,
                       uint8_t *pVisible) {
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(frame.Width)]);
    if (!line)
        return false;
    return DecodeFrameInFileOrder(
        pGif, frame, [&](int) { return line.get(); },
        [&](int r, const uint8_t *pRow) {
            if (r < visHeight)
                std::memcpy(pVisible + size_t(r) * size_t(visWidth), pRow, size_t(visWidth));
        });
}

bool ReadFirstFrame(GifFileType *pGif, KitImage *pImage) {
    int transparent = -1;
    if (!SeekFirstFrame(pGif, &transparent))
        return false;
    GifImageDesc frame = pGif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0 ||
        !SizeAllowed(frame.Width, frame.Height, 8))
        return false;
    int64_t width = pGif->SWidth, height = pGif->SHeight;
    if (width <= 0 || height <= 0) {
        width = frame.Width;
        height = frame.Height;
        frame.Left = 0;
        frame.Top = 0;
    }
    if (!SizeAllowed(width, height, 8))
        return false;

    // The frame's part inside the screen: it starts at the frame's top-left
    // (Left and Top are never negative) and may be empty.
    const int visWidth = int(std::max<int64_t>(0, std::min<int64_t>(frame.Width, width - frame.Left)));
    const int visHeight = int(std::max<int64_t>(0, std::min<int64_t>(frame.Height, height - frame.Top)));

    // A frame that is not the whole screen is decoded first, so a broken
    // file that claims a huge screen fails before the screen is allocated;
    // only its visible part is kept.
    const bool wholeScreen = frame.Left == 0 && frame.Top == 0 && frame.Width == width && frame.Height == height;
    std::unique_ptr<uint8_t[]> visible;
    if (!wholeScreen) {
        visible.reset(new (std::nothrow) uint8_t[size_t(visWidth) * size_t(visHeight)]);
        if (!visible || !DecodeVisiblePart(pGif, frame, visWidth, visHeight, visible.get()))
            return false;
    }
    if (!pImage->Create(int32_t(width), int32_t(height), 8))
        return false;

    const ColorMapObject *pMap = frame.ColorMap ? frame.ColorMap : pGif->SColorMap;
    RGBQUAD *pPalette = pImage->Palette();
    if (pMap && pMap->Colors) {
        const int count = std::min(pMap->ColorCount, 256);
        for (int i = 0; i < count; ++i) {
            const GifColorType &c = pMap->Colors[i];
            pPalette[i] = RGBQUAD{c.Blue, c.Green, c.Red, 255};
        }
    }
    if (transparent >= 0)
        pPalette[transparent].rgbReserved = 0;

    if (wholeScreen)  // rows of the bottom-up buffer, the top row first
        return DecodeFrameRows(pGif, frame, pImage->Row(0), pImage->Stride(), false);

    const int fill = transparent >= 0 ? transparent : pGif->SBackGroundColor;
    for (int32_t y = 0; y < pImage->Height(); ++y)
        std::memset(pImage->Row(y), fill & 0xFF, size_t(pImage->Width()));
    for (int r = 0; visWidth > 0 && r < visHeight; ++r)
        std::memcpy(pImage->Row(frame.Top + r) + frame.Left, visible.get() + size_t(r) * size_t(visWidth),
                    size_t(visWidth));
    return true;
}

// The picture's pixels as palette indices, top row first, with the colour
// map to write them with; deeper pictures are quantised to 256 colours.
bool IndexPicture(const KitImage &image, uint8_t *pIndices, ColorMapObject **ppMap) {
    const int32_t width = image.Width(), height = image.Height();
    const int bpp = image.BitsPerPixel();
    if (bpp <= 8) {
        const int count = 1 << bpp;
        ColorMapObject *pMap = GifMakeMapObject(count, nullptr);
        if (!pMap)
            return false;
        for (int i = 0; i < count; ++i) {
            const RGBQUAD &c = image.Palette()[i];
            pMap->Colors[i] = GifColorType{c.rgbRed, c.rgbGreen, c.rgbBlue};
        }
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *pRow = image.Row(y);
            uint8_t *pOut = pIndices + size_t(y) * size_t(width);
            for (int32_t x = 0; x < width; ++x)
                pOut[x] = static_cast<uint8_t>(IndexAt(pRow, x, bpp));
        }
        *ppMap = pMap;
        return true;
    }
    RGBQUAD palette[256];
    ColorMapObject *pMap = GifMakeMapObject(256, nullptr);
    if (!pMap || !QuantizeToPalette(image, palette, pIndices)) {
        GifFreeMapObject(pMap);
        return false;
    }
    for (int i = 0; i < 256; ++i)
        pMap->Colors[i] = GifColorType{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue};
    *ppMap = pMap;
    return true;
}

class FormatHandler_Gif : public FormatHandler {
public:
    // The logical screen, to which every frame is clipped: the 8-bit
    // picture and the frame being drawn into it.
    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        return ReadHeaderStream(path, [pFacts](FILE *pFile) {
            uint8_t b[10];
            if (!ReadHeaderBytes(pFile, 0, b, sizeof b) || std::memcmp(b, "GIF", 3) != 0)
                return false;
            pFacts->width = Le16(b + 6);
            pFacts->height = Le16(b + 8);
            pFacts->bytesPerPixel = 2;
            return true;
        });
    }

    bool LoadFile(const char *path) override {
        return LoadStream(path, [](FILE *pFile, KitImage *pImage) {
            int error = 0;
            GifFileType *pGif = DGifOpen(pFile, ReadFromFile, &error);
            const bool ok = pGif && ReadFirstFrame(pGif, pImage);
            if (pGif)
                DGifCloseFile(pGif, &error);
            return ok;
        });
    }

    bool SaveFile(const SaveTarget &target, int32_t) override {
        const KitImage *pImage = ImageToSave();
        if (!pImage)
            return false;
        size_t pixels = 0;
        if (!CheckedMul(size_t(pImage->Width()), size_t(pImage->Height()), &pixels))
            return false;
        std::unique_ptr<uint8_t[]> indices(new (std::nothrow) uint8_t[pixels]);
        ColorMapObject *pMap = nullptr;
        if (!indices || !IndexPicture(*pImage, indices.get(), &pMap))
            return false;
        const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(pMap, GifFreeMapObject);
        return SaveStream(target, [&](FILE *pFile) {
            int error = 0;
            GifFileType *pGif = EGifOpen(pFile, WriteToFile, &error);
            if (!pGif)
                return false;
            const int width = pImage->Width(), height = pImage->Height();
            bool ok = EGifPutScreenDesc(pGif, width, height, 8, 0, pMap) != GIF_ERROR &&
                      EGifPutImageDesc(pGif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
            for (int y = 0; ok && y < height; ++y)
                ok = EGifPutLine(pGif, indices.get() + size_t(y) * size_t(width), width) != GIF_ERROR;
            return EGifCloseFile(pGif, &error) != GIF_ERROR && ok;
        });
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewGifHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Gif);
}

}  // namespace kit
