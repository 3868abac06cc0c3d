/*
 * Rastrel.h - the flat C interface of libRastrel.so.
 *
 * Every function returns 1 on success and 0 on failure (or an ImageHandle,
 * 0 meaning none), never shows a message and lets no exception out.
 * Paths are zero-terminated 8-bit file names as the file system holds them.
 * Rectangles are left, top, right, bottom with right and bottom exclusive;
 * picture rectangles count from the picture's top-left pixel.
 */
#ifndef RASTREL_H
#define RASTREL_H

#include <stdint.h>
#include "wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(RASTREL_BUILDING)
#define RASTREL_API __attribute__((visibility("default")))
#else
#define RASTREL_API
#endif

/* An image object made by the library; 0 means none. */
typedef void *ImageHandle;

/* ---- probes ---------------------------------------------------------- */

/* 1 if the file at path decodes into an image with pixels; 0 otherwise,
 * also for a NULL path. */
RASTREL_API int32_t Rastrel_IsValidImage(const char *path);

/* Decodes path and stores width in size[0], height in size[1]: 1.
 * 0 at once when size is NULL; 0 when the file does not decode (size
 * untouched). */
RASTREL_API int32_t Rastrel_GetImageSize(const char *path, int32_t *size);

/* Stores the file's length in bytes in *pSize: 1. 0 when pSize or path is
 * NULL or the file cannot be opened. The content is not examined. */
RASTREL_API int32_t Rastrel_GetImageFileSize(const char *path, int32_t *pSize);

/* ---- image objects --------------------------------------------------- */

/* A new empty object; 0 when memory is exhausted. */
RASTREL_API ImageHandle Rastrel_CreateEmptyImageObject(void);

/* A new zero-filled object of width x height at bpp (1, 4, 8, 16, 24, 32)
 * bits per pixel; 0 when the size or depth is rejected. */
RASTREL_API ImageHandle Rastrel_CreateImageObject(int32_t width, int32_t height, int32_t bpp);

/* A new object decoded from path; 0 when decoding fails. */
RASTREL_API ImageHandle Rastrel_CreateImageObjectByFile(const char *path);

/* Width into size[0], height into size[1]: 1. 0 when handle or size is NULL
 * or the object is empty. */
RASTREL_API int32_t Rastrel_GetSizeOfImageObject(ImageHandle handle, int32_t *size);

/* Decodes path into the object, replacing what it held: 1. 0 when handle or
 * path is NULL or the file does not decode; the object then keeps what it
 * held. */
RASTREL_API int32_t Rastrel_ImageObjectLoad(ImageHandle handle, const char *path);

/* Releases the object and all it owns: 1. 0 for a NULL handle. */
RASTREL_API int32_t Rastrel_DestroyImageObject(ImageHandle handle);

/* Resizes the object in place to width x height by nearest neighbour: 1,
 * also when nothing changes (a size of 0 or less, the same size, or fewer
 * than 8 bits per pixel). 0 when handle is NULL or the object is empty. */
RASTREL_API int32_t Rastrel_StretchImageObject(ImageHandle handle, int32_t width, int32_t height);

/* The part of source inside region, clipped to source, into target: 1.
 * 0 when either handle is NULL, source is empty, target is source, source
 * has fewer than 8 bits per pixel or region misses source (target then
 * unchanged). */
RASTREL_API int32_t Rastrel_GetImageObjectSubBlock(ImageHandle source, ImageHandle target, RECT region);

/* Writes the object in the format the extension of path selects; quality
 * is the JPEG quality 0..100. 1 when the file was written; 0 when handle or
 * path is NULL, the object is empty, the extension has no writer or the
 * write fails. */
RASTREL_API int32_t Rastrel_SaveImageObject(ImageHandle handle, const char *path, int32_t quality);

/* ---- drawing and capture --------------------------------------------- */

/* Decode path and draw the picture at its own size with its top-left at
 * (x, y): 1. 0 when the file does not decode. */
RASTREL_API int32_t Rastrel_DrawImageOnDC(const char *path, HDC dc, int32_t x, int32_t y);

/* Decode path and draw the whole picture stretched into dest: 1. 0 when the
 * file does not decode. */
RASTREL_API int32_t Rastrel_DrawImageOnDCRect(const char *path, HDC dc, RECT dest);

/* Decode path and draw its src part stretched into dest: 1. 0 when the file
 * does not decode. */
RASTREL_API int32_t Rastrel_DrawImageRectOnDCRect(const char *path, HDC dc, RECT src, RECT dest);

/* Capture area of dc into a 24-bit image and save it to path (format by
 * extension) at quality: 1 when the file was written; 0 for an empty area, a
 * palette device, a failed capture or a failed save. */
RASTREL_API int32_t Rastrel_CaptureDCToJPEG(HDC dc, RECT area, const char *path, int32_t quality);

/* Draw the object at its own size with its top-left at (x, y): 1. 0 when
 * handle is NULL or the object is empty. */
RASTREL_API int32_t Rastrel_DrawImageObjectOnDC(ImageHandle handle, HDC dc, int32_t x, int32_t y);

/* Draw the whole object stretched into dest: 1. 0 when handle is NULL or
 * the object is empty. */
RASTREL_API int32_t Rastrel_DrawImageObjectOnDCRect(ImageHandle handle, HDC dc, RECT dest);

/* Draw the src part of the object stretched into dest: 1. 0 when handle is
 * NULL or the object is empty. */
RASTREL_API int32_t Rastrel_DrawImageObjectRectOnDCRect(ImageHandle handle, HDC dc, RECT src, RECT dest);

#ifdef __cplusplus
}
#endif

#endif
