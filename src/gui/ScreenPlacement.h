// Where a window opens: centred on the available area of its screen when it
// fits there, else against that area's left or top edge, so that its title
// bar and close button are on the screen whatever the scale factor.
#ifndef PELORIN_SCREENPLACEMENT_H
#define PELORIN_SCREENPLACEMENT_H

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner for a window of frameSize on available; each axis on
// its own, so a window too tall but narrow enough is still centred across.
QPoint PlaceOnScreen(const QSize &frameSize, const QRect &available);

// Moves window to that place on its screen (the primary one when it has none yet).
void MoveOntoScreen(QWidget *window);

#endif
