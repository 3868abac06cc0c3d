/*
 * gdi.h - device contexts over pixel surfaces in memory: the few GDI calls
 * that the image library and the program make, with GDI's names, arguments
 * and results.
 *
 * Surfaces. Every transfer writes 32-bit surfaces only (blue, green, red and
 * 0xFF in the fourth byte, the byte order of QImage::Format_RGB32). A device
 * context with a null pBits, a width or height of 0 or less, another depth,
 * or a stride shorter than 4 x width has no surface: nothing is drawn on it
 * and nothing is read from it. Every transfer is clipped to the surface, and
 * a DIB is never read outside its own rows and columns: destination pixels
 * whose source falls outside the DIB keep what they held.
 *
 * Extents. An extent e from origin o covers o, o + 1, ..., o + e - 1 when e
 * is positive and o - 1, o - 2, ..., o + e when it is negative, walked in
 * that order: a negative extent covers the same pixels as the rectangle
 * [o + e, o) and runs through it backwards. So a RECT whose right is left of
 * its left covers the same area mirrored. Where the source and destination
 * extents of an axis differ in sign the picture is mirrored along it.
 * Stretching takes destination pixel k (counted along its extent) from
 * source pixel floor(k x |source extent| / |destination extent|): whole
 * pixels dropped or repeated, nothing averaged. Every stretch mode samples
 * this way; the mode is only kept for the caller.
 *
 * DIBs. The header is a 40-byte BITMAPINFOHEADER with a positive height
 * (rows stored bottom-up; top-down DIBs are refused), followed by the colour
 * table (1, 4, 8 bits: biClrUsed entries, or 2^bits when biClrUsed is 0 or
 * larger; indices past the table draw black) or, with BI_BITFIELDS (16 and
 * 32 bits only), the red, green and blue masks. 16-bit BI_RGB is 5-5-5.
 * Channels narrower than 8 bits are widened by repeating their bits (5-bit
 * 31 gives 255). Rows are padded to 4 bytes.
 *
 * Memory device contexts and bitmaps are heap objects of this layer; they
 * belong to whoever made them until DeleteDC / DeleteObject. The layer keeps
 * no other state, so different device contexts may be used from different
 * threads at once.
 */
#ifndef PELORIN_GDI_H
#define PELORIN_GDI_H

#include <cstdint>

#include "wintypes.h"

// C++ only: everything here lives in namespace gdi, so that no name of ours
// meets a system's or a toolkit's global GetObject, BitBlt or BITMAP.
namespace gdi {

/* A GDI object: here always a bitmap, or the stock bitmap a fresh memory
 * device context holds (no surface). */
typedef struct GdiObject *HGDIOBJ;
typedef HGDIOBJ HBITMAP;

typedef struct BITMAP {
    int32_t  bmType;        /* 0 */
    int32_t  bmWidth;
    int32_t  bmHeight;
    int32_t  bmWidthBytes;  /* bytes per row */
    uint16_t bmPlanes;      /* 1 */
    uint16_t bmBitsPixel;   /* 32; 1 for the stock bitmap */
    void    *bmBits;        /* NULL, as for any device-dependent bitmap */
} BITMAP;

/* Sets the stretch mode (BLACKONWHITE, WHITEONBLACK, COLORONCOLOR or
 * HALFTONE) and returns the one it replaces; a stored value outside 1..4
 * (0 in a caller-filled context) is returned as BLACKONWHITE. 0, changing
 * nothing, for a NULL hdc or an unknown mode. */
int32_t SetStretchBltMode(HDC hdc, int32_t mode);

/* BITSPIXEL: the context's nBitsPerPixel. 0 for a NULL hdc or another
 * index. */
int32_t GetDeviceCaps(HDC hdc, int32_t index);

/* Copies a width x height block of the DIB at its own size: the source
 * block's lower-left corner is (xSrc, ySrc) counted from the DIB's bottom
 * row, its top row lands on row yDest. pBits holds scan lines startScan to
 * startScan + scanLines - 1 (counted from the bottom); rows outside them are
 * not drawn. Returns the number of destination rows written; 0 for a NULL
 * argument, no surface, a refused DIB, colorUse other than DIB_RGB_COLORS
 * or when nothing lands on the surface. */
int32_t SetDIBitsToDevice(HDC hdc, int32_t xDest, int32_t yDest, uint32_t width, uint32_t height,
                          int32_t xSrc, int32_t ySrc, uint32_t startScan, uint32_t scanLines,
                          const void *pBits, const BITMAPINFO *pInfo, uint32_t colorUse);

/* Stretches the DIB block with lower-left corner (xSrc, ySrc), counted from
 * the DIB's bottom row, and extent (srcWidth, srcHeight) over the
 * destination block (xDest, yDest, destWidth, destHeight); the source
 * block's top row goes to the destination's first row. rop must be SRCCOPY.
 * Returns the number of destination rows written; 0 as for
 * SetDIBitsToDevice, for a zero extent or another rop. */
int32_t StretchDIBits(HDC hdc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const void *pBits, const BITMAPINFO *pInfo, uint32_t colorUse, uint32_t rop);

/* A new memory device context with no surface (its stock bitmap selected),
 * of hdc's depth, or 32 bits for a NULL hdc. NULL when memory runs out. */
HDC CreateCompatibleDC(HDC hdc);

/* A new zero-filled (black) 32-bit bitmap. NULL when hdc is NULL or not 32
 * bits deep, a size is 0 or less, the bitmap would exceed INT32_MAX bytes,
 * or memory runs out. */
HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t width, int32_t height);

/* Selects a bitmap (or the stock bitmap) into a memory device context made
 * by CreateCompatibleDC; the context's surface becomes the bitmap's. Returns
 * the object it replaces, the stock bitmap for a fresh context. NULL,
 * changing nothing, for a NULL argument, a context this layer did not make,
 * or a bitmap selected into another context. */
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);

/* Copies a width x height block from (xSrc, ySrc) of src to (xDest, yDest)
 * of dest, clipped to both surfaces; overlapping blocks of one surface are
 * copied as if through a buffer. 1 when done (also when the clipping leaves
 * nothing); 0 for rop other than SRCCOPY, a size of 0 or less, or either
 * context without a surface. */
int32_t BitBlt(HDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height,
               HDC src, int32_t xSrc, int32_t ySrc, uint32_t rop);

/* Fills *pOut with the bitmap's BITMAP and returns sizeof(BITMAP); with a
 * NULL pOut returns sizeof(BITMAP) alone. 0 for a NULL obj or size smaller
 * than sizeof(BITMAP). */
int32_t GetObject(HGDIOBJ obj, int32_t size, void *pOut);

/* Copies scan lines startScan .. startScan + scanLines - 1 (counted from
 * the bottom) of the bitmap into pBits as a bottom-up DIB described by pInfo
 * (24 or 32 bits, BI_RGB, positive height; DIB row r takes bitmap row
 * biHeight - 1 - r from the top). Row padding is zeroed. Returns the number
 * of rows copied; 0 for a NULL argument, another format or usage. */
int32_t GetDIBits(HDC hdc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void *pBits,
                  BITMAPINFO *pInfo, uint32_t usage);

/* Frees a memory device context made by CreateCompatibleDC; a bitmap still
 * selected into it becomes free to select elsewhere (it is not deleted).
 * 1; 0 for NULL or a context the caller made. */
int32_t DeleteDC(HDC hdc);

/* Frees a bitmap: 1. 0 for NULL or a bitmap still selected into a context
 * (it then stays). Deleting the stock bitmap does nothing and returns 1. */
int32_t DeleteObject(HGDIOBJ obj);

/* 1 when right <= left or bottom <= top, or rc is NULL; else 0. */
int32_t IsRectEmpty(const RECT *rc);

/* The overlap of a and b into *out: 1. 0 when they do not overlap or one is
 * empty (*out is then 0, 0, 0, 0), or for a NULL argument. */
int32_t IntersectRect(RECT *out, const RECT *a, const RECT *b);

/* StretchDIBits with 64-bit coordinates: the library's rectangles reach
 * from INT32_MIN to INT32_MAX, so their extents need 33 bits. Values beyond
 * +-2^40 are refused (0). */
int32_t StretchDIBitsWide(HDC hdc, int64_t xDest, int64_t yDest, int64_t destWidth, int64_t destHeight,
                          int64_t xSrc, int64_t ySrc, int64_t srcWidth, int64_t srcHeight,
                          const void *pBits, const BITMAPINFO *pInfo, uint32_t colorUse, uint32_t rop);

}  // namespace gdi

#endif
