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
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include <gif_lib.h>

#include "ColourQuantizer.h"
#include "ByteIo.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LastError.h"
#include "LoadEstimate.h"
#include "PixelRows.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// The file giflib reads, and how its last read ended: giflib says only
// that a read failed, whether the file ended or the system refused.
struct GifSource {
    FILE *pFile = nullptr;
    bool ended = false;
};

int ReadFromFile(GifFileType *pGif, GifByteType *pBuffer, int length) {
    GifSource *pSource = static_cast<GifSource *>(pGif->UserData);
    const size_t got = std::fread(pBuffer, 1, size_t(length), pSource->pFile);
    if (got < size_t(length)) {
        if (std::ferror(pSource->pFile))
            NoteSystemError(errno ? errno : EIO, RASTREL_ERR_READ);
        else
            pSource->ended = true;
    }
    return static_cast<int>(got);
}

// Notes giflib's error: its own words (GifErrorString), or ours for a file
// that ended early (giflib then names whatever it was reading).
void NoteGifError(int error, const GifSource &source) {
    if (source.ended) {
        NoteFileEndsEarly();
        return;
    }
    const char *text = GifErrorString(error);
    int32_t code = RASTREL_ERR_DAMAGED;
    if (error == D_GIF_ERR_NOT_GIF_FILE)
        code = RASTREL_ERR_UNKNOWN_FORMAT;
    else if (error == D_GIF_ERR_NOT_ENOUGH_MEM || error == E_GIF_ERR_NOT_ENOUGH_MEM)
        code = RASTREL_ERR_OUT_OF_MEMORY;
    else if (error >= E_GIF_ERR_OPEN_FAILED && error <= E_GIF_ERR_NOT_WRITEABLE)
        code = RASTREL_ERR_WRITE;
    NoteError(code, text ? text : "GIF error");
}

// Opens the GIF in pFile for reading through source; null, the reason
// noted, when giflib refuses it.
GifFileType *OpenGif(FILE *pFile, GifSource *pSource) {
    pSource->pFile = pFile;
    int error = 0;
    GifFileType *pGif = DGifOpen(pSource, ReadFromFile, &error);
    if (!pGif)
        NoteGifError(error, *pSource);
    return pGif;
}

int WriteToFile(GifFileType *pGif, const GifByteType *pBuffer, int length) {
    return static_cast<int>(std::fwrite(pBuffer, 1, size_t(length), static_cast<FILE *>(pGif->UserData)));
}

// giflib's error on pGif, noted; false.
bool GifFailed(GifFileType *pGif) {
    NoteGifError(pGif->Error, *static_cast<const GifSource *>(pGif->UserData));
    return false;
}

// Reads up to the first image descriptor; the transparent index of the
// graphic control block before it, or -1. False, the reason noted, for a
// file without a frame or one giflib cannot read up to it.
bool SeekFirstFrame(GifFileType *pGif, int *pTransparent) {
    *pTransparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(pGif, &type) == GIF_ERROR)
            return GifFailed(pGif);
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(pGif) != GIF_ERROR || GifFailed(pGif);
        if (type == TERMINATE_RECORD_TYPE) {
            NoteError(RASTREL_ERR_DAMAGED, "no picture in the file");
            return false;
        }
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType *pBlock = nullptr;
        if (DGifGetExtension(pGif, &code, &pBlock) == GIF_ERROR)
            return GifFailed(pGif);
        if (code == GRAPHICS_EXT_FUNC_CODE && pBlock && pBlock[0] >= 4)
            *pTransparent = (pBlock[1] & 1) ? pBlock[4] : -1;
        while (pBlock)
            if (DGifGetExtensionNext(pGif, &pBlock) == GIF_ERROR)
                return GifFailed(pGif);
    }
}

// The picture a load makes of the first frame, whose descriptor pGif holds:
// the logical screen, to which the frame is clipped; a screen with a zero
// side takes the frame's size, the frame then placed at its top-left.
// False, the reason noted, for a frame without pixels or a picture past
// the limits.
bool FirstFramePicture(const GifFileType *pGif, GifImageDesc *pFrame, int64_t *pWidth, int64_t *pHeight) {
    *pFrame = pGif->Image;
    if (pFrame->Width <= 0 || pFrame->Height <= 0 || pFrame->Left < 0 || pFrame->Top < 0) {
        NoteErrorF(RASTREL_ERR_DAMAGED, "frame of %d x %d pixels at %d, %d", pFrame->Width, pFrame->Height,
                   pFrame->Left, pFrame->Top);
        return false;
    }
    if (!CheckPictureSize(pFrame->Width, pFrame->Height, 8))
        return false;
    *pWidth = pGif->SWidth;
    *pHeight = pGif->SHeight;
    if (*pWidth <= 0 || *pHeight <= 0) {
        *pWidth = pFrame->Width;
        *pHeight = pFrame->Height;
        pFrame->Left = 0;
        pFrame->Top = 0;
    }
    return CheckPictureSize(*pWidth, *pHeight, 8);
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
                return GifFailed(pGif);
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
    if (!line) {
        NoteOutOfMemory();
        return false;
    }
    return DecodeFrameInFileOrder(
        pGif, frame, [&](int) { return line.get(); },
        [&](int r, const uint8_t *pRow) {
            if (r < visHeight)
                std::memcpy(pVisible + size_t(r) * size_t(visWidth), pRow, size_t(visWidth));
        });
}

bool ReadFirstFrame(GifFileType *pGif, KitImage *pImage) {
    int transparent = -1;
    GifImageDesc frame;
    int64_t width = 0, height = 0;
    if (!SeekFirstFrame(pGif, &transparent) || !FirstFramePicture(pGif, &frame, &width, &height))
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
        if (!visible) {
            NoteOutOfMemory();
            return false;
        }
        if (!DecodeVisiblePart(pGif, frame, visWidth, visHeight, visible.get()))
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
    // picture and the frame being drawn into it. A screen with a zero side
    // takes the first frame's size, as the load does: the records up to its
    // descriptor are read then, none of its pixels.
    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        return ReadHeaderStream(path, [pFacts](FILE *pFile) {
            uint8_t b[10];
            if (!ReadHeaderBytes(pFile, 0, b, sizeof b))
                return false;
            if (std::memcmp(b, "GIF", 3) != 0) {
                NoteError(RASTREL_ERR_UNKNOWN_FORMAT, GifErrorString(D_GIF_ERR_NOT_GIF_FILE));
                return false;
            }
            pFacts->width = Le16(b + 6);
            pFacts->height = Le16(b + 8);
            pFacts->bytesPerPixel = 2;
            if (pFacts->width > 0 && pFacts->height > 0)
                return true;
            std::rewind(pFile);
            GifSource source;
            GifFileType *pGif = OpenGif(pFile, &source);
            int transparent = -1;
            GifImageDesc frame;
            const bool ok = pGif && SeekFirstFrame(pGif, &transparent) &&
                            FirstFramePicture(pGif, &frame, &pFacts->width, &pFacts->height);
            int error = 0;
            if (pGif)
                DGifCloseFile(pGif, &error);
            return ok;
        });
    }

    bool LoadFile(const char *path) override {
        return LoadStream(path, [](FILE *pFile, KitImage *pImage) {
            GifSource source;
            GifFileType *pGif = OpenGif(pFile, &source);
            const bool ok = pGif && ReadFirstFrame(pGif, pImage);
            int error = 0;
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
        if (!indices || !IndexPicture(*pImage, indices.get(), &pMap)) {
            NoteOutOfMemory();
            return false;
        }
        const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(pMap, GifFreeMapObject);
        return SaveStream(target, [&](FILE *pFile) {
            int error = 0;
            GifFileType *pGif = EGifOpen(pFile, WriteToFile, &error);
            if (!pGif) {
                NoteGifError(error, GifSource{});
                return false;
            }
            const int width = pImage->Width(), height = pImage->Height();
            bool ok = EGifPutScreenDesc(pGif, width, height, 8, 0, pMap) != GIF_ERROR &&
                      EGifPutImageDesc(pGif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
            for (int y = 0; ok && y < height; ++y)
                ok = EGifPutLine(pGif, indices.get() + size_t(y) * size_t(width), width) != GIF_ERROR;
            if (!ok)
                NoteGifError(pGif->Error, GifSource{});  // after a failed write's own reason
            if (EGifCloseFile(pGif, &error) == GIF_ERROR) {
                NoteGifError(error, GifSource{});
                ok = false;
            }
            return ok;
        });
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewGifHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Gif);
}

}  // namespace kit
