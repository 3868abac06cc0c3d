// A device context over a QImage, so that the image library draws straight
// into the image's pixels or captures them.
#ifndef PELORIN_IMAGESURFACE_H
#define PELORIN_IMAGESURFACE_H

#include "wintypes.h"

class QImage;

// A 32-bit device context over image's pixels, top row first. image is in
// QImage::Format_RGB32 and outlives the context. Taking the pixels detaches
// image, so drawing never reaches a copy that shares its data.
DeviceContext DeviceContextOver(QImage &image);

#endif
