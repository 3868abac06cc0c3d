// Rastrel.h in a C++ program beside Qt's own headers: it compiles after
// them, takes none of the Windows names (this file declares its own RECT,
// HDC and BitBlt), and a device context over a QImage's bits draws an image
// object into the QImage as the program's panel paints.
#include <QColor>
#include <QImage>
#include <QtGui>

#include "Rastrel.h"

#include <cstdio>

struct RECT {
    QRect rect;
};
using HDC = QPainter *;
int BitBlt(HDC, const RECT &) { return 0; }

int main() {
    QImage canvas(8, 6, QImage::Format_RGB32);
    canvas.fill(QColor(10, 20, 30));
    RastrelDeviceContext dc{};
    dc.pBits = canvas.bits();
    dc.nWidth = canvas.width();
    dc.nHeight = canvas.height();
    dc.nStride = int32_t(canvas.bytesPerLine());
    dc.nBitsPerPixel = 32;

    ImageHandle image = Rastrel_CreateImageObject(3, 2, 24);  // zero-filled: black
    const int32_t drawn = image ? Rastrel_DrawImageObjectOnDC(image, &dc, 2, 1) : 0;
    Rastrel_DestroyImageObject(image);

    int failures = drawn == 1 ? 0 : 1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            if (canvas.pixel(x, y) != (inside ? qRgb(0, 0, 0) : qRgb(10, 20, 30)))
                ++failures;
        }
    if (failures)
        std::fprintf(stderr, "%d pixels or calls wrong\n", failures);
    return failures == 0 && BitBlt(nullptr, RECT{}) == 0 ? 0 : 1;
}
