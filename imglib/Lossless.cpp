// Rastrel_TranscodeLossless: a picture file stored again without losing
// anything, file to file. A JPEG into a JPEG is re-coded (JpegLossless.cpp)
// and never grows: when the re-code is not smaller, the source's own bytes
// are written. A JPEG into JPEG XL keeps its coefficients and markers for a
// byte-exact reconstruction. Anything else is decoded and its pixels stored
// losslessly (WebP, JPEG XL).
#include <cstdint>
#include <memory>

#include "ExportGuard.h"
#include "FileIo.h"
#include "FormatHandler.h"
#include "Formats.h"
#include "JpegEncoder.h"
#include "JpegMetadata.h"
#include "JxlCodec.h"
#include "KitImage.h"
#include "LastError.h"
#include "PictureMetadata.h"
#include "Rastrel.h"
#include "SizeSearch.h"

namespace kit {

namespace {

// The markers a lossless JPEG keeps: the profile always (the pixels mean
// nothing without it), the EXIF and XMP asked for, as stored, since nothing
// is turned. A picture whose EXIF is left out keeps its orientation in an
// EXIF block of its own.
bool JpegMarkersToKeep(const char *path, int32_t what, ImageMetadata *pOut) {
    std::shared_ptr<const ImageMetadata> pStored;
    const MarkerRead read = ReadJpegMetadataAsStored(path, kMetadataAll, &pStored);
    if (read == MarkerRead::NoMemory) {
        NoteOutOfMemory();
        return false;
    }
    if (read != MarkerRead::Done || !pStored)
        return true;  // the decode says what is wrong with the file
    pOut->icc = pStored->icc;
    if (what & kMetadataXmp)
        pOut->xmp = pStored->xmp;
    if (what & kMetadataExif) {
        pOut->exif = pStored->exif;
    } else if (!pStored->exif.empty()) {
        const int32_t orientation = ExifOrientation(pStored->exif.data(), pStored->exif.size());
        if (orientation != 1)
            pOut->exif = ExifOfOrientation(orientation);
    }
    return true;
}

int32_t RecodeJpeg(const char *source, const char *target, bool progressive, int32_t what) {
    ImageMetadata markers;
    FileBuffer original;
    EncodedBytes recoded;
    if (!JpegMarkersToKeep(source, what, &markers) || !RecodeJpegLossless(source, progressive, markers, &recoded) ||
        !ReadWholeFile(source, &original))
        return 0;
    if (recoded.size < original.Size())
        return WriteEncodedFile(PathTarget(target), recoded) ? RASTREL_LOSSLESS_RECODED : 0;
    EncodedBytes same;
    if (!same.Assign(original.Data(), original.Size())) {
        NoteOutOfMemory();
        return 0;
    }
    return WriteEncodedFile(PathTarget(target), same) ? RASTREL_LOSSLESS_COPIED : 0;
}

int32_t ReconstructibleJxl(const char *source, const char *target) {
    FileBuffer original;
    EncodedBytes stored;
    if (!ReadWholeFile(source, &original) || !EncodeJxlFromJpeg(original.Data(), original.Size(), &stored))
        return 0;
    return WriteEncodedFile(PathTarget(target), stored) ? RASTREL_LOSSLESS_JPEG_RECONSTRUCTION : 0;
}

int32_t LosslessPixels(const char *source, const char *target, bool sourceIsJpeg, int32_t what) {
    KitImage image;
    if (!image.Load(source))
        return 0;
    std::shared_ptr<ImageMetadata> pMetadata(new ImageMetadata);
    if (sourceIsJpeg) {
        if (!JpegMarkersToKeep(source, what, pMetadata.get()))
            return 0;
    } else {
        ReadPictureMetadata(source, what | kMetadataIcc, pMetadata.get());
    }
    if (!pMetadata->Empty())
        image.SetMetadata(pMetadata);
    std::unique_ptr<FormatHandler> writer = NewWriterFor(target);
    EncodedBytes bytes;
    if (!writer || !writer->EncodeToMemory(image, 100, true, &bytes))
        return 0;
    return WriteEncodedFile(PathTarget(target), bytes) ? RASTREL_LOSSLESS_PIXELS : 0;
}

}  // namespace

}  // namespace kit

extern "C" {

RASTREL_API int32_t Rastrel_TranscodeLossless(const char *sourcePath, const char *targetPath, int32_t options,
                                              int32_t metadata, int32_t *pResult) {
    kit::SaveErrorReport report;
    return kit::RunExport(__func__, [&]() -> int32_t {
        if (pResult)
            *pResult = 0;
        if (!sourcePath || !targetPath)
            return kit::BadArgument(!sourcePath ? "sourcePath is NULL" : "targetPath is NULL");
        if ((options & ~RASTREL_SAVE_PROGRESSIVE) != 0)
            return kit::BadArgument("options has a bit no choice uses");
        if ((metadata & ~int32_t(kit::kMetadataAll)) != 0)
            return kit::BadArgument("metadata has a bit no kind of metadata uses");
        const kit::FormatInfo *pTarget = kit::FormatOfPath(targetPath);
        if (!pTarget || !(pTarget->abilities & RASTREL_FORMAT_LOSSLESS)) {
            if (!pTarget || !(pTarget->abilities & RASTREL_FORMAT_WRITES))
                kit::NewWriterFor(targetPath);  // notes why nothing is written
            else
                kit::NoteErrorF(RASTREL_ERR_UNSUPPORTED, "%s files are not written losslessly", pTarget->name);
            return 0;
        }
        const bool progressive = (options & RASTREL_SAVE_PROGRESSIVE) != 0;
        if (progressive && !(pTarget->abilities & RASTREL_FORMAT_PROGRESSIVE)) {
            kit::NoteErrorF(RASTREL_ERR_UNSUPPORTED, "%s files take no progressive coding", pTarget->name);
            return 0;
        }
        const bool sourceIsJpeg = kit::FormatCodeOf(sourcePath) == kit::kFormatJpeg;
        int32_t how = 0;
        if (pTarget->code == kit::kFormatJpeg) {
            if (!sourceIsJpeg) {
                kit::NoteError(RASTREL_ERR_UNSUPPORTED, "only a JPEG is stored losslessly as a JPEG");
                return 0;
            }
            how = kit::RecodeJpeg(sourcePath, targetPath, progressive, metadata);
        } else if (pTarget->code == kit::kFormatJxl && sourceIsJpeg) {
            how = kit::ReconstructibleJxl(sourcePath, targetPath);
        } else {
            how = kit::LosslessPixels(sourcePath, targetPath, sourceIsJpeg, metadata);
        }
        if (how && pResult)
            *pResult = how;
        return report.Result(how != 0);
    });
}

}  // extern "C"
