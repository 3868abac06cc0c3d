// ImageLibrary - the program's binding to the image library libRastrel.so.1.
//
// The library is loaded at run time by its versioned file name (its SONAME,
// libRastrel.so.1): first from the program's own directory, then from lib/
// beside bin/ of an install, then through the system's standard search
// (dlopen with RTLD_NOW | RTLD_LOCAL). Its entry points are looked up by
// name once per load; the binding counts its users and unloads the library
// when the last one lets go. Each wrapper below takes its entry point's
// arguments and returns its result, or 0 (a null handle) at once when the
// library or that entry point is missing, so no caller ever calls through
// an empty pointer.
//
// Load and free run on one thread. Once loaded, the wrappers only read the
// resolved pointers: any number of threads may call them at once (the
// library allows two threads on two different image objects).
#ifndef PELORIN_IMAGELIBRARY_H
#define PELORIN_IMAGELIBRARY_H

#include <stdint.h>

#include <string>

#include "Rastrel.h"
#include "wintypes.h"

// Every entry point the binding looks up, in lookup order, one row each:
//   X(name, availability, return type, (parameters), (arguments))
// name is the export without its "Rastrel_" prefix and also the wrapper's
// name; the row's types are checked against Rastrel.h when the binding is
// compiled. availability is Required for the exports every libRastrel.so.1
// has, Optional for a newer export that an older library may lack: the
// program runs on without it, its wrapper answers 0 and Has() says false.
// Optional rows go after the required ones, so the first lookups keep their
// order. Rastrel_CreateImageObjectByFile is not bound: the program always
// creates an object first and loads into it, so it never calls that export.
#define PELORIN_IMAGE_ENTRY_POINTS(X)                                                        \
    X(IsValidImage, Required, int32_t, (const char *path), (path))                           \
    X(GetImageSize, Required, int32_t, (const char *path, int32_t *size), (path, size))      \
    X(GetImageFileSize, Required, int32_t, (const char *path, int32_t *pSize), (path, pSize)) \
    X(DrawImageOnDC, Required, int32_t, (const char *path, HDC dc, int32_t x, int32_t y),    \
      (path, dc, x, y))                                                                      \
    X(DrawImageOnDCRect, Required, int32_t, (const char *path, HDC dc, RECT dest),           \
      (path, dc, dest))                                                                      \
    X(DrawImageRectOnDCRect, Required, int32_t,                                              \
      (const char *path, HDC dc, RECT src, RECT dest), (path, dc, src, dest))                \
    X(CaptureDCToJPEG, Required, int32_t,                                                    \
      (HDC dc, RECT area, const char *path, int32_t quality), (dc, area, path, quality))     \
    X(CreateEmptyImageObject, Required, ImageHandle, (), ())                                 \
    X(CreateImageObject, Required, ImageHandle, (int32_t width, int32_t height, int32_t bpp), \
      (width, height, bpp))                                                                  \
    X(GetSizeOfImageObject, Required, int32_t, (ImageHandle handle, int32_t *size),          \
      (handle, size))                                                                        \
    X(ImageObjectLoad, Required, int32_t, (ImageHandle handle, const char *path),            \
      (handle, path))                                                                        \
    X(DestroyImageObject, Required, int32_t, (ImageHandle handle), (handle))                 \
    X(DrawImageObjectOnDC, Required, int32_t,                                                \
      (ImageHandle handle, HDC dc, int32_t x, int32_t y), (handle, dc, x, y))                \
    X(DrawImageObjectOnDCRect, Required, int32_t, (ImageHandle handle, HDC dc, RECT dest),   \
      (handle, dc, dest))                                                                    \
    X(DrawImageObjectRectOnDCRect, Required, int32_t,                                        \
      (ImageHandle handle, HDC dc, RECT src, RECT dest), (handle, dc, src, dest))            \
    X(StretchImageObject, Required, int32_t,                                                 \
      (ImageHandle handle, int32_t width, int32_t height), (handle, width, height))          \
    X(GetImageObjectSubBlock, Required, int32_t,                                             \
      (ImageHandle source, ImageHandle target, RECT region), (source, target, region))       \
    X(SaveImageObject, Required, int32_t,                                                    \
      (ImageHandle handle, const char *path, int32_t quality), (handle, path, quality))      \
    X(SaveImageObjectEx, Optional, int32_t,                                                  \
      (ImageHandle handle, const char *path, int32_t quality, int32_t options,               \
       int32_t maxBytes, int32_t *pResult),                                                  \
      (handle, path, quality, options, maxBytes, pResult))                                   \
    X(ImageObjectLoadStretched, Optional, int32_t,                                           \
      (ImageHandle handle, const char *path, int32_t width, int32_t height,                  \
       int32_t *sourceSize),                                                                 \
      (handle, path, width, height, sourceSize))                                             \
    X(StretchImageObjectSmooth, Optional, int32_t,                                           \
      (ImageHandle handle, int32_t width, int32_t height), (handle, width, height))          \
    X(ImageObjectLoadForSize, Optional, int32_t,                                             \
      (ImageHandle handle, const char *path, int32_t width, int32_t height),                 \
      (handle, path, width, height))                                                         \
    X(GetImageOrientation, Optional, int32_t, (const char *path, int32_t *pOrientation),     \
      (path, pOrientation))                                                                  \
    X(OrientImageObject, Optional, int32_t, (ImageHandle handle, int32_t orientation),       \
      (handle, orientation))                                                                 \
    X(CopyImageMetadata, Optional, int32_t,                                                  \
      (ImageHandle handle, const char *sourcePath, int32_t what), (handle, sourcePath, what)) \
    X(EstimateLoadMemory, Optional, int32_t,                                                 \
      (const char *path, int32_t use, int32_t width, int32_t height, uint64_t *pBytes),      \
      (path, use, width, height, pBytes))                                                   \
    X(ReleaseThreadMemory, Optional, int32_t, (), ())                                        \
    X(GetImageHeaderSize, Optional, int32_t, (const char *path, int32_t *size), (path, size)) \
    X(GetLastError, Optional, int32_t, (char *text, int32_t size), (text, size))               \
    X(GetLastErrorSource, Optional, int32_t, (char *name, int32_t size), (name, size))         \
    X(GetVersion, Optional, int32_t, (int32_t *major, int32_t *minor, int32_t *patch),         \
      (major, minor, patch))                                                                   \
    X(GetFormatCount, Optional, int32_t, (), ())                                               \
    X(GetFormatInfo, Optional, int32_t,                                                        \
      (int32_t index, int32_t *pAbilities, char *name, int32_t nameSize, char *extensions,     \
       int32_t extensionsSize, char *mimeType, int32_t mimeTypeSize),                          \
      (index, pAbilities, name, nameSize, extensions, extensionsSize, mimeType, mimeTypeSize)) \
    X(FindFormat, Optional, int32_t, (const char *pathOrExtension, int32_t *pIndex, int32_t *pAbilities), \
      (pathOrExtension, pIndex, pAbilities)) \
    X(ImageObjectLoadSmooth, Optional, int32_t,                                              \
      (ImageHandle handle, const char *path, int32_t width, int32_t height,                  \
       int32_t *sourceSize),                                                                 \
      (handle, path, width, height, sourceSize)) \
    X(SetThreadAllowance, Optional, int32_t, (uint64_t bytes), (bytes))                       \
    X(GetThreadAllowanceNeed, Optional, int32_t, (uint64_t *pBytes), (pBytes))             \
    X(SaveImageObjectAt, Optional, int32_t,                                                  \
      (ImageHandle handle, int dirfd, const char *name, int32_t quality, int32_t options,    \
       int32_t maxBytes, int32_t *pResult),                                                  \
      (handle, dirfd, name, quality, options, maxBytes, pResult))                            \
    X(SetImageObjectColour, Optional, int32_t, (ImageHandle handle, int32_t mode), (handle, mode)) \
    X(TranscodeLossless, Optional, int32_t,                                                  \
      (const char *sourcePath, const char *targetPath, int32_t options, int32_t metadata,    \
       int32_t *pResult),                                                                    \
      (sourcePath, targetPath, options, metadata, pResult))                                  \
    X(TranscodeLosslessAt, Optional, int32_t,                                                \
      (const char *sourcePath, int dirfd, const char *targetName, int32_t options,           \
       int32_t metadata, int32_t *pResult),                                                  \
      (sourcePath, dirfd, targetName, options, metadata, pResult))

// Takes one reference on the library. The first one loads it and resolves
// every entry point that it exports (a missing one stays empty; the load
// goes on). true when the library is loaded afterwards; false when the file
// cannot be loaded (the count stays 0 and the next call tries again; the
// loader's reason is kept for ImageLibraryLoadError). No message.
bool LoadImageLibrary();

// Why the last load that failed failed: the loader's own text (dlerror),
// e.g. "libjpeg.so.62: cannot open shared object file: No such file or
// directory". Of the files tried, the reason is that of the first one that
// is there but did not load, else that of the last one tried. "" after a
// load that succeeded, or before any load.
std::string ImageLibraryLoadError();

// The file the loaded library was opened from, as the loader names it
// (the program's folder, lib/ beside it, or where the system's search found
// it); "" when none is loaded.
std::string ImageLibraryLoadedPath();

// Gives back one reference. The last one unloads the library and empties
// every entry point. Nothing happens when there is none.
void FreeImageLibrary();

// Number of references; 0 when not loaded.
uint32_t ImageLibraryUserCount();

// true while the library is loaded.
bool IsImageLibraryLoaded();

// The file name the binding loads: "libRastrel.so.1".
const char *ImageLibraryFileName();

// Loads the library from pszPath (exactly that file, no search) at the next
// load with no user; NULL or "" goes back to the usual search. The text is
// copied. For tests that bind a library built without some entry point.
void SetImageLibraryPath(const char *pszPath);

// true when the named entry point (e.g. "Rastrel_SaveImageObject") is
// resolved now; false when it is not, or is not one of the names bound.
bool IsImageEntryPointResolved(const char *pszName);

// true when the named entry point is bound as Optional; false for a
// required one and for a name that is not bound.
bool IsImageEntryPointOptional(const char *pszName);

// Number of names the binding looks up (the rows of the table above) and
// the i-th of them, in lookup order; NULL past the end.
int ImageEntryPointCount();
const char *ImageEntryPointName(int nIndex);

namespace ImageLibrary {

enum class Availability { Required, Optional };

// One value per row of the table, in lookup order.
enum class Entry {
#define PELORIN_IMAGE_ENTRY_ENUM(name, availability, ret, params, args) name,
    PELORIN_IMAGE_ENTRY_POINTS(PELORIN_IMAGE_ENTRY_ENUM)
#undef PELORIN_IMAGE_ENTRY_ENUM
};

// true when entry is resolved now, so that its wrapper calls the library.
// Callers of an optional entry point ask this to choose another way
// before the wrapper's 0 would read as a failure.
bool Has(Entry entry);

// One wrapper per row; the contracts are those of Rastrel.h.
#define PELORIN_IMAGE_ENTRY_WRAPPER(name, availability, ret, params, args) ret name params;
PELORIN_IMAGE_ENTRY_POINTS(PELORIN_IMAGE_ENTRY_WRAPPER)
#undef PELORIN_IMAGE_ENTRY_WRAPPER

} // namespace ImageLibrary

// true while the library is loaded and exports Rastrel_SaveImageObjectEx,
// the save with choices (progressive, a size limit); without it those
// choices are left out and their controls disabled.
inline bool CanSaveImageWithChoices()
{
    return ImageLibrary::Has(ImageLibrary::Entry::SaveImageObjectEx);
}

// true while the library is loaded and exports the smooth stretch and the
// load that shrinks a JPEG while decoding it; without them --resample
// smooth and "Smooth resizing" are not offered.
inline bool CanResizeSmoothly()
{
    return ImageLibrary::Has(ImageLibrary::Entry::StretchImageObjectSmooth) &&
           ImageLibrary::Has(ImageLibrary::Entry::ImageObjectLoadForSize);
}

// true while the library can read a photo's EXIF orientation and turn a
// picture upright (auto-orient).
inline bool CanTurnUpright()
{
    return ImageLibrary::Has(ImageLibrary::Entry::GetImageOrientation) &&
           ImageLibrary::Has(ImageLibrary::Entry::OrientImageObject);
}

// true while the library can copy a JPEG's colour profile and details into
// the saved file. Keeping them also needs the turn upright, since the
// details written say the picture is upright (see ConversionPlan.h).
inline bool CanKeepMetadata()
{
    return ImageLibrary::Has(ImageLibrary::Entry::CopyImageMetadata) && CanTurnUpright();
}

// true while the library can turn a picture's colours into sRGB from its
// colour profile as it loads (Rastrel_SetImageObjectColour).
inline bool CanConvertColour()
{
    return ImageLibrary::Has(ImageLibrary::Entry::SetImageObjectColour);
}

#endif
