// Rastrel_TranscodeLossless: a picture file stored again without losing
// anything, file to file. A JPEG into a JPEG is re-coded (JpegLossless.cpp)
// and never grows: when the re-code is not smaller, the source's own bytes
// are written. A JPEG into JPEG XL keeps its coefficients and markers for a
// byte-exact reconstruction. Anything else is decoded and its pixels stored
// losslessly (WebP, JPEG XL).
#include <fcntl.h>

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

// The metadata a lossless copy keeps: the profile always (the pixels mean
// nothing without it), the EXIF and XMP asked for. They are kept as stored
// where the load leaves the picture as stored (a JPEG, a WebP: nothing is
// turned, so the orientation stays), and rewritten for upright pixels where
// the load turned them (AVIF, HEIF, JPEG XL). A picture whose EXIF is left
// out keeps the orientation it still needs in an EXIF block of its own.
bool MetadataToKeep(const char *path, int32_t what, ImageMetadata *pOut) {
    ImageMetadata stored;
    const MarkerRead read = ReadPictureMetadata(path, kMetadataAll | kMetadataAsStored, &stored);
    if (read == MarkerRead::NoMemory) {
        NoteOutOfMemory();
        return false;
    }
    if (read != MarkerRead::Done)
        return true;  // the decode says what is wrong with the file
    pOut->icc = std::move(stored.icc);
    if (what & kMetadataXmp)
        pOut->xmp = std::move(stored.xmp);
    if (what & kMetadataExif) {
        pOut->exif = std::move(stored.exif);
    } else if (!stored.exif.empty()) {
        const int32_t orientation = ExifOrientation(stored.exif.data(), stored.exif.size());
        if (orientation != 1)
            pOut->exif = ExifOfOrientation(orientation);
    }
    return true;
}

int32_t RecodeJpeg(const char *source, const SaveTarget &target, bool progressive, int32_t what) {
    ImageMetadata markers;
    FileBuffer original;
    EncodedBytes recoded;
    if (!MetadataToKeep(source, what, &markers) || !RecodeJpegLossless(source, progressive, markers, &recoded) ||
        !ReadWholeFile(source, &original))
        return 0;
    if (recoded.size < original.Size())
        return WriteEncodedFile(target, recoded) ? RASTREL_LOSSLESS_RECODED : 0;
    EncodedBytes same;
    if (!same.Assign(original.Data(), original.Size())) {
        NoteOutOfMemory();
        return 0;
    }
    return WriteEncodedFile(target, same) ? RASTREL_LOSSLESS_COPIED : 0;
}

int32_t ReconstructibleJxl(const char *source, const SaveTarget &target) {
    FileBuffer original;
    EncodedBytes stored;
    if (!ReadWholeFile(source, &original) || !EncodeJxlFromJpeg(original.Data(), original.Size(), &stored))
        return 0;
    return WriteEncodedFile(target, stored) ? RASTREL_LOSSLESS_JPEG_RECONSTRUCTION : 0;
}

int32_t LosslessPixels(const char *source, const SaveTarget &target, int32_t what) {
    KitImage image;
    if (!image.Load(source))
        return 0;
    std::shared_ptr<ImageMetadata> pMetadata(new ImageMetadata);
    if (!MetadataToKeep(source, what, pMetadata.get()))
        return 0;
    if (!pMetadata->Empty())
        image.SetMetadata(pMetadata);
    std::unique_ptr<FormatHandler> writer = NewWriterFor(target.name);
    EncodedBytes bytes;
    if (!writer || !writer->EncodeToMemory(image, 100, true, &bytes))
        return 0;
    return WriteEncodedFile(target, bytes) ? RASTREL_LOSSLESS_PIXELS : 0;
}

// Rastrel_TranscodeLossless and its form for a folder held open.
int32_t Transcode(const char *sourcePath, const SaveTarget &target, int32_t options, int32_t metadata,
                  int32_t *pResult) {
    if ((options & ~RASTREL_SAVE_PROGRESSIVE) != 0)
        return BadArgument("options has a bit no choice uses");
    if ((metadata & ~int32_t(kMetadataAll)) != 0)
        return BadArgument("metadata has a bit no kind of metadata uses");
    const FormatInfo *pTarget = FormatOfPath(target.name);
    if (!pTarget || !(pTarget->abilities & RASTREL_FORMAT_LOSSLESS)) {
        if (!pTarget || !(pTarget->abilities & RASTREL_FORMAT_WRITES))
            NewWriterFor(target.name);  // notes why nothing is written
        else
            NoteErrorF(RASTREL_ERR_UNSUPPORTED, "%s files are not written losslessly", pTarget->name);
        return 0;
    }
    const bool progressive = (options & RASTREL_SAVE_PROGRESSIVE) != 0;
    if (progressive && !(pTarget->abilities & RASTREL_FORMAT_PROGRESSIVE)) {
        NoteErrorF(RASTREL_ERR_UNSUPPORTED, "%s files take no progressive coding", pTarget->name);
        return 0;
    }
    const bool sourceIsJpeg = FormatCodeOf(sourcePath) == kFormatJpeg;
    int32_t how = 0;
    if (pTarget->code == kFormatJpeg) {
        if (!sourceIsJpeg) {
            NoteError(RASTREL_ERR_UNSUPPORTED, "only a JPEG is stored losslessly as a JPEG");
            return 0;
        }
        how = RecodeJpeg(sourcePath, target, progressive, metadata);
    } else if (pTarget->code == kFormatJxl && sourceIsJpeg) {
        how = ReconstructibleJxl(sourcePath, target);
    } else {
        how = LosslessPixels(sourcePath, target, metadata);
    }
    if (how && pResult)
        *pResult = how;
    return how != 0 ? 1 : 0;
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
        return report.Result(kit::Transcode(sourcePath, kit::PathTarget(targetPath), options, metadata, pResult));
    });
}

RASTREL_API int32_t Rastrel_TranscodeLosslessAt(const char *sourcePath, int dirfd, const char *targetName,
                                                int32_t options, int32_t metadata, int32_t *pResult) {
    kit::SaveErrorReport report;
    return kit::RunExport(__func__, [&]() -> int32_t {
        if (pResult)
            *pResult = 0;
        if (!sourcePath)
            return kit::BadArgument("sourcePath is NULL");
        kit::SaveTarget target{AT_FDCWD, nullptr};
        if (!kit::BareNameTarget(dirfd, targetName, &target))
            return 0;
        return report.Result(kit::Transcode(sourcePath, target, options, metadata, pResult));
    });
}

}  // extern "C"
