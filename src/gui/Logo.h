// The program's logo, drawn rather than shipped so it stays sharp and small.
#ifndef PELORIN_LOGO_H
#define PELORIN_LOGO_H

#include <QPixmap>
#include <QSize>

// A logo of the given size on a white ground: a large photo shrinking into
// a small one, the name "Pelorin" and the line "Make the Pictures Smaller".
QPixmap MakeLogoPixmap(const QSize &size);

// The window's icon, a square of nSize pixels on a clear ground: the
// logo's photo.
QPixmap MakeIconPixmap(int nSize);

#endif
