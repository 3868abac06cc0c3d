// WebP through libwebp (its decoder, encoder, mux and demux libraries).
//
// Read: a still picture as 24 bits, or 32 bits with alpha when it has
// alpha; an animation as its first frame drawn on the canvas (32 bits).
// Loaded for a size, a large still picture is reduced while it decodes by
// libwebp's own scaler, by the largest whole factor that keeps both sides
// at least twice the size asked for.
// Written: lossy at libwebp's own quality scale (our 1 to 100 is its 1 to
// 100), or lossless; grey pictures as colour (WebP has no grey). The
// object's colour profile, EXIF and XMP go into the ICCP, EXIF and XMP
// chunks; the EXIF chunk holds the bare TIFF structure.
#include <cstring>
#include <new>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "CodecPixels.h"
#include "ContainerMetadata.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LastError.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// libwebp's method (0 fast .. 6 slow): 4 is its own default, and what its
// command-line encoder uses.
constexpr int kMethod = 4;

const char *StatusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid WebP parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "file ends too early";
    default: return "WebP decoding failed";
    }
}

bool NoteStatus(VP8StatusCode status) {
    NoteError(status == VP8_STATUS_OUT_OF_MEMORY ? RASTREL_ERR_OUT_OF_MEMORY
              : status == VP8_STATUS_UNSUPPORTED_FEATURE ? RASTREL_ERR_UNSUPPORTED
                                                         : RASTREL_ERR_DAMAGED,
              StatusText(status));
    return false;
}

bool LooksLikeWebp(const uint8_t *pData, size_t size) {
    return size >= 12 && std::memcmp(pData, "RIFF", 4) == 0 && std::memcmp(pData + 8, "WEBP", 4) == 0;
}

// The features of the file, its size checked against the library's limits.
bool ReadFeatures(const uint8_t *pData, size_t size, WebPBitstreamFeatures *pFeatures) {
    if (!LooksLikeWebp(pData, size))
        return NoteNoSignature(size, 12, "not a WebP file");
    const VP8StatusCode status = WebPGetFeatures(pData, size, pFeatures);
    if (status != VP8_STATUS_OK)
        return NoteStatus(status);
    return CheckPictureSize(pFeatures->width, pFeatures->height, pFeatures->has_alpha ? 32 : 24);
}

// The whole factor by which a width x height picture may be reduced for a
// later shrink to fitWidth x fitHeight: both sides stay at least twice the
// target. 1 when there is no target or no room.
int ReductionFor(int width, int height, int32_t fitWidth, int32_t fitHeight) {
    if (fitWidth <= 0 || fitHeight <= 0)
        return 1;
    const int64_t byWidth = int64_t(width) / (2 * int64_t(fitWidth));
    const int64_t byHeight = int64_t(height) / (2 * int64_t(fitHeight));
    const int64_t factor = byWidth < byHeight ? byWidth : byHeight;
    return factor > 1 ? int(factor) : 1;
}

int Reduced(int side, int factor) { return (side + factor - 1) / factor; }

// The first frame of an animation, drawn on its canvas.
bool DecodeAnimation(const uint8_t *pData, size_t size, KitImage *pImage) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return NoteStatus(VP8_STATUS_INVALID_PARAM);
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data = {pData, size};
    WebPAnimDecoder *pDecoder = WebPAnimDecoderNew(&data, &options);
    if (!pDecoder)
        return NoteStatus(VP8_STATUS_BITSTREAM_ERROR);
    WebPAnimInfo info;
    uint8_t *pCanvas = nullptr;
    int timestamp = 0;
    bool ok = WebPAnimDecoderGetInfo(pDecoder, &info) &&
              CheckPictureSize(int64_t(info.canvas_width), int64_t(info.canvas_height), 32);
    if (ok && !WebPAnimDecoderGetNext(pDecoder, &pCanvas, &timestamp))
        ok = NoteStatus(VP8_STATUS_BITSTREAM_ERROR);
    if (ok)
        ok = ImageFromInterleaved(pCanvas, size_t(info.canvas_width) * 4, int32_t(info.canvas_width),
                                  int32_t(info.canvas_height), PixelLayout::Rgba, pImage);
    WebPAnimDecoderDelete(pDecoder);
    return ok;
}

bool DecodeStill(const uint8_t *pData, size_t size, const WebPBitstreamFeatures &features, int factor,
                 KitImage *pImage) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return NoteStatus(VP8_STATUS_INVALID_PARAM);
    const int width = Reduced(features.width, factor), height = Reduced(features.height, factor);
    if (factor > 1) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }
    const bool alpha = features.has_alpha != 0;
    KitImage image;
    if (!image.CreateToOverwrite(width, height, alpha ? 32 : 24)) {
        NoteOutOfMemory();
        return false;
    }
    // Decoded straight into the image's block, whose rows lie bottom row
    // first; turned the right way up after.
    config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.Bits();
    config.output.u.RGBA.stride = int(image.Stride());
    config.output.u.RGBA.size = image.BitsSize();
    const VP8StatusCode status = WebPDecode(pData, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return NoteStatus(status);
    FlipRows(image);
    pImage->Swap(image);
    return true;
}

// The chunks of a file: ICCP, EXIF, XMP.
struct Chunks {
    explicit Chunks(const uint8_t *pData, size_t size) {
        const WebPData data = {pData, size};
        pDemux = WebPDemux(&data);
    }
    ~Chunks() {
        if (pDemux)
            WebPDemuxDelete(pDemux);
    }
    Chunks(const Chunks &) = delete;
    Chunks &operator=(const Chunks &) = delete;

    // The first chunk of the four-letter id; false for none.
    bool Find(const char *id, const uint8_t **ppData, size_t *pSize) const {
        WebPChunkIterator it;
        if (!pDemux || !WebPDemuxGetChunk(pDemux, id, 1, &it))
            return false;
        *ppData = it.chunk.bytes;
        *pSize = it.chunk.size;
        WebPDemuxReleaseChunkIterator(&it);
        return true;
    }

    WebPDemuxer *pDemux = nullptr;
};

// Memory libwebp's encoder writes into.
int WriteToBytes(const uint8_t *pData, size_t size, const WebPPicture *pPicture) {
    EncodedBytes *pOut = static_cast<EncodedBytes *>(pPicture->custom_ptr);
    if (!pOut->Reserve(pOut->size + size))
        return 0;
    std::memcpy(pOut->pData + pOut->size, pData, size);
    pOut->size += size;
    return 1;
}

const char *EncodeErrorText(WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "the picture is too large for WebP (16383 pixels a side)";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "the picture is too large for a WebP file (4 GiB)";
    default: return "WebP encoding failed";
    }
}

// Puts the metadata chunks around a bare WebP bitstream.
bool AddChunks(const ImageMetadata &metadata, EncodedBytes *pOut) {
    WebPMux *pMux = WebPMuxNew();
    if (!pMux) {
        NoteOutOfMemory();
        return false;
    }
    const WebPData image = {pOut->pData, pOut->size};
    bool ok = WebPMuxSetImage(pMux, &image, 1) == WEBP_MUX_OK;
    const std::vector<uint8_t> exif = ExifTiffOf(metadata), xmp = XmpPacketOf(metadata);
    const struct {
        const char *id;
        const std::vector<uint8_t> &bytes;
    } chunks[] = {{"ICCP", metadata.icc}, {"EXIF", exif}, {"XMP ", xmp}};
    for (const auto &chunk : chunks) {
        const WebPData data = {chunk.bytes.data(), chunk.bytes.size()};
        if (ok && !chunk.bytes.empty())
            ok = WebPMuxSetChunk(pMux, chunk.id, &data, 1) == WEBP_MUX_OK;
    }
    WebPData assembled = {nullptr, 0};
    if (ok)
        ok = WebPMuxAssemble(pMux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(pMux);
    if (ok)
        ok = pOut->Assign(assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    if (!ok)
        NoteError(RASTREL_ERR_OTHER, "the WebP metadata chunks could not be written");
    return ok;
}

class FormatHandler_Webp : public FormatHandler {
public:
    bool LoadFileForSize(const char *path, int32_t width, int32_t height) override {
        m_fitWidth = width;
        m_fitHeight = height;
        return LoadFile(path);
    }

    bool LoadMemory(const uint8_t *pData, size_t size) override {
        WebPBitstreamFeatures features;
        if (!ReadFeatures(pData, size, &features))
            return false;
        std::unique_ptr<KitImage> image(new KitImage);
        const bool ok = features.has_animation
                            ? DecodeAnimation(pData, size, image.get())
                            : DecodeStill(pData, size, features,
                                          ReductionFor(features.width, features.height, m_fitWidth, m_fitHeight),
                                          image.get());
        return ok && AddFrame(std::move(image));
    }

    bool ReadLoadFacts(const char *path, LoadUse use, int32_t width, int32_t height, LoadFacts *pFacts) override {
        FileBuffer file;
        WebPBitstreamFeatures features;
        if (!ReadWholeFile(path, &file) || !ReadFeatures(file.Data(), file.Size(), &features))
            return false;
        const int factor = use == LoadUse::Smooth && !features.has_animation
                               ? ReductionFor(features.width, features.height, width, height)
                               : 1;
        pFacts->width = Reduced(features.width, factor);
        pFacts->height = Reduced(features.height, factor);
        pFacts->bytesPerPixel = features.has_alpha || features.has_animation ? 4 : 3;
        // The file is read whole; an animation's canvas is decoded beside
        // the picture.
        pFacts->decoderBytes = file.Size() + (features.has_animation
                                                  ? uint64_t(pFacts->width) * uint64_t(pFacts->height) * 4
                                                  : 0);
        return true;
    }

    bool SaveFile(const SaveTarget &target, int32_t quality) override { return SaveEncoded(target, quality); }

    bool EncodeToMemory(const KitImage &image, int quality, bool lossless, EncodedBytes *pOut) override {
        pOut->size = 0;
        WebPConfig config;
        if (!WebPConfigInit(&config)) {
            NoteError(RASTREL_ERR_OTHER, "libwebp's encoder does not match its header");
            return false;
        }
        config.quality = float(ClampQuality(quality));
        config.method = kMethod;
        if (lossless) {
            config.lossless = 1;
            config.exact = 1;  // the colour under transparent pixels too
            config.quality = 75;
        }
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) {
            NoteOutOfMemory();
            return false;
        }
        picture.width = image.Width();
        picture.height = image.Height();
        picture.use_argb = lossless ? 1 : 0;
        const PixelLayout layout = WriterLayoutOf(image, false);
        const std::vector<uint8_t> pixels = InterleavedPixels(image, layout);
        const int stride = image.Width() * ChannelsOf(layout);
        const int imported = layout == PixelLayout::Rgba ? WebPPictureImportRGBA(&picture, pixels.data(), stride)
                                                         : WebPPictureImportRGB(&picture, pixels.data(), stride);
        if (!imported) {
            WebPPictureFree(&picture);
            NoteError(picture.error_code == VP8_ENC_ERROR_BAD_DIMENSION ? RASTREL_ERR_UNSUPPORTED
                                                                         : RASTREL_ERR_OUT_OF_MEMORY,
                      EncodeErrorText(picture.error_code));
            return false;
        }
        picture.writer = WriteToBytes;
        picture.custom_ptr = pOut;
        const bool ok = WebPEncode(&config, &picture) != 0;
        const WebPEncodingError error = picture.error_code;
        WebPPictureFree(&picture);
        if (!ok) {
            pOut->size = 0;
            NoteError(error == VP8_ENC_ERROR_BAD_DIMENSION ? RASTREL_ERR_UNSUPPORTED : RASTREL_ERR_OTHER,
                      EncodeErrorText(error));
            return false;
        }
        const ImageMetadata *pMetadata = image.Metadata().get();
        if (pMetadata && !pMetadata->Empty() && !AddChunks(*pMetadata, pOut)) {
            pOut->size = 0;
            return false;
        }
        return true;
    }

    bool ReadsOwnMetadata() const override { return true; }
    MarkerRead ReadMetadataIn(const uint8_t *pData, size_t size, int32_t what, ImageMetadata *pOut) override {
        if (!LooksLikeWebp(pData, size))
            return MarkerRead::NotJpeg;
        const Chunks chunks(pData, size);
        if (!chunks.pDemux)
            return MarkerRead::Damaged;
        const uint8_t *pChunk = nullptr;
        size_t chunkSize = 0;
        if ((what & kMetadataIcc) && chunks.Find("ICCP", &pChunk, &chunkSize))
            pOut->icc.assign(pChunk, pChunk + chunkSize);
        // The load leaves the EXIF orientation undone: a copy of the
        // pixels as they are may keep it.
        const Kept kept = (what & kMetadataAsStored) ? Kept::AsStored : Kept::Upright;
        if ((what & kMetadataExif) && chunks.Find("EXIF", &pChunk, &chunkSize))
            TakeExifBlock(pChunk, chunkSize, ExifPrefix::Maybe, pOut, kept);
        if ((what & kMetadataXmp) && chunks.Find("XMP ", &pChunk, &chunkSize))
            TakeXmpPacket(pChunk, chunkSize, pOut, kept);
        return MarkerRead::Done;
    }

    // A WebP's EXIF orientation is not applied by its decoder: it is the
    // turn the picture still needs, as a JPEG's.
    bool ReadOrientation(const char *path, int32_t *pOrientation) override {
        FileBuffer file;
        if (!ReadWholeFile(path, &file))
            return false;
        *pOrientation = 1;
        const uint8_t *pData = nullptr;
        size_t size = 0;
        if (LooksLikeWebp(file.Data(), file.Size())) {
            const Chunks chunks(file.Data(), file.Size());
            if (chunks.Find("EXIF", &pData, &size))
                *pOrientation = OrientationOfExifBlock(pData, size, ExifPrefix::Maybe);
        }
        return true;
    }

private:
    int32_t m_fitWidth = 0;
    int32_t m_fitHeight = 0;
};

}  // namespace

std::unique_ptr<FormatHandler> NewWebpHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Webp);
}

}  // namespace kit
