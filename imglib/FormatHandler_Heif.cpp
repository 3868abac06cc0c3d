// HEIF and HEIC through libheif (HEVC decoded by libde265).
//
// Read only: the primary picture as 24 bits, or 32 bits with alpha, with
// the container's irot and imir (and clap) applied by libheif, so it loads
// upright and its orientation is 1. HEVC has no decode at a reduced size
// and libheif 1.15 offers none: a load for a size decodes in full.
// Metadata: the ICC profile of the colr box (or the profile made from its
// nclx code points, ColourProfile.h), the Exif item and the XMP
// (application/rdf+xml) item.
#include <cstring>
#include <new>

#include <dlfcn.h>

#include <libheif/heif.h>

#include "CodecPixels.h"
#include "ColourProfile.h"
#include "ContainerMetadata.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "HeifPictureSize.h"
#include "LastError.h"
#include "SizeLimits.h"

namespace kit {

namespace {

// libde265, libheif's HEVC decoder, builds tables when it is loaded and
// frees them only when the process ends: a program that unloads this
// library (the binding does, when the last user lets go) would lose them
// each time. It stays loaded for good instead (RTLD_NODELETE on the copy
// already loaded with us; nothing happens where it is not).
__attribute__((constructor)) void KeepHevcDecoderLoaded() {
    dlopen("libde265.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Metadata items larger than this are left out.
constexpr size_t kMaxItemBytes = 16u << 20;

bool NoteHeif(const heif_error &error) {
    int32_t code = RASTREL_ERR_DAMAGED;
    if (error.code == heif_error_Memory_allocation_error)
        code = RASTREL_ERR_OUT_OF_MEMORY;
    else if (error.code == heif_error_Unsupported_filetype || error.code == heif_error_Unsupported_feature)
        code = RASTREL_ERR_UNSUPPORTED;
    else if (error.code == heif_error_Invalid_input && error.subcode == heif_suberror_No_ftyp_box)
        code = RASTREL_ERR_UNKNOWN_FORMAT;
    NoteError(code, error.message && error.message[0] ? error.message : "HEIF file does not decode");
    return false;
}

// A file held in memory, its primary picture found.
struct Heif {
    heif_context *pContext = heif_context_alloc();
    heif_image_handle *pHandle = nullptr;
    ~Heif() {
        if (pHandle)
            heif_image_handle_release(pHandle);
        if (pContext)
            heif_context_free(pContext);
    }
    Heif() = default;
    Heif(const Heif &) = delete;
    Heif &operator=(const Heif &) = delete;

    bool Open(const uint8_t *pData, size_t size) {
        if (!pContext) {
            NoteOutOfMemory();
            return false;
        }
        if (size < 12 || std::memcmp(pData + 4, "ftyp", 4) != 0)
            return NoteNoSignature(size, 12, "not a HEIF file");
        heif_context_set_maximum_image_size_limit(pContext, int(kMaxDimension));
        heif_error error = heif_context_read_from_memory_without_copy(pContext, pData, size, nullptr);
        if (error.code == heif_error_Ok)
            error = heif_context_get_primary_image_handle(pContext, &pHandle);
        if (error.code != heif_error_Ok)
            return NoteHeif(error);
        return CheckPictureSize(Width(), Height(), Alpha() ? 32 : 24) && CodedWithinHeader(pData, size);
    }

    // No grid, overlay or HEVC data may declare a picture larger than the
    // primary one's ispe box (coded sizes are whole blocks of up to 64
    // pixels): libheif would take the memory of the larger one before it
    // compares them.
    bool CodedWithinHeader(const uint8_t *pData, size_t size) const {
        HeifPictureSize coded;
        if (!LargestDeclaredPicture(pData, size, &coded)) {
            NoteError(RASTREL_ERR_DAMAGED, "the HEIF file's items lie over one another past reason");
            return false;
        }
        const int64_t width = heif_image_handle_get_ispe_width(pHandle);
        const int64_t height = heif_image_handle_get_ispe_height(pHandle);
        if (int64_t(coded.width) <= (width + 63) / 64 * 64 && int64_t(coded.height) <= (height + 63) / 64 * 64)
            return true;
        NoteErrorF(RASTREL_ERR_DAMAGED, "the HEIF picture of %lld x %lld pixels holds one of %u x %u",
                   static_cast<long long>(width), static_cast<long long>(height), coded.width, coded.height);
        return false;
    }

    int Width() const { return heif_image_handle_get_width(pHandle); }
    int Height() const { return heif_image_handle_get_height(pHandle); }
    bool Alpha() const { return heif_image_handle_has_alpha_channel(pHandle) != 0; }
};

bool Decode(Heif &heif, KitImage *pImage) {
    const bool alpha = heif.Alpha();
    heif_image *pDecoded = nullptr;
    const heif_error error = heif_decode_image(heif.pHandle, &pDecoded, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               nullptr);
    if (error.code != heif_error_Ok)
        return NoteHeif(error);
    int stride = 0;
    const uint8_t *pPixels = heif_image_get_plane_readonly(pDecoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(pDecoded, heif_channel_interleaved);
    const int height = heif_image_get_height(pDecoded, heif_channel_interleaved);
    bool ok = pPixels && stride > 0 && width > 0 && height > 0;
    if (!ok)
        NoteError(RASTREL_ERR_DAMAGED, "the HEIF picture decodes without pixels");
    // A header that lies about the picture's size (its ispe box) fails,
    // as every format's does.
    if (ok && (width != heif.Width() || height != heif.Height())) {
        NoteErrorF(RASTREL_ERR_DAMAGED, "the HEIF picture of %d x %d pixels says %d x %d", width, height,
                   heif.Width(), heif.Height());
        ok = false;
    }
    if (ok)
        ok = ImageFromInterleaved(pPixels, size_t(stride), width, height,
                                  alpha ? PixelLayout::Rgba : PixelLayout::Rgb, pImage);
    heif_image_release(pDecoded);
    return ok;
}

// The colour profile of the colr box, or the one made from its code
// points (nclx) when it gives those instead.
void ReadProfile(const Heif &heif, std::vector<uint8_t> *pIcc) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(heif.pHandle);
    if (type == heif_color_profile_type_nclx) {
        heif_color_profile_nclx *pNclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(heif.pHandle, &pNclx).code == heif_error_Ok && pNclx)
            *pIcc = ProfileOfCodePoints(int(pNclx->color_primaries), int(pNclx->transfer_characteristics));
        heif_nclx_color_profile_free(pNclx);
        return;
    }
    const size_t size = heif_image_handle_get_raw_color_profile_size(heif.pHandle);
    if (size == 0 || size > kMaxItemBytes)
        return;
    pIcc->resize(size);
    if (heif_image_handle_get_raw_color_profile(heif.pHandle, pIcc->data()).code != heif_error_Ok)
        pIcc->clear();
}

class FormatHandler_Heif : public FormatHandler {
public:
    bool LoadMemory(const uint8_t *pData, size_t size) override {
        Heif heif;
        if (!heif.Open(pData, size))
            return false;
        std::unique_ptr<KitImage> image(new KitImage);
        return Decode(heif, image.get()) && AddFrame(std::move(image));
    }

    bool ReadLoadFacts(const char *path, LoadUse, int32_t, int32_t, LoadFacts *pFacts) override {
        FileBuffer file;
        Heif heif;
        if (!ReadWholeFile(path, &file) || !heif.Open(file.Data(), file.Size()))
            return false;
        pFacts->width = heif.Width();
        pFacts->height = heif.Height();
        // The picture, libheif's planes and its interleaved copy (up to 16
        // bits a sample), the file read whole.
        pFacts->bytesPerPixel = (heif.Alpha() ? 4 : 3) + 16;
        pFacts->decoderBytes = file.Size();
        return true;
    }

    bool ReadsOwnMetadata() const override { return true; }
    MarkerRead ReadMetadataIn(const uint8_t *pData, size_t size, int32_t what, ImageMetadata *pOut) override {
        Heif heif;
        if (!heif.Open(pData, size))
            return LastErrorCode() == RASTREL_ERR_UNKNOWN_FORMAT ? MarkerRead::NotJpeg : MarkerRead::Damaged;
        if (what & kMetadataIcc)
            ReadProfile(heif, &pOut->icc);
        const int count = heif_image_handle_get_number_of_metadata_blocks(heif.pHandle, nullptr);
        std::vector<heif_item_id> ids(size_t(count > 0 ? count : 0));
        if (!ids.empty())
            heif_image_handle_get_list_of_metadata_block_IDs(heif.pHandle, nullptr, ids.data(), count);
        for (heif_item_id id : ids) {
            const char *type = heif_image_handle_get_metadata_type(heif.pHandle, id);
            const char *content = heif_image_handle_get_metadata_content_type(heif.pHandle, id);
            const bool exif = type && std::strcmp(type, "Exif") == 0 && (what & kMetadataExif) && pOut->exif.empty();
            const bool xmp = type && std::strcmp(type, "mime") == 0 && content &&
                             std::strcmp(content, "application/rdf+xml") == 0 && (what & kMetadataXmp) &&
                             pOut->xmp.empty();
            const size_t size = heif_image_handle_get_metadata_size(heif.pHandle, id);
            if ((!exif && !xmp) || size == 0 || size > kMaxItemBytes)
                continue;
            std::vector<uint8_t> block(size);
            if (heif_image_handle_get_metadata(heif.pHandle, id, block.data()).code != heif_error_Ok)
                continue;
            if (exif)
                TakeExifBlock(block.data(), block.size(), ExifPrefix::Offset, pOut);
            else
                TakeXmpPacket(block.data(), block.size(), pOut);
        }
        return MarkerRead::Done;
    }

    // The container's turn is applied by the load.
    bool ReadOrientation(const char *path, int32_t *pOrientation) override {
        return UprightWhenLoaded(path, pOrientation);
    }
};

}  // namespace

std::unique_ptr<FormatHandler> NewHeifHandler() {
    return std::unique_ptr<FormatHandler>(new (std::nothrow) FormatHandler_Heif);
}

}  // namespace kit
