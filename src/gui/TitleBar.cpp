#include "TitleBar.h"

#include "Logo.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace {

// Set once the platform refused to move a frameless window.
bool g_bMoveRefused = false;

constexpr int kIconSize = 16;
constexpr int kCrossSize = 10;

// The close button's cross, white on the button's red, drawn rather than
// written so no font decides its size.
QIcon closeIcon()
{
    QPixmap pixmap(kCrossSize, kCrossSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(1.5, 1.5), QPointF(kCrossSize - 1.5, kCrossSize - 1.5));
    painter.drawLine(QPointF(kCrossSize - 1.5, 1.5), QPointF(1.5, kCrossSize - 1.5));
    return QIcon(pixmap);
}

} // namespace

bool TitleBar::PlatformMovesFrameless()
{
    if (g_bMoveRefused)
        return false;
    // Platforms without a window manager: nothing there moves a window for
    // the program, and nothing draws a frame either.
    static const char *const kUnmanaged[] = {"offscreen", "minimal", "minimalegl", "linuxfb",
                                             "eglfs", "vkkhrdisplay", "vnc"};
    const QString platform = QGuiApplication::platformName();
    for (const char *name : kUnmanaged)
        if (platform == QLatin1String(name))
            return false;
    return true;
}

TitleBar::TitleBar(QWidget *window, QWidget *strip, QAbstractButton *systemMenu,
                   QAbstractButton *closeButton)
    : QObject(window),
      m_pWindow(window),
      m_pStrip(strip),
      m_pSystemMenuButton(systemMenu),
      m_pCloseButton(closeButton)
{
    const QPixmap icon = MakeIconPixmap(kIconSize);
    if (m_pWindow->windowIcon().isNull())
        m_pWindow->setWindowIcon(QIcon(icon));
    m_pSystemMenuButton->setIcon(QIcon(icon));
    m_pSystemMenuButton->setIconSize(QSize(kIconSize, kIconSize));
    m_pSystemMenuButton->setToolTip(tr("System menu"));
    m_pSystemMenuButton->setAccessibleName(tr("System menu"));
    m_pCloseButton->setIcon(closeIcon());
    m_pCloseButton->setIconSize(QSize(kCrossSize, kCrossSize));
    m_pCloseButton->setToolTip(tr("Close"));
    m_pCloseButton->setAccessibleName(tr("Close"));
    for (QAbstractButton *button : {m_pSystemMenuButton, m_pCloseButton})
        button->setFocusPolicy(Qt::NoFocus);
    // A press on the caption is a press on the strip.
    for (QLabel *label : m_pStrip->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_pMenu = new QMenu(m_pWindow);
    m_pMenu->setObjectName(QStringLiteral("mnuSystem"));
    // After the menu has closed, so the pointer is free for the move.
    m_pMenu->addAction(tr("&Move"), this,
                       [this] { QTimer::singleShot(0, this, [this] { StartMove(); }); });
    // A dialog minimised alone would leave the blocked window behind it.
    if (!qobject_cast<QDialog *>(m_pWindow))
        m_pMenu->addAction(tr("Mi&nimize"), m_pWindow, &QWidget::showMinimized);
    m_pMenu->addSeparator();
    // The window manager closes on Alt+F4; the menu only shows the key.
    m_pMenu->addAction(tr("&Close") + QLatin1Char('\t')
                           + QKeySequence(Qt::ALT | Qt::Key_F4).toString(QKeySequence::NativeText),
                       m_pWindow, &QWidget::close);

    connect(m_pSystemMenuButton, &QAbstractButton::clicked, this, &TitleBar::ShowSystemMenu);
    connect(m_pCloseButton, &QAbstractButton::clicked, m_pWindow, &QWidget::close);

    if (!PlatformMovesFrameless()) {
        m_pSystemMenuButton->hide();
        m_pCloseButton->hide();
        return;
    }
    m_bOwnFrame = true;
    m_pWindow->setWindowFlag(Qt::FramelessWindowHint, true);
    m_pStrip->installEventFilter(this);
    auto *menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), m_pWindow);
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (m_bOwnFrame)
            ShowSystemMenu();
    });
}

void TitleBar::ShowSystemMenu()
{
    if (!m_bOwnFrame)
        return;
    m_pMenu->popup(m_pSystemMenuButton->mapToGlobal(QPoint(0, m_pSystemMenuButton->height())));
}

bool TitleBar::StartMove()
{
    if (!m_bOwnFrame)
        return false;
    QWindow *handle = m_pWindow->windowHandle();
    if (handle && handle->startSystemMove())
        return true;
    g_bMoveRefused = true;
    UseNativeFrame();
    return false;
}

void TitleBar::UseNativeFrame()
{
    m_bOwnFrame = false;
    m_pStrip->removeEventFilter(this);
    m_pSystemMenuButton->hide();
    m_pCloseButton->hide();
    // QWidget::setWindowFlags would hide the window, and a hidden dialog
    // ends its exec(); the flag goes to the shown window directly instead.
    m_pWindow->overrideWindowFlags(m_pWindow->windowFlags() & ~Qt::FramelessWindowHint);
    if (QWindow *handle = m_pWindow->windowHandle())
        handle->setFlags(handle->flags() & ~Qt::FramelessWindowHint);
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pStrip && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        StartMove();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
