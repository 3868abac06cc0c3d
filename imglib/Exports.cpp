// The exported functions that probe files and make, change, save and
// destroy image objects. Each one catches everything: no exception
// leaves the library.
#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "FileIo.h"
#include "FormatHandlerFactory.h"
#include "JpegBlockMemory.h"
#include "JpegEncoder.h"
#include "JpegMetadata.h"
#include "KitImage.h"
#include "LoadEstimate.h"
#include "PixelAllowance.h"
#include "Rastrel.h"
#include "SizeLimits.h"

using kit::KitImage;

namespace {

KitImage *ImageOf(ImageHandle handle) { return static_cast<KitImage *>(handle); }

// Width and height of the picture at path, through the handler's probe.
bool ProbeSize(const char *path, int32_t *pWidth, int32_t *pHeight) {
    std::unique_ptr<kit::FormatHandler> handler = kit::CurrentFactory().NewHandlerFor(path);
    return handler && handler->ProbeFile(path, pWidth, pHeight);
}

// Rastrel_SaveImageObjectEx's save, to target: *pResult (may be null) as
// that export gives it.
bool SaveWithChoices(const KitImage &image, const kit::SaveTarget &target, int32_t quality, int32_t options,
                     int32_t maxBytes, int32_t *pResult) {
    if (image.IsEmpty() || maxBytes < 0 || (options & ~RASTREL_SAVE_PROGRESSIVE) != 0)
        return false;
    if (kit::CurrentFactory().FormatOf(target.name) != kit::kFormatJpeg) {
        // The choices are JPEG's; another format only saves plainly.
        if (options != 0 || maxBytes != 0 || !image.Save(target, quality))
            return false;
        if (pResult)
            *pResult = quality;
        return true;
    }
    int32_t used = 0;
    const kit::SizedSave result = kit::SaveJpegWithin(image, target, quality, (options & RASTREL_SAVE_PROGRESSIVE) != 0,
                                                      static_cast<uint64_t>(maxBytes), &used);
    if (result == kit::SizedSave::TooLarge && pResult)
        *pResult = -1;
    if (result != kit::SizedSave::Written)
        return false;
    if (pResult)
        *pResult = used;
    return true;
}

}  // namespace

extern "C" {

RASTREL_API int32_t Rastrel_IsValidImage(const char *path) {
    try {
        int32_t width = 0, height = 0;
        return path && ProbeSize(path, &width, &height) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_GetImageSize(const char *path, int32_t *size) {
    if (!size || !path)
        return 0;
    try {
        int32_t width = 0, height = 0;
        if (!ProbeSize(path, &width, &height))
            return 0;
        size[0] = width;
        size[1] = height;
        return 1;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_GetImageHeaderSize(const char *path, int32_t *size) {
    if (!path || !size)
        return 0;
    try {
        // The facts of a full load are those of the picture as stored.
        std::unique_ptr<kit::FormatHandler> handler = kit::CurrentFactory().NewHandlerFor(path);
        kit::LoadFacts facts;
        if (!handler || !handler->ReadLoadFacts(path, kit::LoadUse::Stretch, 1, 1, &facts) ||
            !kit::SizeAllowed(facts.width, facts.height, 24))
            return 0;
        size[0] = int32_t(facts.width);
        size[1] = int32_t(facts.height);
        return 1;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_GetImageFileSize(const char *path, int32_t *pSize) {
    if (!path || !pSize)
        return 0;
    uint64_t bytes = 0;
    // A length past INT32_MAX has no true answer in 32 bits: refuse it.
    if (!kit::RegularFileSize(path, &bytes) || bytes > uint64_t(INT32_MAX))
        return 0;
    *pSize = static_cast<int32_t>(bytes);
    return 1;
}

RASTREL_API ImageHandle Rastrel_CreateEmptyImageObject(void) {
    return new (std::nothrow) KitImage;
}

RASTREL_API ImageHandle Rastrel_CreateImageObject(int32_t width, int32_t height, int32_t bpp) {
    KitImage *pImage = new (std::nothrow) KitImage;
    if (pImage && !pImage->Create(width, height, bpp)) {
        delete pImage;
        return nullptr;
    }
    return pImage;
}

RASTREL_API ImageHandle Rastrel_CreateImageObjectByFile(const char *path) {
    if (!path)
        return nullptr;
    KitImage *pImage = new (std::nothrow) KitImage;
    if (!pImage)
        return nullptr;
    bool ok = false;
    try {
        ok = pImage->Load(path) && !pImage->IsEmpty();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        delete pImage;
        return nullptr;
    }
    return pImage;
}

RASTREL_API int32_t Rastrel_GetSizeOfImageObject(ImageHandle handle, int32_t *size) {
    const KitImage *pImage = ImageOf(handle);
    if (!pImage || !size || pImage->IsEmpty())
        return 0;
    size[0] = pImage->Width();
    size[1] = pImage->Height();
    return 1;
}

RASTREL_API int32_t Rastrel_ImageObjectLoad(ImageHandle handle, const char *path) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage || !path)
        return 0;
    try {
        return pImage->Load(path) && !pImage->IsEmpty() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_DestroyImageObject(ImageHandle handle) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage)
        return 0;
    delete pImage;
    return 1;
}

RASTREL_API int32_t Rastrel_StretchImageObject(ImageHandle handle, int32_t width, int32_t height) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage || pImage->IsEmpty())
        return 0;
    try {
        // A resize that ran out of memory leaves the object empty; the call
        // still reports the failure.
        return pImage->Resize(width, height) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_ImageObjectLoadStretched(ImageHandle handle, const char *path,
                                                     int32_t width, int32_t height,
                                                     int32_t *sourceSize) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage || !path)
        return 0;
    try {
        int32_t sourceWidth = 0, sourceHeight = 0;
        if (!pImage->LoadStretched(path, width, height, &sourceWidth, &sourceHeight) ||
            pImage->IsEmpty())
            return 0;
        if (sourceSize) {
            sourceSize[0] = sourceWidth;
            sourceSize[1] = sourceHeight;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_GetImageObjectSubBlock(ImageHandle source, ImageHandle target, RECT region) {
    const KitImage *pSource = ImageOf(source);
    KitImage *pTarget = ImageOf(target);
    if (!pSource || !pTarget)
        return 0;
    try {
        return pSource->Crop(*pTarget, region) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_SaveImageObject(ImageHandle handle, const char *path, int32_t quality) {
    kit::SaveErrorReport report;
    const KitImage *pImage = ImageOf(handle);
    if (!pImage || !path || pImage->IsEmpty())
        return 0;
    try {
        return report.Result(pImage->Save(path, quality));
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_SaveImageObjectEx(ImageHandle handle, const char *path, int32_t quality,
                                              int32_t options, int32_t maxBytes, int32_t *pResult) {
    kit::SaveErrorReport report;
    if (pResult)
        *pResult = 0;
    const KitImage *pImage = ImageOf(handle);
    if (!pImage || !path)
        return 0;
    try {
        return report.Result(SaveWithChoices(*pImage, kit::PathTarget(path), quality, options, maxBytes, pResult));
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_SaveImageObjectAt(ImageHandle handle, int dirfd, const char *name, int32_t quality,
                                              int32_t options, int32_t maxBytes, int32_t *pResult) {
    kit::SaveErrorReport report;
    if (pResult)
        *pResult = 0;
    const KitImage *pImage = ImageOf(handle);
    // A bare name: nothing below the folder is looked up by a path.
    if (!pImage || !name || name[0] == '\0' || std::strchr(name, '/') || (dirfd < 0 && dirfd != AT_FDCWD))
        return 0;
    try {
        if (options == 0 && maxBytes == 0) {
            // Exactly Rastrel_SaveImageObject's file.
            if (!pImage->Save(kit::SaveTarget{dirfd, name}, quality))
                return report.Result(false);
            if (pResult)
                *pResult = quality;
            return report.Result(true);
        }
        return report.Result(SaveWithChoices(*pImage, kit::SaveTarget{dirfd, name}, quality, options, maxBytes, pResult));
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_StretchImageObjectSmooth(ImageHandle handle, int32_t width, int32_t height) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage || pImage->IsEmpty())
        return 0;
    try {
        return pImage->ResizeSmooth(width, height) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_ImageObjectLoadForSize(ImageHandle handle, const char *path,
                                                   int32_t width, int32_t height) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage || !path)
        return 0;
    try {
        return pImage->LoadForSize(path, width, height) && !pImage->IsEmpty() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_GetImageOrientation(const char *path, int32_t *pOrientation) {
    if (!path || !pOrientation)
        return 0;
    try {
        return kit::ReadJpegOrientation(path, pOrientation) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_OrientImageObject(ImageHandle handle, int32_t orientation) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage)
        return 0;
    try {
        return pImage->Orient(orientation) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_CopyImageMetadata(ImageHandle handle, const char *sourcePath, int32_t what) {
    KitImage *pImage = ImageOf(handle);
    if (!pImage || (what & ~int32_t(kit::kMetadataAll)) != 0)
        return 0;
    if (what == 0) {
        pImage->SetMetadata(nullptr);
        return 1;
    }
    if (!sourcePath)
        return 0;
    try {
        std::shared_ptr<const kit::ImageMetadata> pMetadata;
        if (kit::ReadJpegMetadata(sourcePath, what, &pMetadata) != kit::MarkerRead::Done)
            return 0;
        pImage->SetMetadata(std::move(pMetadata));
        return 1;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_EstimateLoadMemory(const char *path, int32_t use, int32_t width, int32_t height,
                                               uint64_t *pBytes) {
    const bool turned = (use & RASTREL_LOAD_TURNED) != 0;
    const int32_t plain = use & ~RASTREL_LOAD_TURNED;
    if (!path || !pBytes || plain < RASTREL_LOAD_PROBE || plain > RASTREL_LOAD_SMOOTH ||
        (turned && plain != RASTREL_LOAD_STRETCH && plain != RASTREL_LOAD_SMOOTH))
        return 0;
    const kit::LoadUse load = static_cast<kit::LoadUse>(plain);
    if (load != kit::LoadUse::Probe && (width <= 0 || height <= 0))
        return 0;
    try {
        std::unique_ptr<kit::FormatHandler> handler = kit::CurrentFactory().NewHandlerFor(path);
        kit::LoadFacts facts;
        if (!handler || !handler->ReadLoadFacts(path, load, width, height, &facts))
            return 0;
        const uint64_t bytes = kit::LoadAndStretchBytes(facts, load, width, height, turned);
        if (bytes == 0)
            return 0;
        *pBytes = bytes;
        return 1;
    } catch (...) {
        return 0;
    }
}

RASTREL_API int32_t Rastrel_ReleaseThreadMemory(void) {
    kit::ReleaseThreadBlockMemory();
    return 1;
}

RASTREL_API int32_t Rastrel_SetThreadAllowance(uint64_t bytes) {
    kit::SetThreadAllowance(bytes);
    return 1;
}

RASTREL_API int32_t Rastrel_GetThreadAllowanceNeed(uint64_t *pBytes) {
    return pBytes && kit::ThreadAllowanceNeed(pBytes) ? 1 : 0;
}

}  // extern "C"
