// ImageLibrary - the program's binding to the image library libRastrel.so.
//
// The library is loaded at run time by file name: first from the program's
// own directory, then through the system's standard search (dlopen with
// RTLD_NOW | RTLD_LOCAL). Its entry points are looked up by name once per
// load; the binding counts its holders and unloads the library when the last
// one lets go. Each wrapper below takes its entry point's arguments and
// returns its result, or 0 (a null handle) at once when the library or that
// entry point is missing, so no caller ever calls through an empty pointer.
//
// Load and free run on one thread. Once loaded, the wrappers only read the
// resolved pointers: any number of threads may call them at once (the
// library allows two threads on two different image objects).
#ifndef PELORIN_IMAGELIBRARY_H
#define PELORIN_IMAGELIBRARY_H

#include <stdint.h>

#include "Rastrel.h"

// Takes one hold on the library. The first hold loads it and resolves every
// entry point that it exports (a missing one stays empty; the load goes on).
// true when the library is loaded afterwards; false when the file cannot be
// loaded (the count stays 0 and the next hold tries again). No message.
bool LoadImageLibrary();

// Gives back one hold. The last one unloads the library and empties every
// entry point. Nothing happens when there is no hold.
void FreeImageLibrary();

// Number of holds; 0 when not loaded.
uint32_t ImageLibraryUserCount();

// true while the library is loaded.
bool IsImageLibraryLoaded();

// The file name the binding loads: "libRastrel.so".
const char *ImageLibraryFileName();

// Loads the library from pszPath (exactly that file, no search) at the next
// load with no hold; NULL or "" goes back to the usual search. The text is
// copied. For tests that bind a library built without some entry point.
void SetImageLibraryPath(const char *pszPath);

// true when the named entry point (e.g. "Rastrel_SaveImageObject") is
// resolved now; false when it is not, or is not one of the names bound.
bool IsImageEntryPointResolved(const char *pszName);

// Number of names the binding looks up (18) and the i-th of them, in lookup
// order; NULL past the end.
int ImageEntryPointCount();
const char *ImageEntryPointName(int nIndex);

// One wrapper per bound entry point; the contracts are those of Rastrel.h.
namespace ImageLibrary {

int32_t IsValidImage(const char *path);
int32_t GetImageSize(const char *path, int32_t *size);
int32_t GetImageFileSize(const char *path, int32_t *pSize);
int32_t DrawImageOnDC(const char *path, HDC dc, int32_t x, int32_t y);
int32_t DrawImageOnDCRect(const char *path, HDC dc, RECT dest);
int32_t DrawImageRectOnDCRect(const char *path, HDC dc, RECT src, RECT dest);
int32_t CaptureDCToJPEG(HDC dc, RECT area, const char *path, int32_t quality);
ImageHandle CreateEmptyImageObject();
ImageHandle CreateImageObject(int32_t width, int32_t height, int32_t bpp);
int32_t GetSizeOfImageObject(ImageHandle handle, int32_t *size);
int32_t ImageObjectLoad(ImageHandle handle, const char *path);
int32_t DestroyImageObject(ImageHandle handle);
int32_t DrawImageObjectOnDC(ImageHandle handle, HDC dc, int32_t x, int32_t y);
int32_t DrawImageObjectOnDCRect(ImageHandle handle, HDC dc, RECT dest);
int32_t DrawImageObjectRectOnDCRect(ImageHandle handle, HDC dc, RECT src, RECT dest);
int32_t StretchImageObject(ImageHandle handle, int32_t width, int32_t height);
int32_t GetImageObjectSubBlock(ImageHandle source, ImageHandle target, RECT region);
int32_t SaveImageObject(ImageHandle handle, const char *path, int32_t quality);

} // namespace ImageLibrary

// ---- optional entry points -------------------------------------------------
// Exports a library may lack with nothing else lost: they are looked up with
// the others at the first hold and emptied at the last, but are not among
// the names counted above. Callers ask first and leave the choice out (and
// its controls disabled) without them.

// true while the library is loaded and exports Rastrel_SaveImageObjectEx.
bool CanSaveImageWithChoices();

namespace ImageLibrary {

// Rastrel_SaveImageObjectEx; 0 (and *pResult 0) without it.
int32_t SaveImageObjectEx(ImageHandle handle, const char *path, int32_t quality, int32_t options,
                          int32_t maxBytes, int32_t *pResult);

} // namespace ImageLibrary

#endif
