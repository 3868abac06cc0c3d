// Seeds of the newer formats, made in memory straight with their encoders
// (libwebp, libavif with libaom, libjxl, libheif with x265) from the
// pattern pixels, as the other seeds are made with libpng and libtiff.
#include "ModernSeeds.h"

#include <cstring>

#include <avif/avif.h>
#include <jxl/encode.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace faults {
namespace {

// Rows are packed top to bottom with interleaved channels and no padding, so a row takes exactly
// width * channels bytes; the strides the encoders below are given depend on this. At width 16
// with 3 channels, pixel (2, 1) starts at byte (1 * 16 + 2) * 3 = 54.
Bytes Pixels(int width, int height, int channels) {
    Bytes p(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)] = PatternByte(x, y, c);
    return p;
}

}  // namespace

// Encodes the pattern in one libwebp call, then, for withExif, rebuilds the file through the muxer
// with an EXIF chunk added. The orientation is metadata only: the stored pixels are not turned.
Bytes MakeWebp(int width, int height, bool alpha, bool lossless, bool withExif) {
    const Bytes pixels = Pixels(width, height, alpha ? 4 : 3);
    uint8_t *pOut = nullptr;
    const int stride = width * (alpha ? 4 : 3);
    size_t size = 0;
    if (lossless)
        size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), width, height, stride, &pOut)
                     : WebPEncodeLosslessRGB(pixels.data(), width, height, stride, &pOut);
    else
        size = alpha ? WebPEncodeRGBA(pixels.data(), width, height, stride, 80, &pOut)
                     : WebPEncodeRGB(pixels.data(), width, height, stride, 80, &pOut);
    // A failed encode returns size 0 and leaves pOut null, so the range is empty and the caller
    // gets an empty file.
    Bytes file(pOut, pOut + size);
    WebPFree(pOut);
    if (withExif && !file.empty()) {
        // A TIFF structure of one IFD holding orientation 6.
        const uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
        WebPMux *pMux = WebPMuxNew();
        const WebPData image = {file.data(), file.size()}, exif = {tiff, sizeof tiff};
        WebPData out = {nullptr, 0};
        // The assembled file replaces the plain one only if all three steps succeed; otherwise the
        // picture is returned without its EXIF chunk.
        if (WebPMuxSetImage(pMux, &image, 1) == WEBP_MUX_OK && WebPMuxSetChunk(pMux, "EXIF", &exif, 1) == WEBP_MUX_OK &&
            WebPMuxAssemble(pMux, &out) == WEBP_MUX_OK)
            file.assign(out.bytes, out.bytes + out.size);
        WebPDataClear(&out);
        WebPMuxDelete(pMux);
    }
    return file;
}

// Converts the RGB pattern to 4:2:0 YUV and encodes that, so the decoded colours only approximate
// the pattern. A failed conversion or encode returns an empty file.
Bytes MakeAvif(int width, int height, bool alpha, int irot) {
    const Bytes pixels = Pixels(width, height, alpha ? 4 : 3);
    avifImage *pImage = avifImageCreate(uint32_t(width), uint32_t(height), 8, AVIF_PIXEL_FORMAT_YUV420);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, pImage);
    rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    // The cast is needed because the pixels field is not const; the conversion to YUV only reads
    // through it.
    rgb.pixels = const_cast<uint8_t *>(pixels.data());
    rgb.rowBytes = uint32_t(width * (alpha ? 4 : 3));
    Bytes file;
    if (avifImageRGBToYUV(pImage, &rgb) == AVIF_RESULT_OK) {
        if (irot) {
            // irot counts quarter turns anticlockwise, so 1 means 90 degrees. The angle counts
            // only with this flag set, and it is stored as a property for the reader to apply,
            // leaving the coded pixels unturned.
            pImage->transformFlags |= AVIF_TRANSFORM_IROT;
            pImage->irot.angle = uint8_t(irot);
        }
        avifEncoder *pEncoder = avifEncoderCreate();
        pEncoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
        pEncoder->speed = 10;
        // Equal bounds pin the quantizer at 30, leaving the encoder no range to choose from.
        pEncoder->minQuantizer = pEncoder->maxQuantizer = 30;
        avifRWData out = AVIF_DATA_EMPTY;
        if (avifEncoderWrite(pEncoder, pImage, &out) == AVIF_RESULT_OK)
            file.assign(out.data, out.data + out.size);
        avifRWDataFree(&out);
        avifEncoderDestroy(pEncoder);
    }
    avifImageDestroy(pImage);
    return file;
}

// The channel count selects the layout: 1 grey, 2 grey with alpha, 3 RGB, 4 RGBA. A failure at a
// checked step returns an empty file.
Bytes MakeJxl(int width, int height, int channels, bool lossless, bool container) {
    const Bytes pixels = Pixels(width, height, channels);
    JxlEncoder *pEncoder = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(width);
    info.ysize = uint32_t(height);
    info.bits_per_sample = 8;
    info.num_color_channels = channels >= 3 ? 3 : 1;
    info.alpha_bits = (channels == 4 || channels == 2) ? 8 : 0;
    // Alpha counts as an extra channel, not a colour one, and the two fields must agree: 2
    // channels give one colour channel, 8 alpha bits and one extra channel.
    info.num_extra_channels = info.alpha_bits ? 1 : 0;
    // Lossless frames need the original profile kept; without it libjxl converts to its own XYB
    // colour space, which loses exactness.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, channels < 3);
    Bytes file;
    if (JxlEncoderUseContainer(pEncoder, container ? JXL_TRUE : JXL_FALSE) == JXL_ENC_SUCCESS &&
        JxlEncoderSetBasicInfo(pEncoder, &info) == JXL_ENC_SUCCESS &&
        JxlEncoderSetColorEncoding(pEncoder, &colour) == JXL_ENC_SUCCESS) {
        JxlEncoderFrameSettings *pSettings = JxlEncoderFrameSettingsCreate(pEncoder, nullptr);
        JxlEncoderFrameSettingsSetOption(pSettings, JXL_ENC_FRAME_SETTING_EFFORT, 3);
        if (lossless)
            JxlEncoderSetFrameLossless(pSettings, JXL_TRUE);
        const JxlPixelFormat format = {uint32_t(channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        if (container) {
            const uint8_t xmp[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
            // Boxes must be enabled before one is added, and closed afterwards so that the encoder
            // knows no more will follow. The size passed leaves out the string's terminating zero.
            JxlEncoderUseBoxes(pEncoder);
            JxlEncoderAddBox(pEncoder, "xml ", xmp, sizeof xmp - 1, JXL_FALSE);
            JxlEncoderCloseBoxes(pEncoder);
        }
        if (JxlEncoderAddImageFrame(pSettings, &format, pixels.data(), pixels.size()) == JXL_ENC_SUCCESS) {
            // Tells the encoder that this was the last frame; it must come before the output loop,
            // or the stream would not be finished properly.
            JxlEncoderCloseInput(pEncoder);
            file.resize(4096);
            uint8_t *pNext = file.data();
            size_t avail = file.size();
            JxlEncoderStatus status;
            while ((status = JxlEncoderProcessOutput(pEncoder, &pNext, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
                // Growing the vector may move its storage, so the write position is kept as an
                // offset and pNext rebuilt from it. With 4000 of 4096 bytes used, the buffer
                // becomes 8192 and avail 4192.
                const size_t used = size_t(pNext - file.data());
                file.resize(file.size() * 2);
                pNext = file.data() + used;
                avail = file.size() - used;
            }
            // Cuts off the unused tail, or drops the partial output altogether if the encoder
            // stopped with an error.
            file.resize(status == JXL_ENC_SUCCESS ? size_t(pNext - file.data()) : 0);
        }
    }
    JxlEncoderDestroy(pEncoder);
    return file;
}

namespace {

// Receives the output of heif_context_write; pUser is the Bytes that MakeHeic passes there.
// Appending keeps the data whole even if it arrives in several pieces.
heif_error WriteToBytes(heif_context *, const void *pData, size_t size, void *pUser) {
    Bytes *pOut = static_cast<Bytes *>(pUser);
    const uint8_t *p = static_cast<const uint8_t *>(pData);
    pOut->insert(pOut->end(), p, p + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

// Copies the pattern into a libheif image, encodes it as HEVC and writes the container through
// WriteToBytes. The result is empty if no HEVC encoder is available or the encode fails.
Bytes MakeHeic(int width, int height, bool alpha) {
    heif_context *pContext = heif_context_alloc();
    heif_encoder *pEncoder = nullptr;
    Bytes file;
    if (heif_context_get_encoder_for_format(pContext, heif_compression_HEVC, &pEncoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(pEncoder, 60);
        heif_image *pImage = nullptr;
        heif_image_create(width, height, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &pImage);
        heif_image_add_plane(pImage, heif_channel_interleaved, width, height, 8);
        int stride = 0;
        uint8_t *pPlane = heif_image_get_plane(pImage, heif_channel_interleaved, &stride);
        const int channels = alpha ? 4 : 3;
        const Bytes pixels = Pixels(width, height, channels);
        // Copied row by row because libheif picks the plane's stride, which may be wider than the
        // packed rows of the pattern.
        for (int y = 0; y < height; ++y)
            std::memcpy(pPlane + y * stride, pixels.data() + size_t(y) * size_t(width) * size_t(channels),
                        size_t(width) * size_t(channels));
        if (heif_context_encode_image(pContext, pImage, pEncoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer{1, WriteToBytes};
            heif_context_write(pContext, &writer, &file);
        }
        heif_image_release(pImage);
        heif_encoder_release(pEncoder);
    }
    heif_context_free(pContext);
    return file;
}

}  // namespace faults
