/*
 * Rastrel.h in a plain C program: it compiles as the first and only header
 * of ours, leaves the Windows names free for the caller (this file declares
 * its own RECT, HDC, BitBlt and SRCCOPY), keeps the layout the library was
 * built with, and draws through the shared library with rectangles passed
 * by value from C.
 */
#include "Rastrel.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* Names a caller may own, which a header of ours must not have taken. */
typedef struct RECT { double x, y; } RECT;
typedef const char *HDC;
static int BitBlt(void) { return 0; }
#define SRCCOPY "copy"
#define BI_RGB  "rgb"

/* The layout every caller and the library agree on. */
_Static_assert(sizeof(RastrelRect) == 16, "RastrelRect is four int32_t");
_Static_assert(offsetof(RastrelRect, bottom) == 12, "left, top, right, bottom");
_Static_assert(offsetof(RastrelDeviceContext, nWidth) == sizeof(void *), "pixels first");
_Static_assert(offsetof(RastrelDeviceContext, nStretchMode) == sizeof(void *) + 16, "six leading fields");
_Static_assert(sizeof(RastrelDC) == sizeof(void *), "a context is passed by address");

static int failures;

static void Expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    enum { kWidth = 6, kHeight = 4 };
    uint32_t pixels[kWidth * kHeight];
    RastrelDeviceContext dc;
    RastrelRect src = {0, 0, 2, 2};
    RastrelRect dest = {1, 1, 5, 3};
    int32_t size[2] = {0, 0};
    ImageHandle image = Rastrel_CreateImageObject(2, 2, 24); /* zero-filled: black */
    int x, y;

    (void)BitBlt;
    memset(pixels, 0x11, sizeof pixels);
    memset(&dc, 0, sizeof dc);
    dc.pBits = (uint8_t *)pixels;
    dc.nWidth = kWidth;
    dc.nHeight = kHeight;
    dc.nStride = kWidth * 4;
    dc.nBitsPerPixel = 32;

    Expect(image != 0, "an image object is made");
    Expect(Rastrel_GetSizeOfImageObject(image, size) == 1 && size[0] == 2 && size[1] == 2, "its size");
    Expect(Rastrel_DrawImageObjectRectOnDCRect(image, &dc, src, dest) == 1, "the draw");
    for (y = 0; y < kHeight; ++y)
        for (x = 0; x < kWidth; ++x) {
            const int inside = x >= dest.left && x < dest.right && y >= dest.top && y < dest.bottom;
            Expect(pixels[y * kWidth + x] == (inside ? 0xFF000000u : 0x11111111u),
                   "black, opaque pixels exactly over dest");
        }
    Expect(Rastrel_DestroyImageObject(image) == 1, "the object released");
    return failures == 0 ? 0 : 1;
}
