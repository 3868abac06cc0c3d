// AVIF through libavif (decoding with dav1d, encoding with libaom).
//
// Read: the primary picture as 24 bits, or 32 bits with alpha, cut to its
// clean aperture (clap), then turned and mirrored as its irot and imir
// boxes say, in that order, which is the order the format gives them: they
// are part of the picture, as HEIF readers apply them, so it loads upright
// and its orientation is 1. Colour described by code points (nclx) rather
// than a profile counts as the profile made from them (ColourProfile.h).
// AV1 has no decode at a reduced size: a load for a size decodes in full.
// Written: 4:2:0 (grey pictures as 4:0:0) sRGB, full range, BT.601
// coefficients, with libaom at speed 8; quality q (1 to 100) is the
// quantizer (100 - q) * 63 / 100 rounded, libavif's own mapping of its
// quality, for colour and alpha alike. The object's colour profile, EXIF
// and XMP go into the colr box and the Exif and XMP items.
#include <cstring>
#include <new>

#include <avif/avif.h>

#include "CodecPixels.h"
#include "ColourProfile.h"
#include "ContainerMetadata.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "LastError.h"
#include "PixelRows.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// libaom's speed (0 slow .. 10 fast) for still pictures: at 8 a 640 x 360
// picture encodes in a few tens of milliseconds, while the files stay well
// below the bytes of a JPEG that looks the same (bench/formats).
constexpr int kSpeed = 8;

int QuantizerOf(int quality) {
    quality = ClampQuality(quality);
    return ((100 - quality) * 63 + 50) / 100;
}

bool NoteResult(avifResult result, const avifDiagnostics *pDiag) {
    int32_t code = RASTREL_ERR_DAMAGED;
    switch (result) {
    case AVIF_RESULT_OUT_OF_MEMORY: code = RASTREL_ERR_OUT_OF_MEMORY; break;
    case AVIF_RESULT_INVALID_FTYP: code = RASTREL_ERR_UNKNOWN_FORMAT; break;
    case AVIF_RESULT_NOT_IMPLEMENTED:
    case AVIF_RESULT_NO_CODEC_AVAILABLE: code = RASTREL_ERR_UNSUPPORTED; break;
    default: break;
    }
    if (pDiag && pDiag->error[0])
        NoteErrorF(code, "%s: %s", avifResultToString(result), pDiag->error);
    else
        NoteError(code, avifResultToString(result));
    return false;
}

// A decoder over a file held in memory, its primary item parsed.
struct Decoder {
    Decoder() : p(avifDecoderCreate()) {}
    ~Decoder() {
        if (p)
            avifDecoderDestroy(p);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    bool Parse(const uint8_t *pData, size_t size) {
        if (!p) {
            NoteOutOfMemory();
            return false;
        }
        // Not an ISO BMFF file at all: said as every format says it, before
        // libavif's parser calls it damaged.
        if (size < 12 || std::memcmp(pData + 4, "ftyp", 4) != 0)
            return NoteNoSignature(size, 12, "not an AVIF file");
        p->maxThreads = 1;
        p->imageDimensionLimit = uint32_t(kMaxDimension);
        p->imageSizeLimit = uint32_t(kMaxPixelBytes / 4);
        avifResult result = avifDecoderSetIOMemory(p, pData, size);
        if (result == AVIF_RESULT_OK)
            result = avifDecoderParse(p);
        if (result != AVIF_RESULT_OK)
            return NoteResult(result, &p->diag);
        return true;
    }

    // The part of the coded picture shown: its clean aperture, or all of
    // it. A clean aperture that does not lie inside the picture on whole
    // pixels fails the parse already (libavif's strict checks).
    avifCropRect Shown() const {
        const avifImage &image = *p->image;
        avifCropRect rect = {0, 0, image.width, image.height};
        avifDiagnostics diag{};
        if ((image.transformFlags & AVIF_TRANSFORM_CLAP) &&
            !avifCropRectConvertCleanApertureBox(&rect, &image.clap, image.width, image.height, image.yuvFormat,
                                                 &diag))
            rect = {0, 0, image.width, image.height};
        return rect;
    }
    // The sides as the picture shows, cut and after its quarter turns.
    bool Turned() const {
        return (p->image->transformFlags & AVIF_TRANSFORM_IROT) && (p->image->irot.angle & 1);
    }
    uint32_t ShownWidth() const { return Turned() ? Shown().height : Shown().width; }
    uint32_t ShownHeight() const { return Turned() ? Shown().width : Shown().height; }

    avifDecoder *p;
};

// The clean aperture cut out, then the EXIF orientations of the
// container's quarter turn (irot, angle x 90 degrees anticlockwise) and
// mirror (imir: 0 top and bottom exchanged, 1 left and right), applied in
// that order.
bool ApplyTransforms(const avifImage &source, const avifCropRect &shown, KitImage *pImage) {
    static const int32_t kTurn[4] = {1, 8, 3, 6};
    bool ok = true;
    if (shown.width != source.width || shown.height != source.height) {
        KitImage cut;
        const RECT rect = {int32_t(shown.x), int32_t(shown.y), int32_t(shown.x + shown.width),
                           int32_t(shown.y + shown.height)};
        ok = pImage->Crop(cut, rect);
        if (ok)
            pImage->Swap(cut);
    }
    if (ok && (source.transformFlags & AVIF_TRANSFORM_IROT))
        ok = pImage->Orient(kTurn[source.irot.angle & 3]);
    if (ok && (source.transformFlags & AVIF_TRANSFORM_IMIR))
        ok = pImage->Orient(source.imir.mode == 0 ? 4 : 2);
    if (!ok)
        NoteOutOfMemory();
    return ok;
}

bool Decode(Decoder &decoder, KitImage *pImage) {
    avifResult result = avifDecoderNextImage(decoder.p);
    if (result != AVIF_RESULT_OK)
        return NoteResult(result, &decoder.p->diag);
    const avifImage &decoded = *decoder.p->image;
    const bool alpha = decoded.alphaPlane != nullptr;
    KitImage image;
    if (!CheckPictureSize(decoded.width, decoded.height, alpha ? 32 : 24))
        return false;
    if (!image.CreateToOverwrite(int32_t(decoded.width), int32_t(decoded.height), alpha ? 32 : 24)) {
        NoteOutOfMemory();
        return false;
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &decoded);
    rgb.depth = 8;
    rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
    // Into the image's block, whose rows lie bottom row first; turned the
    // right way up after.
    rgb.pixels = image.Bits();
    rgb.rowBytes = uint32_t(image.Stride());
    result = avifImageYUVToRGB(&decoded, &rgb);
    if (result != AVIF_RESULT_OK)
        return NoteResult(result, nullptr);
    FlipRows(image);
    if (!ApplyTransforms(decoded, decoder.Shown(), &image))
        return false;
    pImage->Swap(image);
    return true;
}

struct ImageHolder {
    avifImage *p = nullptr;
    ~ImageHolder() {
        if (p)
            avifImageDestroy(p);
    }
};

struct EncoderHolder {
    avifEncoder *p = avifEncoderCreate();
    ~EncoderHolder() {
        if (p)
            avifEncoderDestroy(p);
    }
};

class FormatHandler_Avif : public FormatHandler {
public:
    bool LoadMemory(const uint8_t *pData, size_t size) override {
        Decoder decoder;
        if (!decoder.Parse(pData, size) ||
            !CheckPictureSize(decoder.ShownWidth(), decoder.ShownHeight(), decoder.p->alphaPresent ? 32 : 24))
            return false;
        const uint32_t width = decoder.ShownWidth(), height = decoder.ShownHeight();
        std::unique_ptr<KitImage> image(new KitImage);
        if (!Decode(decoder, image.get()))
            return false;
        // A header that lies about the picture's size fails, as every
        // format's does.
        if (uint32_t(image->Width()) != width || uint32_t(image->Height()) != height) {
            NoteErrorF(RASTREL_ERR_DAMAGED, "the AVIF picture of %d x %d pixels says %u x %u", int(image->Width()),
                       int(image->Height()), unsigned(width), unsigned(height));
            return false;
        }
        return AddFrame(std::move(image));
    }

    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        FileBuffer file;
        Decoder decoder;
        if (!ReadWholeFile(path, &file) || !decoder.Parse(file.Data(), file.Size()))
            return false;
        pFacts->width = decoder.ShownWidth();
        pFacts->height = decoder.ShownHeight();
        // The picture, the decoder's planes beside it (up to 16 bits a
        // sample, three planes and alpha: 8 bytes a pixel at most) and, for
        // a turned or cut one, the copy; the file read whole. The pixels
        // outside a clean aperture, decoded and dropped, come on top.
        const avifImage &coded = *decoder.p->image;
        const bool turned = coded.transformFlags & (AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR | AVIF_TRANSFORM_CLAP);
        pFacts->bytesPerPixel = (decoder.p->alphaPresent ? 4 : 3) * (turned ? 2 : 1) + 8;
        pFacts->decoderBytes = file.Size();
        const uint64_t shown = uint64_t(pFacts->width) * pFacts->height, all = uint64_t(coded.width) * coded.height;
        if (all > shown)
            pFacts->decoderBytes += (all - shown) * ((decoder.p->alphaPresent ? 4 : 3) + 8);
        return true;
    }

    bool SaveFile(const SaveTarget &target, int32_t quality) override { return SaveEncoded(target, quality); }

    bool EncodeToMemory(const KitImage &image, int quality, bool lossless, EncodedBytes *pOut) override {
        pOut->size = 0;
        bool identity = false;
        const bool grey = image.BitsPerPixel() <= 8 && PaletteIsGrey(image, &identity);
        const PixelLayout layout = WriterLayoutOf(image, false);
        ImageHolder target;
        target.p = avifImageCreate(uint32_t(image.Width()), uint32_t(image.Height()), 8,
                                   lossless ? AVIF_PIXEL_FORMAT_YUV444
                                            : (grey ? AVIF_PIXEL_FORMAT_YUV400 : AVIF_PIXEL_FORMAT_YUV420));
        EncoderHolder encoder;
        if (!target.p || !encoder.p) {
            NoteOutOfMemory();
            return false;
        }
        avifImage &picture = *target.p;
        picture.colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
        picture.transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
        picture.matrixCoefficients = lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
        picture.yuvRange = AVIF_RANGE_FULL;
        const std::vector<uint8_t> pixels = InterleavedPixels(image, layout);
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, &picture);
        rgb.depth = 8;
        rgb.format = layout == PixelLayout::Rgba ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
        rgb.pixels = const_cast<uint8_t *>(pixels.data());
        rgb.rowBytes = uint32_t(image.Width()) * uint32_t(ChannelsOf(layout));
        avifResult result = avifImageRGBToYUV(&picture, &rgb);
        if (result != AVIF_RESULT_OK)
            return NoteResult(result, nullptr);
        if (const ImageMetadata *pMetadata = image.Metadata().get()) {
            if (!pMetadata->icc.empty())
                avifImageSetProfileICC(&picture, pMetadata->icc.data(), pMetadata->icc.size());
            const std::vector<uint8_t> exif = ExifTiffOf(*pMetadata), xmp = XmpPacketOf(*pMetadata);
            if (!exif.empty())
                avifImageSetMetadataExif(&picture, exif.data(), exif.size());
            if (!xmp.empty())
                avifImageSetMetadataXMP(&picture, xmp.data(), xmp.size());
            // The pixels are upright: no turn from the EXIF orientation.
            picture.transformFlags = AVIF_TRANSFORM_NONE;
        }
        encoder.p->codecChoice = AVIF_CODEC_CHOICE_AOM;
        encoder.p->maxThreads = 1;
        encoder.p->speed = kSpeed;
        const int quantizer = lossless ? AVIF_QUANTIZER_LOSSLESS : QuantizerOf(quality);
        encoder.p->minQuantizer = encoder.p->maxQuantizer = quantizer;
        encoder.p->minQuantizerAlpha = encoder.p->maxQuantizerAlpha = quantizer;
        avifRWData output = AVIF_DATA_EMPTY;
        result = avifEncoderWrite(encoder.p, &picture, &output);
        if (result != AVIF_RESULT_OK) {
            avifRWDataFree(&output);
            NoteResult(result, &encoder.p->diag);
            return false;
        }
        const bool ok = pOut->Assign(output.data, output.size);
        avifRWDataFree(&output);
        if (!ok)
            NoteOutOfMemory();
        return ok;
    }

    bool ReadsOwnMetadata() const override { return true; }
    MarkerRead ReadMetadataIn(const uint8_t *pData, size_t size, int32_t what, ImageMetadata *pOut) override {
        Decoder decoder;
        if (!decoder.Parse(pData, size))
            return LastErrorCode() == RASTREL_ERR_UNKNOWN_FORMAT ? MarkerRead::NotJpeg : MarkerRead::Damaged;
        const avifImage &image = *decoder.p->image;
        if ((what & kMetadataIcc) && image.icc.size)
            pOut->icc.assign(image.icc.data, image.icc.data + image.icc.size);
        else if (what & kMetadataIcc)
            pOut->icc = ProfileOfCodePoints(image.colorPrimaries, image.transferCharacteristics);
        if ((what & kMetadataExif) && image.exif.size)
            TakeExifBlock(image.exif.data, image.exif.size, ExifPrefix::Offset, pOut);
        if ((what & kMetadataXmp) && image.xmp.size)
            TakeXmpPacket(image.xmp.data, image.xmp.size, pOut);
        return MarkerRead::Done;
    }

    // The container's turn is applied by the load.
    bool ReadOrientation(const char *path, int32_t *pOrientation) override {
        return UprightWhenLoaded(path, pOrientation);
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewAvifHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Avif);
}

}  // namespace kit
