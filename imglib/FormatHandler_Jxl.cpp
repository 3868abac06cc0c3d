// JPEG XL through libjxl (0.7).
//
// Read: the first frame (an animation's drawn on its canvas) as 8-bit grey,
// 24 bits, or 32 bits with alpha, turned as its header's orientation says
// (the decoder applies it, so it loads upright). A lossy (XYB) picture is
// decoded into the colour space it was made in where that has a structured
// form (libjxl then gives its own equivalent profile), else into sRGB (an
// arbitrary ICC profile is not given back: the pixels no longer need it).
// libjxl 0.7 has no decode at a reduced size: a load for a size decodes in
// full.
// Written: lossy in XYB at the distance cjxl gives a quality (q 30 to 100:
// 0.1 + (100 - q) x 0.09; below 30: 6.4 + 2.5^((30 - q) / 5) / 6.25, at
// most 25) at kLossyEffort, or lossless (modular, distance 0) at
// kLosslessEffort; one thread. The object's
// colour profile describes the pixels; its EXIF and XMP go into the Exif
// and xml boxes of the container.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <jxl/decode.h>
#include <jxl/encode.h>

#include "CodecPixels.h"
#include "ContainerMetadata.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "JxlCodec.h"
#include "LastError.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// libjxl's effort (1 fast .. 9 slow). For lossy pictures 5: on photos
// brought to 640 x 360 it stores the same SSIM in the bytes of 7 (cjxl's
// default) within half a percent, in 60% of the time; 4 and below drop the
// adaptive block choices and take a third more bytes (bench/formats). A
// lossless copy, asked for to be small, takes 7.
constexpr int kLossyEffort = 5;
constexpr int kLosslessEffort = 7;
// Metadata boxes larger than this are left out.
constexpr size_t kMaxBoxBytes = 16u << 20;

float DistanceOf(int quality) {
    quality = ClampQuality(quality);
    if (quality >= 30)
        return float(0.1 + (100 - quality) * 0.09);
    // libjxl takes distances up to 25.
    return float(std::min(25.0, 6.4 + std::pow(2.5, (30 - quality) / 5.0) / 6.25));
}

bool Damaged(const char *text) {
    NoteError(RASTREL_ERR_DAMAGED, text);
    return false;
}

bool IsSrgb(const JxlColorEncoding &c) {
    return (c.color_space == JXL_COLOR_SPACE_RGB || c.color_space == JXL_COLOR_SPACE_GRAY) &&
           c.white_point == JXL_WHITE_POINT_D65 && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
           (c.color_space == JXL_COLOR_SPACE_GRAY || c.primaries == JXL_PRIMARIES_SRGB);
}

struct DecoderHolder {
    JxlDecoder *p = JxlDecoderCreate(nullptr);
    ~DecoderHolder() {
        if (p)
            JxlDecoderDestroy(p);
    }
};

struct EncoderHolder {
    JxlEncoder *p = JxlEncoderCreate(nullptr);
    ~EncoderHolder() {
        if (p)
            JxlEncoderDestroy(p);
    }
};

// One pass over a file held in memory, handing the events asked for to
// their callbacks; the first full frame ends it.
struct Reading {
    JxlBasicInfo info{};
    int32_t width = 0, height = 0;  // as shown, after the orientation
    KitImage *pImage = nullptr;     // the frame goes here, when not null
    ImageMetadata *pMetadata = nullptr;
    int32_t what = 0;
};

bool ReadColour(JxlDecoder *pDecoder, Reading &r) {
    // A lossy (XYB) picture is decoded into the colour space it was made
    // in when that space has a structured form, else into sRGB; left to
    // itself libjxl 0.7 would give some pictures in linear light.
    if (!r.info.uses_original_profile) {
        JxlColorEncoding wanted;
        if (JxlDecoderGetColorAsEncodedProfile(pDecoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &wanted) !=
            JXL_DEC_SUCCESS)
            JxlColorEncodingSetToSRGB(&wanted, r.info.num_color_channels == 1);
        JxlDecoderSetPreferredColorProfile(pDecoder, &wanted);
    }
    if (!r.pMetadata || !(r.what & kMetadataIcc))
        return true;
    JxlColorEncoding encoded;
    if (JxlDecoderGetColorAsEncodedProfile(pDecoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoded) ==
            JXL_DEC_SUCCESS &&
        IsSrgb(encoded))
        return true;  // sRGB: no profile to carry
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(pDecoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
        size == 0 || size > kMaxBoxBytes)
        return true;
    r.pMetadata->icc.resize(size);
    if (JxlDecoderGetColorAsICCProfile(pDecoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, r.pMetadata->icc.data(),
                                       size) != JXL_DEC_SUCCESS)
        r.pMetadata->icc.clear();
    return true;
}

JxlPixelFormat FormatFor(const KitImage &image) {
    const int channels = image.BitsPerPixel() / 8;
    return JxlPixelFormat{uint32_t(channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
}

bool Run(const uint8_t *pData, size_t size, Reading &r) {
    if (JxlSignatureCheck(pData, size) < JXL_SIG_CODESTREAM)
        return NoteNoSignature(size, 12, "not a JPEG XL file");
    DecoderHolder decoder;
    if (!decoder.p) {
        NoteOutOfMemory();
        return false;
    }
    JxlDecoder *pDecoder = decoder.p;
    int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING;
    if (r.pImage)
        events |= JXL_DEC_FULL_IMAGE;
    if (r.pMetadata && (r.what & (kMetadataExif | kMetadataXmp)))
        events |= JXL_DEC_BOX;
    if (JxlDecoderSubscribeEvents(pDecoder, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(pDecoder, pData, size) != JXL_DEC_SUCCESS)
        return Damaged("JPEG XL decoder set-up failed");
    JxlDecoderCloseInput(pDecoder);
    if (events & JXL_DEC_BOX)
        JxlDecoderSetDecompressBoxes(pDecoder, JXL_TRUE);

    KitImage image;
    std::vector<uint8_t> box;
    std::vector<uint8_t> *pBoxTarget = nullptr;  // where the box being read goes
    bool xmpBox = false;
    auto finishBox = [&]() {
        if (!pBoxTarget)
            return;
        const size_t left = JxlDecoderReleaseBoxBuffer(pDecoder);
        box.resize(box.size() - left);
        if (xmpBox)
            TakeXmpPacket(box.data(), box.size(), r.pMetadata);
        else if (r.pMetadata->exif.empty())
            TakeExifBlock(box.data(), box.size(), ExifPrefix::Offset, r.pMetadata);
        pBoxTarget = nullptr;
    };
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(pDecoder);
        if (status != JXL_DEC_BOX_NEED_MORE_OUTPUT)
            finishBox();
        switch (status) {
        case JXL_DEC_ERROR:
            return Damaged("JPEG XL data does not decode");
        case JXL_DEC_NEED_MORE_INPUT:
            return NoteFileEndsEarly();
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(pDecoder, &r.info) != JXL_DEC_SUCCESS)
                return Damaged("JPEG XL header does not parse");
            const bool turned = r.info.orientation >= JXL_ORIENT_TRANSPOSE;
            const int64_t w = turned ? r.info.ysize : r.info.xsize, h = turned ? r.info.xsize : r.info.ysize;
            const bool alpha = r.info.alpha_bits > 0;
            const int bpp = alpha ? 32 : (r.info.num_color_channels == 1 ? 8 : 24);
            if (!CheckPictureSize(w, h, bpp))
                return false;
            r.width = int32_t(w);
            r.height = int32_t(h);
            if (!r.pImage && !r.pMetadata)
                return true;  // the header was all that was asked
            if (r.pImage && !image.CreateToOverwrite(r.width, r.height, bpp)) {
                NoteOutOfMemory();
                return false;
            }
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            ReadColour(pDecoder, r);
            if (!r.pImage && !(events & JXL_DEC_BOX))
                return true;
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            const JxlPixelFormat format = FormatFor(image);
            size_t bytes = 0;
            if (JxlDecoderImageOutBufferSize(pDecoder, &format, &bytes) != JXL_DEC_SUCCESS ||
                bytes > image.BitsSize())
                return Damaged("the JPEG XL frame does not fit its picture");
            // Into the image's block top row first; turned the right way up
            // after.
            if (JxlDecoderSetImageOutBuffer(pDecoder, &format, image.Bits(), image.BitsSize()) != JXL_DEC_SUCCESS)
                return Damaged("the JPEG XL frame does not fit its picture");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            FlipRows(image, true);
            r.pImage->Swap(image);
            return true;
        case JXL_DEC_BOX: {
            JxlBoxType type;
            if (JxlDecoderGetBoxType(pDecoder, type, JXL_TRUE) != JXL_DEC_SUCCESS)
                break;
            const bool exif = std::memcmp(type, "Exif", 4) == 0 && (r.what & kMetadataExif);
            xmpBox = std::memcmp(type, "xml ", 4) == 0 && (r.what & kMetadataXmp) && r.pMetadata->xmp.empty();
            if (exif || xmpBox) {
                box.resize(4096);
                pBoxTarget = &box;
                JxlDecoderSetBoxBuffer(pDecoder, box.data(), box.size());
            }
            break;
        }
        case JXL_DEC_BOX_NEED_MORE_OUTPUT: {
            const size_t left = JxlDecoderReleaseBoxBuffer(pDecoder);
            const size_t used = box.size() - left;
            if (box.size() * 2 > kMaxBoxBytes) {
                pBoxTarget = nullptr;
                box.clear();
                break;  // too large to keep: left out
            }
            box.resize(box.size() * 2);
            JxlDecoderSetBoxBuffer(pDecoder, box.data() + used, box.size() - used);
            break;
        }
        case JXL_DEC_SUCCESS:
            if (r.pImage)
                return Damaged("the JPEG XL file holds no frame");
            return r.width > 0;
        default:
            break;
        }
    }
}

// Runs the encoder to its end, its output growing into *pOut.
bool TakeOutput(JxlEncoder *pEncoder, EncodedBytes *pOut) {
    pOut->size = 0;
    if (!pOut->Reserve(65536)) {
        NoteOutOfMemory();
        return false;
    }
    for (;;) {
        uint8_t *pNext = pOut->pData + pOut->size;
        size_t avail = pOut->capacity - pOut->size;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(pEncoder, &pNext, &avail);
        pOut->size = size_t(pNext - pOut->pData);
        if (status == JXL_ENC_SUCCESS)
            return true;
        if (status != JXL_ENC_NEED_MORE_OUTPUT || !pOut->Reserve(pOut->capacity * 2)) {
            pOut->size = 0;
            if (status == JXL_ENC_NEED_MORE_OUTPUT)
                NoteOutOfMemory();
            else
                NoteErrorF(RASTREL_ERR_OTHER, "JPEG XL encoding failed (libjxl error %d)",
                           int(JxlEncoderGetError(pEncoder)));
            return false;
        }
    }
}

bool Failed(const char *what) {
    NoteErrorF(RASTREL_ERR_OTHER, "JPEG XL encoding failed: %s", what);
    return false;
}

class FormatHandler_Jxl : public FormatHandler {
public:
    bool LoadMemory(const uint8_t *pData, size_t size) override {
        std::unique_ptr<KitImage> image(new KitImage);
        Reading r;
        r.pImage = image.get();
        return Run(pData, size, r) && AddFrame(std::move(image));
    }

    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        FileBuffer file;
        Reading r;
        if (!ReadWholeFile(path, &file) || !Run(file.Data(), file.Size(), r))
            return false;
        pFacts->width = r.width;
        pFacts->height = r.height;
        // The picture and libjxl's own frame beside it (32-bit floats a
        // sample, up to four), the file read whole.
        pFacts->bytesPerPixel = 4 + 16;
        pFacts->decoderBytes = file.Size();
        return true;
    }

    bool SaveFile(const SaveTarget &target, int32_t quality) override { return SaveEncoded(target, quality); }

    bool EncodeToMemory(const KitImage &image, int quality, bool lossless, EncodedBytes *pOut) override {
        pOut->size = 0;
        EncoderHolder encoder;
        if (!encoder.p) {
            NoteOutOfMemory();
            return false;
        }
        const PixelLayout layout = WriterLayoutOf(image, true);
        const std::vector<uint8_t> pixels = InterleavedPixels(image, layout);
        const ImageMetadata *pMetadata = image.Metadata().get();
        const std::vector<uint8_t> exif = pMetadata ? ExifTiffOf(*pMetadata) : std::vector<uint8_t>();
        const std::vector<uint8_t> xmp = pMetadata ? XmpPacketOf(*pMetadata) : std::vector<uint8_t>();
        const bool icc = pMetadata && !pMetadata->icc.empty();

        JxlBasicInfo info;
        JxlEncoderInitBasicInfo(&info);
        info.xsize = uint32_t(image.Width());
        info.ysize = uint32_t(image.Height());
        info.bits_per_sample = 8;
        info.num_color_channels = layout == PixelLayout::Grey ? 1 : 3;
        info.alpha_bits = layout == PixelLayout::Rgba ? 8 : 0;
        info.num_extra_channels = layout == PixelLayout::Rgba ? 1 : 0;
        info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
        // A JPEG XL's orientation lives in its header, where every reader
        // applies it: a picture kept as stored (a lossless copy) takes the
        // orientation of its EXIF there. Saved pictures are upright, their
        // EXIF says 1.
        if (pMetadata && !pMetadata->exif.empty())
            info.orientation = JxlOrientation(ExifOrientation(pMetadata->exif.data(), pMetadata->exif.size()));
        if (JxlEncoderUseContainer(encoder.p, (!exif.empty() || !xmp.empty()) ? JXL_TRUE : JXL_FALSE) !=
                JXL_ENC_SUCCESS ||
            JxlEncoderSetBasicInfo(encoder.p, &info) != JXL_ENC_SUCCESS)
            return Failed("the picture's header");
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, layout == PixelLayout::Grey);
        const JxlEncoderStatus colour =
            icc ? JxlEncoderSetICCProfile(encoder.p, pMetadata->icc.data(), pMetadata->icc.size())
                : JxlEncoderSetColorEncoding(encoder.p, &srgb);
        // A profile libjxl cannot use is left out; the pixels are taken as sRGB.
        if (colour != JXL_ENC_SUCCESS && (!icc || JxlEncoderSetColorEncoding(encoder.p, &srgb) != JXL_ENC_SUCCESS))
            return Failed("the colour encoding");
        if (!exif.empty() || !xmp.empty()) {
            if (JxlEncoderUseBoxes(encoder.p) != JXL_ENC_SUCCESS)
                return Failed("the metadata boxes");
            if (!exif.empty()) {
                std::vector<uint8_t> block(4, 0);  // the offset to the TIFF header: 0
                block.insert(block.end(), exif.begin(), exif.end());
                if (JxlEncoderAddBox(encoder.p, "Exif", block.data(), block.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
                    return Failed("the Exif box");
            }
            if (!xmp.empty() &&
                JxlEncoderAddBox(encoder.p, "xml ", xmp.data(), xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
                return Failed("the xml box");
            JxlEncoderCloseBoxes(encoder.p);
        }
        JxlEncoderFrameSettings *pSettings = JxlEncoderFrameSettingsCreate(encoder.p, nullptr);
        if (!pSettings || JxlEncoderFrameSettingsSetOption(pSettings, JXL_ENC_FRAME_SETTING_EFFORT,
                                                           lossless ? kLosslessEffort : kLossyEffort) !=
                              JXL_ENC_SUCCESS)
            return Failed("the frame's settings");
        if (lossless ? JxlEncoderSetFrameLossless(pSettings, JXL_TRUE) != JXL_ENC_SUCCESS
                     : JxlEncoderSetFrameDistance(pSettings, DistanceOf(quality)) != JXL_ENC_SUCCESS)
            return Failed("the frame's quality");
        const JxlPixelFormat format = {uint32_t(ChannelsOf(layout)), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        if (JxlEncoderAddImageFrame(pSettings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
            return Failed("the frame");
        JxlEncoderCloseInput(encoder.p);
        return TakeOutput(encoder.p, pOut);
    }

    bool ReadsOwnMetadata() const override { return true; }
    MarkerRead ReadMetadataIn(const uint8_t *pData, size_t size, int32_t what, ImageMetadata *pOut) override {
        Reading r;
        r.pMetadata = pOut;
        r.what = what;
        if (!Run(pData, size, r))
            return LastErrorCode() == RASTREL_ERR_UNKNOWN_FORMAT ? MarkerRead::NotJpeg : MarkerRead::Damaged;
        return MarkerRead::Done;
    }

    // The header's orientation is applied by the load.
    bool ReadOrientation(const char *path, int32_t *pOrientation) override {
        return UprightWhenLoaded(path, pOrientation);
    }
};

}  // namespace

bool EncodeJxlFromJpeg(const uint8_t *pJpeg, size_t size, EncodedBytes *pOut) {
    EncoderHolder encoder;
    if (!encoder.p) {
        NoteOutOfMemory();
        return false;
    }
    if (JxlEncoderUseContainer(encoder.p, JXL_TRUE) != JXL_ENC_SUCCESS ||
        JxlEncoderStoreJPEGMetadata(encoder.p, JXL_TRUE) != JXL_ENC_SUCCESS)
        return Failed("the JPEG reconstruction set-up");
    JxlEncoderFrameSettings *pSettings = JxlEncoderFrameSettingsCreate(encoder.p, nullptr);
    if (!pSettings ||
        JxlEncoderFrameSettingsSetOption(pSettings, JXL_ENC_FRAME_SETTING_EFFORT, kLosslessEffort) !=
            JXL_ENC_SUCCESS)
        return Failed("the frame's settings");
    if (JxlEncoderAddJPEGFrame(pSettings, pJpeg, size) != JXL_ENC_SUCCESS) {
        NoteError(RASTREL_ERR_UNSUPPORTED, "libjxl cannot store this JPEG for reconstruction");
        return false;
    }
    JxlEncoderCloseInput(encoder.p);
    return TakeOutput(encoder.p, pOut);
}

std::unique_ptr<FormatHandler> NewJxlHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Jxl);
}

}  // namespace kit
