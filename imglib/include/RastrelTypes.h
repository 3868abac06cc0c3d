/*
 * RastrelTypes.h - the types that cross the interface of libRastrel.so.
 *
 * Plain C, fixed widths, every name prefixed, so a caller may include it
 * beside any system or toolkit header. The layouts are those of Win32's
 * RECT and of the program's device context; the program's platform layer
 * gives them their Windows names (RECT, DeviceContext, HDC).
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
    int32_t  nStretchMode;   /* 1 to 4 as a stretch-mode call leaves it; 0 is taken as 1 */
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
