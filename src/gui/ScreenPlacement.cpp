#include "ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

int placeOnAxis(int length, int start, int available)
{
    if (length > available)
        return start;
    return start + (available - length) / 2;
}

} // namespace

QPoint PlaceOnScreen(const QSize &frameSize, const QRect &available)
{
    return QPoint(placeOnAxis(frameSize.width(), available.left(), available.width()),
                  placeOnAxis(frameSize.height(), available.top(), available.height()));
}

void MoveOntoScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the window is shown the frame is not known yet; the window's
    // own size stands for it, and move() places the frame's corner.
    window->move(PlaceOnScreen(window->frameGeometry().size(), screen->availableGeometry()));
}
