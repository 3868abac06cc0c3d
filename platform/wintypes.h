/*
 * wintypes.h - the few Win32 types that cross between the program, the image
 * library and our GDI layer. C-compatible, fixed widths, Win32 field order.
 * Internal to this tree: the library's public header does not include it.
 */
#ifndef PELORIN_WINTYPES_H
#define PELORIN_WINTYPES_H

#include <stdint.h>

#include "RastrelTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The image library's public types under their Win32 names, so the library,
 * the program and this layer pass one and the same type (RastrelTypes.h). */
typedef RastrelRect RECT;

/*
 * A device context: a pixel surface in memory. A caller that fills the six
 * leading fields over its own pixels and zeroes the rest has a valid HDC.
 * The GDI layer keeps its own state in the fields after them.
 */
typedef RastrelDeviceContext DeviceContext;
typedef RastrelDeviceContext *HDC;

typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t  biWidth;
    int32_t  biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t  biXPelsPerMeter;
    int32_t  biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} RGBQUAD;

/* The header, then 2^bits palette entries (1, 4, 8 bits) or three colour
 * masks (16, 24, 32 bits) as RGBQUAD-sized slots. */
typedef struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD          bmiColors[1];
} BITMAPINFO;

#define BI_RGB        0u
#define BI_BITFIELDS  3u

#define BLACKONWHITE  1
#define WHITEONBLACK  2
#define COLORONCOLOR  3
#define HALFTONE      4

#define DIB_RGB_COLORS 0u
#define SRCCOPY        0x00CC0020u
#define BITSPIXEL      12

#ifdef __cplusplus
}
#endif

#endif
