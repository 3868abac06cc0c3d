/*
 * RastrelTypes.h - the types that cross the interface of libRastrel.so.
 *
 * Plain C and fixed widths. Besides the interface's ImageHandle every name
 * carries the library's prefix, so none meets a system's or a toolkit's
 * RECT or HDC. A rectangle has the layout of a Win32 RECT; a caller that
 * wants Windows-style names may typedef them to these types.
 */
#ifndef RASTREL_TYPES_H
#define RASTREL_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An image object made by the library; 0 means none. */
typedef void *ImageHandle;

/* left, top, right, bottom; right and bottom exclusive. */
typedef struct RastrelRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RastrelRect;

/*
 * A device context: a pixel surface in memory. A caller that fills the six
 * leading fields over its own pixels and zeroes the rest has a valid
 * context. The library's drawing layer keeps its own state in the fields
 * after them.
 */
typedef struct RastrelDeviceContext {
    uint8_t *pBits;          /* the surface's top row first */
    int32_t  nWidth;         /* pixels */
    int32_t  nHeight;        /* pixels */
    int32_t  nStride;        /* bytes from one row to the next */
    int32_t  nBitsPerPixel;  /* 32: blue, green, red, unused; 8 or fewer: a palette device */
    int32_t  nStretchMode;   /* the Win32 stretch mode, 1 (BLACKONWHITE) to 4 (HALFTONE); 0 is taken as 1 */
    /* the drawing layer's own: the bitmap selected into a memory context */
    void    *pSelected;
    int32_t  bOwnedByLayer;  /* a mark the layer sets in contexts it makes; 0 in a caller's own */
} RastrelDeviceContext;

/* The handle the draw and capture functions take. */
typedef RastrelDeviceContext *RastrelDC;

#ifdef __cplusplus
}
#endif

#endif
