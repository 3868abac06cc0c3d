// The exported functions that probe files and make, change, save and
// destroy image objects. Each one runs inside RunExport (ExportGuard.h): no
// exception leaves the library, and a failure leaves its reason in the
// calling thread's error record.
#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "ExportGuard.h"
#include "FileIo.h"
#include "Formats.h"
#include "FormatHandler.h"
#include "JpegBlockMemory.h"
#include "JpegEncoder.h"
#include "JpegMetadata.h"
#include "KitImage.h"
#include "LastError.h"
#include "LoadEstimate.h"
#include "PictureMetadata.h"
#include "PixelAllowance.h"
#include "Rastrel.h"
#include "SizeSearch.h"
#include "SizeLimits.h"

using kit::BadArgument;
using kit::KitImage;
using kit::RunExport;

namespace {

// A handle is the object's own address, cast back with no check; null stays null, so the callers
// test the result. Exports that take an object without a picture, such as the loads and the
// destroy, use this directly, while those that need pixels go through PictureOf.
KitImage *ImageOf(ImageHandle handle) { return static_cast<KitImage *>(handle); }

// The object behind handle when it holds a picture; null, the reason noted,
// when handle is null or the object is empty.
KitImage *PictureOf(ImageHandle handle) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage)
        BadArgument("the image handle is NULL");
    else if (pImage->IsEmpty())
        BadArgument("the image object holds no picture");
    else
        return pImage;
    // Reached from both refusals: the 0 that BadArgument gives is dropped there, as it is called
    // only for its note.
    return nullptr;
}

// Width and height of the picture at path, through the handler's probe.
bool ProbeSize(const char *path, int32_t *pWidth, int32_t *pHeight) {
    // With no handler the probe is skipped and both sizes stay as the caller set them. Nothing is
    // noted here; if no code below did so, FinishExport supplies the plain reason.
    std::unique_ptr<kit::FormatHandler> handler = kit::NewReaderFor(path);
    return handler && handler->ProbeFile(path, pWidth, pHeight);
}

// What the header of the file at path tells of a load for use (LoadEstimate.h).
bool ReadFacts(const char *path, kit::LoadUse use, int32_t width, int32_t height, kit::LoadFacts *pFacts) {
    std::unique_ptr<kit::FormatHandler> handler = kit::NewReaderFor(path);
    if (!handler)
        return false;
    // use, width and height are passed on because the facts can depend on the load asked for, not
    // only on the file: facts.stretched, tested in Rastrel_EstimateLoadMemory, is one that does
    // not describe the file alone.
    if (handler->ReadLoadFacts(path, use, width, height, pFacts))
        return true;
    kit::NoteError(RASTREL_ERR_DAMAGED, "the file's header does not parse");
    return false;
}

// A size for the stretches: 1 to 65535 each way.
bool SidesInRange(int32_t width, int32_t height) {
    // Looks at each side alone, never at the product: 65535 x 1 passes, 0 x 10 does not, and 65535
    // x 65535 passes too.
    if (width >= 1 && width <= kit::kMaxDimension && height >= 1 && height <= kit::kMaxDimension)
        return true;
    // The casts to int match %d, since a variable argument list does not convert int32_t to the
    // type the format names.
    kit::NoteErrorF(RASTREL_ERR_BAD_ARGUMENT, "a size of %d x %d pixels is outside 1 to %d", int(width),
                    int(height), int(kit::kMaxDimension));
    return false;
}

// The end of a load at a new size: 1, with the picture's stored size in
// sourceSize (when asked), when it loaded a picture with pixels.
int32_t ReportSourceSize(const KitImage &image, bool loaded, int32_t sourceWidth, int32_t sourceHeight,
                         int32_t *sourceSize) {
    // A load can return true and still leave the object without pixels, so both are tested. On
    // failure sourceSize keeps what the caller had in it.
    if (!loaded || image.IsEmpty())
        return 0;
    if (sourceSize) {
        // Width first, then height; the caller's array needs room for two values.
        sourceSize[0] = sourceWidth;
        sourceSize[1] = sourceHeight;
    }
    return 1;
}

// The plain save of image to target, Rastrel_SaveImageObject's file: its
// result, *pResult (may be null) set to quality as given, the file's
// failure reported through report.
int32_t SavePlainly(const KitImage &image, const kit::SaveTarget &target, int32_t quality, int32_t *pResult,
                    kit::SaveErrorReport &report) {
    // *pResult is written only once the file is saved, so after a failure it still holds what the
    // export put there, 0 in those that take a pResult.
    if (!image.Save(target, quality))
        return report.Result(false);
    if (pResult)
        *pResult = quality;
    return report.Result(true);
}

// The save of Rastrel_SaveImageObjectEx, of image to target: its result,
// *pResult (may be null) as that export gives it, the reason of a failure
// noted, the file's reported through report.
int32_t SaveWithChoices(const KitImage &image, const kit::SaveTarget &target, int32_t quality, int32_t options,
                        int32_t maxBytes, int32_t *pResult, kit::SaveErrorReport &report) {
    // Must come before the casts to uint64_t below: -1 would turn into 18446744073709551615, a
    // limit no file reaches, and the save would go ahead as if unlimited.
    if (maxBytes < 0)
        return BadArgument("maxBytes is below 0");
    // An unknown bit is refused rather than ignored, so a caller asking for something this library
    // lacks hears of it instead of getting a file without it.
    if ((options & ~RASTREL_SAVE_PROGRESSIVE) != 0)
        return BadArgument("options has a bit no choice uses");
    // Null when no format is found for the name. The branch below takes that case and returns on
    // each of its ways, so the code after it can use pFormat without a test.
    const kit::FormatInfo *pFormat = kit::FormatOfPath(target.name);
    if (!pFormat || !(pFormat->abilities & RASTREL_FORMAT_SAVE_CHOICES)) {
        // The choices are those of the lossy writers; another format only
        // saves plainly.
        if (options != 0 || maxBytes != 0) {
            // The writer made here is dropped at once; the call is wanted for its note. The other
            // branch may use pFormat->name because this test has already taken the null case.
            if (!pFormat || !(pFormat->abilities & RASTREL_FORMAT_WRITES))
                kit::NewWriterFor(target.name);  // notes why nothing is written
            else
                kit::NoteErrorF(RASTREL_ERR_UNSUPPORTED,
                                "%s files take no progressive coding and no size limit", pFormat->name);
            return 0;
        }
        return SavePlainly(image, target, quality, pResult, report);
    }
    const bool progressive = (options & RASTREL_SAVE_PROGRESSIVE) != 0;
    // Has to be settled here, because SaveEncodedWithin has no parameter for progressive coding;
    // of the two calls below only SaveJpegWithin is told of it.
    if (progressive && !(pFormat->abilities & RASTREL_FORMAT_PROGRESSIVE)) {
        kit::NoteErrorF(RASTREL_ERR_UNSUPPORTED, "%s files take no progressive coding", pFormat->name);
        return 0;
    }
    int32_t used = 0;
    // Starts as Failed so that a null writer, which leaves both branches below untaken, ends in
    // the failure report and not as a written file.
    kit::SizedSave result = kit::SizedSave::Failed;
    if (pFormat->code == kit::kFormatJpeg) {
        // Either limit or options may be 0 here: a progressive save without a limit arrives with
        // maxBytes 0. The quality the save settled on comes back in used and reaches the caller
        // only when the result is Written.
        result = kit::SaveJpegWithin(image, target, quality, progressive, static_cast<uint64_t>(maxBytes), &used);
    } else if (std::unique_ptr<kit::FormatHandler> writer = kit::NewWriterFor(target.name)) {
        result = writer->SaveEncodedWithin(image, target, quality, static_cast<uint64_t>(maxBytes), &used);
    }
    // Sets -1 so that a caller can tell a limit that cannot be met from other failures, which
    // leave the 0 the export stored first. There is no return here: control falls to the next
    // test, which is true for TooLarge as well and gives the failure result.
    if (result == kit::SizedSave::TooLarge) {
        if (pResult)
            *pResult = -1;
        kit::NoteErrorF(RASTREL_ERR_OVER_SIZE_LIMIT,
                        "the picture does not fit in %d bytes even at quality 1", int(maxBytes));
    }
    if (result != kit::SizedSave::Written)
        return report.Result(false);
    if (pResult)
        *pResult = used;
    return report.Result(true);
}

}  // namespace

extern "C" {

// The answer is whether the probe succeeds; the sizes it yields are dropped. No KitImage is made,
// so a 1 is no promise that a later load has the memory it needs.
RASTREL_API int32_t Rastrel_IsValidImage(const char *path) {
    // __func__ is taken outside the lambda on purpose: inside the body it would name the lambda's
    // call operator, and the error record would not carry the export's name. The other exports
    // follow the same pattern.
    return RunExport(__func__, [&]() -> int32_t {
        if (!path)
            return BadArgument("path is NULL");
        int32_t width = 0, height = 0;
        return ProbeSize(path, &width, &height) ? 1 : 0;
    });
}

RASTREL_API int32_t Rastrel_GetImageSize(const char *path, int32_t *size) {
    return RunExport(__func__, [&]() -> int32_t {
        if (!size || !path)
            return BadArgument(!path ? "path is NULL" : "size is NULL");
        // The probe fills locals, so the caller's array changes only on success, and then both
        // values together.
        int32_t width = 0, height = 0;
        if (!ProbeSize(path, &width, &height))
            return 0;
        size[0] = width;
        size[1] = height;
        return 1;
    });
}

RASTREL_API int32_t Rastrel_GetImageHeaderSize(const char *path, int32_t *size) {
    return RunExport(__func__, [&]() -> int32_t {
        if (!path || !size)
            return BadArgument(!path ? "path is NULL" : "size is NULL");
        // The facts of a full load are those of the picture as stored.
        kit::LoadFacts facts;
        // The 1 x 1 is only a valid target to go with the Stretch use. CheckPictureSize must stay
        // ahead of the casts below, so that a size is narrowed to int32_t only after it was
        // accepted.
        if (!ReadFacts(path, kit::LoadUse::Stretch, 1, 1, &facts) ||
            !kit::CheckPictureSize(facts.width, facts.height, 24))
            return 0;
        size[0] = int32_t(facts.width);
        size[1] = int32_t(facts.height);
        return 1;
    });
}

RASTREL_API int32_t Rastrel_GetImageFileSize(const char *path, int32_t *pSize) {
    return RunExport(__func__, [&]() -> int32_t {
        if (!path || !pSize)
            return BadArgument(!path ? "path is NULL" : "pSize is NULL");
        uint64_t bytes = 0;
        if (!kit::RegularFileSize(path, &bytes))
            return 0;
        // A length past INT32_MAX has no true answer in 32 bits: refuse it.
        if (bytes > uint64_t(INT32_MAX)) {
            // For example, a file of 3221225472 bytes would come out as -1073741824 after the cast
            // below. The cast to unsigned long long in the note matches %llu, as uint64_t is plain
            // unsigned long on some platforms.
            kit::NoteErrorF(RASTREL_ERR_TOO_LARGE, "file of %llu bytes is longer than a 32-bit size holds",
                            static_cast<unsigned long long>(bytes));
            return 0;
        }
        *pSize = static_cast<int32_t>(bytes);
        return 1;
    });
}

// The object holds no picture yet, so exports that go through PictureOf refuse it until a load or
// a cut has filled it. The caller owns it and ends it with Rastrel_DestroyImageObject.
RASTREL_API ImageHandle Rastrel_CreateEmptyImageObject(void) {
    return RunExport(__func__, [&]() -> ImageHandle {
        KitImage *pImage = new (std::nothrow) KitImage;
        if (!pImage)
            kit::NoteOutOfMemory();
        return pImage;
    });
}

RASTREL_API ImageHandle Rastrel_CreateImageObject(int32_t width, int32_t height, int32_t bpp) {
    // The return type is spelled out because the body returns both nullptr and a KitImage pointer,
    // from which no single type could be deduced. A null result is what RunExport counts as
    // failure.
    return RunExport(__func__, [&]() -> ImageHandle {
        // The unique_ptr owns the object until release hands it to the caller, so a refused size
        // or an exception in Create frees it.
        std::unique_ptr<KitImage> image(new (std::nothrow) KitImage);
        if (!image) {
            kit::NoteOutOfMemory();
            return nullptr;
        }
        if (!image->Create(width, height, bpp)) {
            kit::NoteErrorF(RASTREL_ERR_BAD_ARGUMENT, "no picture is made of %d x %d pixels at %d bits a pixel",
                            int(width), int(height), int(bpp));
            return nullptr;
        }
        return image.release();
    });
}

RASTREL_API ImageHandle Rastrel_CreateImageObjectByFile(const char *path) {
    return RunExport(__func__, [&]() -> ImageHandle {
        if (!path) {
            BadArgument("path is NULL");
            return nullptr;
        }
        std::unique_ptr<KitImage> image(new (std::nothrow) KitImage);
        if (!image) {
            kit::NoteOutOfMemory();
            return nullptr;
        }
        // A load that succeeds but yields no pixels counts as a failure, so a handle from here
        // starts out with a picture. The early return destroys the object.
        if (!image->Load(path) || image->IsEmpty())
            return nullptr;
        return image.release();
    });
}

RASTREL_API int32_t Rastrel_GetSizeOfImageObject(ImageHandle handle, int32_t *size) {
    return RunExport(__func__, [&]() -> int32_t {
        const KitImage *pImage = PictureOf(handle);
        if (!pImage)
            return 0;
        if (!size)
            return BadArgument("size is NULL");
        size[0] = pImage->Width();
        size[1] = pImage->Height();
        return 1;
    });
}

RASTREL_API int32_t Rastrel_ImageObjectLoad(ImageHandle handle, const char *path) {
    return RunExport(__func__, [&]() -> int32_t {
        // An empty object is accepted, since this is how one from Rastrel_CreateEmptyImageObject
        // gets its picture.
        KitImage *pImage = ImageOf(handle);
        if (!pImage || !path)
            return BadArgument(!pImage ? "the image handle is NULL" : "path is NULL");
        return pImage->Load(path) && !pImage->IsEmpty() ? 1 : 0;
    });
}

RASTREL_API int32_t Rastrel_DestroyImageObject(ImageHandle handle) {
    return RunExport(__func__, [&]() -> int32_t {
        KitImage *pImage = ImageOf(handle);
        if (!pImage)
            return BadArgument("the image handle is NULL");
        // The handle and every copy of it are dead from here on and must not be passed to any
        // export again. Unlike free, a null handle is reported as a failure.
        delete pImage;
        return 1;
    });
}

RASTREL_API int32_t Rastrel_StretchImageObject(ImageHandle handle, int32_t width, int32_t height) {
    return RunExport(__func__, [&]() -> int32_t {
        // Width and height go to Resize as given; the range check of SidesInRange belongs to the
        // smooth stretch only.
        KitImage *pImage = PictureOf(handle);
        if (!pImage)
            return 0;
        // A resize that ran out of memory leaves the object empty; the call
        // still reports the failure.
        return pImage->Resize(width, height) ? 1 : 0;
    });
}

RASTREL_API int32_t Rastrel_ImageObjectLoadStretched(ImageHandle handle, const char *path,
                                                     int32_t width, int32_t height,
                                                     int32_t *sourceSize) {
    return RunExport(__func__, [&]() -> int32_t {
        KitImage *pImage = ImageOf(handle);
        if (!pImage || !path)
            return BadArgument(!pImage ? "the image handle is NULL" : "path is NULL");
        // Handed on by ReportSourceSize only after a load that left pixels; a caller with no use
        // for them passes a null sourceSize.
        int32_t sourceWidth = 0, sourceHeight = 0;
        const bool loaded = pImage->LoadStretched(path, width, height, &sourceWidth, &sourceHeight);
        return ReportSourceSize(*pImage, loaded, sourceWidth, sourceHeight, sourceSize);
    });
}

RASTREL_API int32_t Rastrel_GetImageObjectSubBlock(ImageHandle source, ImageHandle target, RECT region) {
    return RunExport(__func__, [&]() -> int32_t {
        const KitImage *pSource = PictureOf(source);
        KitImage *pTarget = ImageOf(target);
        if (!pSource)
            return 0;
        // The target may be empty, as Crop fills it, but it must be another object: Crop reads
        // pSource while it gives pTarget its picture.
        if (!pTarget || pTarget == pSource)
            return BadArgument(!pTarget ? "the target handle is NULL" : "the target is the source");
        // Below 8 bits several pixels share a byte: at 1 bit a pixel, a cut starting at column 3
        // would begin inside a byte.
        if (pSource->BitsPerPixel() < 8) {
            kit::NoteError(RASTREL_ERR_UNSUPPORTED, "pictures of fewer than 8 bits a pixel are not cut");
            return 0;
        }
        if (pSource->Crop(*pTarget, region))
            return 1;
        // Crop can fail for a reason already noted on the way, which must be kept; only a silent
        // failure is put down to the region.
        if (!kit::ErrorNoted())
            BadArgument("the region does not overlap the picture");
        return 0;
    });
}

RASTREL_API int32_t Rastrel_SaveImageObject(ImageHandle handle, const char *path, int32_t quality) {
    // Declared outside RunExport so that it outlives the body: it is destroyed only after
    // FinishExport has run and errno has been put back. The other two saves do the same.
    kit::SaveErrorReport report;
    return RunExport(__func__, [&]() -> int32_t {
        const KitImage *pImage = PictureOf(handle);
        if (!pImage)
            return 0;
        if (!path)
            return BadArgument("path is NULL");
        return SavePlainly(*pImage, kit::PathTarget(path), quality, nullptr, report);
    });
}

RASTREL_API int32_t Rastrel_SaveImageObjectEx(ImageHandle handle, const char *path, int32_t quality,
                                              int32_t options, int32_t maxBytes, int32_t *pResult) {
    kit::SaveErrorReport report;
    return RunExport(__func__, [&]() -> int32_t {
        // Done before any check, so each early refusal leaves 0 and not a stale value from the
        // caller's last save.
        if (pResult)
            *pResult = 0;
        const KitImage *pImage = PictureOf(handle);
        if (!pImage)
            return 0;
        if (!path)
            return BadArgument("path is NULL");
        return SaveWithChoices(*pImage, kit::PathTarget(path), quality, options, maxBytes, pResult, report);
    });
}

RASTREL_API int32_t Rastrel_SaveImageObjectAt(ImageHandle handle, int dirfd, const char *name, int32_t quality,
                                              int32_t options, int32_t maxBytes, int32_t *pResult) {
    kit::SaveErrorReport report;
    return RunExport(__func__, [&]() -> int32_t {
        if (pResult)
            *pResult = 0;
        const KitImage *pImage = PictureOf(handle);
        if (!pImage)
            return 0;
        // A starting value only; BareNameTarget puts the directory and name in place, and its
        // failure ends the call before the target is used. A null name is left to it as well.
        kit::SaveTarget target{AT_FDCWD, nullptr};
        if (!kit::BareNameTarget(dirfd, name, &target))
            return 0;
        // Without choices, exactly Rastrel_SaveImageObject's file.
        if (options == 0 && maxBytes == 0)
            return SavePlainly(*pImage, target, quality, pResult, report);
        // Rastrel_SaveImageObjectEx comes here even with both choices 0, where a JPEG goes through
        // SaveJpegWithin; this export has already taken the plain way then. A negative maxBytes is
        // not 0, so it still arrives here and is refused.
        return SaveWithChoices(*pImage, target, quality, options, maxBytes, pResult, report);
    });
}

RASTREL_API int32_t Rastrel_StretchImageObjectSmooth(ImageHandle handle, int32_t width, int32_t height) {
    return RunExport(__func__, [&]() -> int32_t {
        KitImage *pImage = PictureOf(handle);
        // The checks run in this order and stop at the first failure, before any pixels are
        // allocated. The last one is for the area: 65535 x 65535 passes the side check, yet at 32
        // bits a pixel it is about 17 GB.
        if (!pImage || !SidesInRange(width, height) || !kit::CheckPictureSize(width, height, 32))
            return 0;
        if (pImage->ResizeSmooth(width, height))
            return 1;
        kit::NoteOutOfMemory();  // the only reason left
        return 0;
    });
}

RASTREL_API int32_t Rastrel_ImageObjectLoadForSize(ImageHandle handle, const char *path,
                                                   int32_t width, int32_t height) {
    return RunExport(__func__, [&]() -> int32_t {
        KitImage *pImage = ImageOf(handle);
        if (!pImage || !path)
            return BadArgument(!pImage ? "the image handle is NULL" : "path is NULL");
        // Unlike the stretched loads, this one reports no source size and leaves width and height
        // for LoadForSize to judge.
        return pImage->LoadForSize(path, width, height) && !pImage->IsEmpty() ? 1 : 0;
    });
}

RASTREL_API int32_t Rastrel_GetImageOrientation(const char *path, int32_t *pOrientation) {
    return RunExport(__func__, [&]() -> int32_t {
        if (!path || !pOrientation)
            return BadArgument(!path ? "path is NULL" : "pOrientation is NULL");
        // The newer formats by their handler; any other file as a JPEG, as
        // always.
        const kit::FormatInfo *pFormat = kit::FormatOfPath(path);
        // Null in two cases, an unknown format and a known one whose make gives no handler; both
        // go on to the JPEG reader below.
        std::unique_ptr<kit::FormatHandler> handler = pFormat ? pFormat->make() : nullptr;
        if (handler)
            return handler->ReadOrientation(path, pOrientation) ? 1 : 0;
        return kit::ReadJpegOrientation(path, pOrientation) ? 1 : 0;
    });
}

RASTREL_API int32_t Rastrel_OrientImageObject(ImageHandle handle, int32_t orientation) {
    return RunExport(__func__, [&]() -> int32_t {
        KitImage *pImage = PictureOf(handle);
        if (!pImage)
            return 0;
        if (orientation < 1 || orientation > 8)
            return BadArgument("the orientation is outside 1 to 8");
        // Orientation 1 means as stored, so it is let through at any depth. The others move single
        // pixels, which below 8 bits share bytes: a 1-bit picture passes with 1 and is refused
        // with 6.
        if (orientation != 1 && pImage->BitsPerPixel() < 8) {
            kit::NoteError(RASTREL_ERR_UNSUPPORTED, "pictures of fewer than 8 bits a pixel are not turned");
            return 0;
        }
        if (pImage->Orient(orientation))
            return 1;
        kit::NoteOutOfMemory();  // the only reason left
        return 0;
    });
}

RASTREL_API int32_t Rastrel_CopyImageMetadata(ImageHandle handle, const char *sourcePath, int32_t what) {
    return RunExport(__func__, [&]() -> int32_t {
        KitImage *pImage = ImageOf(handle);
        if (!pImage)
            return BadArgument("the image handle is NULL");
        if ((what & ~int32_t(kit::kMetadataAll)) != 0)
            return BadArgument("what has a bit no kind of metadata uses");
        // Asking for no kind takes away what the object carries. This stands before the path check
        // because no file is read, so sourcePath may be null here.
        if (what == 0) {
            pImage->SetMetadata(nullptr);
            return 1;
        }
        if (!sourcePath)
            return BadArgument("sourcePath is NULL");
        // Read into a fresh object, not into the picture's own metadata: only the Done case
        // installs it, so after any failure the picture keeps what it had. A throwing new is
        // turned into an out of memory note by RunExport.
        std::shared_ptr<kit::ImageMetadata> pMetadata(new kit::ImageMetadata);
        switch (kit::ReadPictureMetadata(sourcePath, what, pMetadata.get())) {
        case kit::MarkerRead::Done:
            // A file that was read well but had none of the kinds asked for leaves the picture
            // with a null pointer, the same state as after what == 0, and still counts as a
            // success.
            if (pMetadata->Empty())
                pMetadata.reset();
            pImage->SetMetadata(std::move(pMetadata));
            return 1;
        case kit::MarkerRead::NoFile:
            return 0;  // noted when the file was opened
        case kit::MarkerRead::NotJpeg:
            kit::NoteError(RASTREL_ERR_UNKNOWN_FORMAT, "not a JPEG file");
            return 0;
        case kit::MarkerRead::Damaged:
            // A newer format's reader noted the codec's own words already.
            kit::NoteError(RASTREL_ERR_DAMAGED, "the markers before the coded data are damaged");
            return 0;
        case kit::MarkerRead::NoMemory:
            kit::NoteOutOfMemory();
            return 0;
        }
        // Reached only for a value outside the cases above; it keeps the body returning on every
        // path.
        return 0;
    });
}

RASTREL_API int32_t Rastrel_SetImageObjectColour(ImageHandle handle, int32_t mode) {
    return RunExport(__func__, [&]() -> int32_t {
        // Works on an object without a picture, so the mode can be chosen before the first load.
        KitImage *pImage = ImageOf(handle);
        if (!pImage)
            return BadArgument("the image handle is NULL");
        if (mode != RASTREL_COLOUR_AS_STORED && mode != RASTREL_COLOUR_TO_SRGB)
            return BadArgument("mode is neither RASTREL_COLOUR_AS_STORED nor RASTREL_COLOUR_TO_SRGB");
        pImage->SetLoadsToSrgb(mode == RASTREL_COLOUR_TO_SRGB);
        return 1;
    });
}

RASTREL_API int32_t Rastrel_EstimateLoadMemory(const char *path, int32_t use, int32_t width, int32_t height,
                                               uint64_t *pBytes) {
    return RunExport(__func__, [&]() -> int32_t {
        // The turned bit rides on top of the plain use, so it is split off before the range test.
        // It is accepted only together with the stretch and the smooth load.
        const bool turned = (use & RASTREL_LOAD_TURNED) != 0;
        const int32_t plain = use & ~RASTREL_LOAD_TURNED;
        if (!path || !pBytes)
            return BadArgument(!path ? "path is NULL" : "pBytes is NULL");
        if (plain < RASTREL_LOAD_PROBE || plain > RASTREL_LOAD_SMOOTH ||
            (turned && plain != RASTREL_LOAD_STRETCH && plain != RASTREL_LOAD_SMOOTH))
            return BadArgument("use names no load");
        // The cast relies on the RASTREL_LOAD_ constants and the LoadUse enumerators having the
        // same values, so the two must be changed together. The range test above keeps other
        // numbers out.
        const kit::LoadUse load = static_cast<kit::LoadUse>(plain);
        // A probe has no target size, so its width and height may be 0.
        if (load != kit::LoadUse::Probe && (width <= 0 || height <= 0))
            return BadArgument("the stretch's width or height is 0 or less");
        kit::LoadFacts facts;
        if (!ReadFacts(path, load, width, height, &facts))
            return 0;
        const uint64_t bytes = kit::LoadAndStretchBytes(facts, load, width, height, turned);
        // 0 stands for a load that would be refused. The size checks here serve for their notes:
        // the stored size is tried first, and if it fails the target size is not looked at. With
        // facts.stretched set, only the target is checked.
        if (bytes == 0) {
            // A picture on the way is one the loads refuse before allocating.
            if (facts.stretched || kit::CheckPictureSize(facts.width, facts.height, 24))
                kit::CheckPictureSize(width, height, 24);
            return 0;
        }
        *pBytes = bytes;
        return 1;
    });
}

RASTREL_API int32_t Rastrel_ReleaseThreadMemory(void) {
    return RunExport(__func__, [&]() -> int32_t {
        // Both calls act on the calling thread's memory alone, so a program with several working
        // threads has to make this call on each of them.
        kit::ReleaseThreadBlockMemory();
        kit::ReleaseThreadFilterWeights();
        return 1;
    });
}

RASTREL_API int32_t Rastrel_ImageObjectLoadSmooth(ImageHandle handle, const char *path, int32_t width,
                                                  int32_t height, int32_t *sourceSize) {
    return RunExport(__func__, [&]() -> int32_t {
        KitImage *pImage = ImageOf(handle);
        if (!pImage || !path)
            return BadArgument(!pImage ? "the image handle is NULL" : "path is NULL");
        // Tested before the file is opened, so a bad size is reported as such even when the path
        // is wrong too, and the object keeps its picture.
        if (!SidesInRange(width, height))
            return 0;
        int32_t sourceWidth = 0, sourceHeight = 0;
        const bool loaded = pImage->LoadSmooth(path, width, height, &sourceWidth, &sourceHeight);
        return ReportSourceSize(*pImage, loaded, sourceWidth, sourceHeight, sourceSize);
    });
}

RASTREL_API int32_t Rastrel_SetThreadAllowance(uint64_t bytes) {
    return RunExport(__func__, [&]() -> int32_t {
        // The figure belongs to the calling thread: set it on the thread that will do the loading.
        kit::SetThreadAllowance(bytes);
        return 1;
    });
}

RASTREL_API int32_t Rastrel_GetThreadAllowanceNeed(uint64_t *pBytes) {
    return RunExport(__func__, [&]() -> int32_t {
        if (!pBytes)
            return BadArgument("pBytes is NULL");
        // RunExport has cleared the error record by the time this runs, so a caller that wants the
        // refused call's reason must read it before asking for the need.
        if (!kit::ThreadAllowanceNeed(pBytes)) {
            kit::NoteError(RASTREL_ERR_OTHER, "no allocation was refused for the thread's allowance");
            return 0;
        }
        return 1;
    });
}

}  // extern "C"
