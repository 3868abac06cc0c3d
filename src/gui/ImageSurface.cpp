/*
 * Describes a QImage's own pixel buffer as a DeviceContext; the stride counts bytes, not pixels.
 */
#include "ImageSurface.h"

#include <QImage>

DeviceContext DeviceContextOver(QImage &image)
{
    DeviceContext dc{};
    dc.pBits = image.bits();
    dc.nWidth = image.width();
    dc.nHeight = image.height();
    dc.nStride = static_cast<int32_t>(image.bytesPerLine());
    dc.nBitsPerPixel = 32;
    return dc;
}
