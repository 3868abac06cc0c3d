// Where a window opens and how large: centred on the available area of its
// screen when it fits there, else against that area's left or top edge, so
// that its title bar and close button are on the screen whatever the scale
// factor; and a form laid out for one size kept whole on a smaller screen.
#ifndef PELORIN_SCREENPLACEMENT_H
#define PELORIN_SCREENPLACEMENT_H

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

// The top-left corner for a window of frameSize on available; each axis on
// its own, so a window too tall but narrow enough is still centred across.
QPoint PlaceOnScreen(const QSize &frameSize, const QRect &available);

// Moves window to that place on its screen (the primary one when it has none yet).
void MoveOntoScreen(QWidget *window);

// The size of a window whose design is design x its scale, on an area of
// available (the window's frame taken off) where a scroll bar is
// scrollBar pixels thick: the design when it fits; else the design cut to
// the area, widened (or heightened) by a scroll bar where the other side
// is cut and there is room, so that one cut side needs one scroll bar only.
QSize FittedSize(const QSize &design, const QSize &available, int scrollBar);

// ScreenFit keeps a window of a fixed design whole on any screen. The
// window is its title band on top and below it a scroll area holding the
// rest of the form. When the design fits the screen's available area the
// window keeps its design size, fixed, and nothing scrolls. When it does
// not, the window is no larger than that area (it can be made smaller,
// down to its title band and a little of its content, and back up to the
// design), the content scrolls, and the control that takes the focus is
// scrolled into view. The band keeps its widgets: those in anchoredRight
// stay at their distance from its right end, those in stretched grow and
// shrink with it. A move to another screen fits the window again.
class ScreenFit : public QObject
{
    Q_OBJECT

public:
    // Takes the window's present size as its design; a child of window.
    ScreenFit(QWidget *window, QWidget *band, QScrollArea *content, const QList<QWidget *> &anchoredRight,
              const QList<QWidget *> &stretched);

    // Sizes the window for its screen as above; a shown window is moved
    // back onto the screen where it no longer is. Placing a window that is
    // not shown yet is its owner's.
    void Fit();
    // True when the window is smaller than its design.
    bool Scrolls() const { return m_bScrolls; }
    QSize Design() const { return m_design; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayOut();
    void FollowFocus(QWidget *now);

    QWidget *m_pWindow = nullptr;
    QWidget *m_pBand = nullptr;
    QScrollArea *m_pContent = nullptr;
    QList<QWidget *> m_anchored;
    QList<QRect> m_anchoredAt;
    QList<QWidget *> m_stretched;
    QList<QRect> m_stretchedAt;
    QSize m_design;
    bool m_bScrolls = false;
    bool m_bWatchesScreen = false;
};

#endif
