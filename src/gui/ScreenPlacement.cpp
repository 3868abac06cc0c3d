#include "ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

int placeOnAxis(int length, int start, int available)
{
    if (length > available)
        return start;
    return start + (available - length) / 2;
}

const QScreen *screenOf(const QWidget *window)
{
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// The least a window that scrolls may be made: its title band and a few
// rows of its content.
constexpr int kLeastWidth = 240;
constexpr int kLeastHeight = 120;

} // namespace

QPoint PlaceOnScreen(const QSize &frameSize, const QRect &available)
{
    return QPoint(placeOnAxis(frameSize.width(), available.left(), available.width()),
                  placeOnAxis(frameSize.height(), available.top(), available.height()));
}

void MoveOntoScreen(QWidget *window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    // Before the window is shown the frame is not known yet; the window's
    // own size stands for it, and move() places the frame's corner.
    window->move(PlaceOnScreen(window->frameGeometry().size(), screen->availableGeometry()));
}

QSize FittedSize(const QSize &design, const QSize &available, int scrollBar)
{
    const bool bWidthFits = design.width() <= available.width();
    const bool bHeightFits = design.height() <= available.height();
    if (bWidthFits && bHeightFits)
        return design;
    QSize size = design.boundedTo(available);
    // A cut height brings a vertical scroll bar, which would cut the width
    // too unless the window grows by it; and the other way round.
    if (!bHeightFits && bWidthFits)
        size.setWidth(qMin(design.width() + scrollBar, available.width()));
    if (!bWidthFits && bHeightFits)
        size.setHeight(qMin(design.height() + scrollBar, available.height()));
    return size;
}

ScreenFit::ScreenFit(QWidget *window, QWidget *band, QScrollArea *content,
                     const QList<QWidget *> &anchoredRight, const QList<QWidget *> &stretched)
    : QObject(window),
      m_pWindow(window),
      m_pBand(band),
      m_pContent(content),
      m_anchored(anchoredRight),
      m_stretched(stretched),
      m_design(window->size())
{
    for (QWidget *widget : m_anchored)
        m_anchoredAt << widget->geometry();
    for (QWidget *widget : m_stretched)
        m_stretchedAt << widget->geometry();
    m_pContent->setFrameShape(QFrame::NoFrame);
    m_pContent->setFocusPolicy(Qt::NoFocus);
    m_pContent->setWidgetResizable(false);
    m_pWindow->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { FollowFocus(now); });
}

void ScreenFit::Fit()
{
    const QScreen *screen = screenOf(m_pWindow);
    if (!screen)
        return;
    // Once shown, the frame the desktop draws (if any) is known and taken off.
    const QRect frame = m_pWindow->frameGeometry(), inner = m_pWindow->geometry();
    const QSize margins = m_pWindow->isVisible() ? frame.size() - inner.size() : QSize(0, 0);
    const QSize available = screen->availableGeometry().size() - margins;
    const int nScrollBar = m_pContent->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pContent);
    const QSize size = FittedSize(m_design, available, nScrollBar);
    m_bScrolls = size != m_design;
    if (!m_bScrolls) {
        m_pWindow->setFixedSize(m_design);
    } else {
        m_pWindow->setMinimumSize(QSize(kLeastWidth, kLeastHeight).boundedTo(size));
        m_pWindow->setMaximumSize(m_design + QSize(nScrollBar, nScrollBar));
        m_pWindow->resize(size);
    }
    LayOut();
    if (!m_pWindow->isVisible())
        return;
    // A window moved to a smaller screen is brought back onto it.
    const QRect area = screen->availableGeometry();
    QRect placed = m_pWindow->frameGeometry();
    if (!area.contains(placed)) {
        placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)));
        placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
        m_pWindow->move(placed.topLeft());
    }
}

void ScreenFit::LayOut()
{
    const QSize size = m_pWindow->size();
    const int nBand = m_pBand->height();
    m_pBand->setGeometry(0, 0, size.width(), nBand);
    m_pContent->setGeometry(0, nBand, size.width(), size.height() - nBand);
    const int nGrown = size.width() - m_design.width();
    for (int i = 0; i < m_anchored.size(); ++i)
        m_anchored[i]->move(m_anchoredAt[i].left() + nGrown, m_anchoredAt[i].top());
    for (int i = 0; i < m_stretched.size(); ++i)
        m_stretched[i]->resize(qMax(0, m_stretchedAt[i].width() + nGrown), m_stretchedAt[i].height());
}

void ScreenFit::FollowFocus(QWidget *now)
{
    // A control reached by Tab, a mnemonic or the program is shown.
    if (!m_bScrolls || !now || !m_pContent->widget() || !m_pContent->widget()->isAncestorOf(now))
        return;
    m_pContent->ensureWidgetVisible(now, 8, 8);
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pWindow) {
        switch (event->type()) {
        case QEvent::Resize:
            LayOut();
            break;
        case QEvent::Show:
            // Shown on the screen it opened on; a later move to another
            // screen fits it again.
            if (!m_bWatchesScreen && m_pWindow->windowHandle()) {
                m_bWatchesScreen = true;
                connect(m_pWindow->windowHandle(), &QWindow::screenChanged, this, [this] { Fit(); });
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
