/*
 * Holds a window's input back through an event filter on the whole application, which is in place
 * from construction to destruction, while work runs on a second thread and a nested event loop
 * keeps the GUI thread painting. Post queues calls to this object, and Run ends its loop with one
 * last such call, so the work's own calls come first. Run and Pause both finish by handling what
 * is still queued while the filter can swallow the input in it. The destructor lifts the filter,
 * then restores the enabled state and the focus.
 */
#include "BackgroundWork.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <system_error>
#include <thread>

BackgroundWork::BackgroundWork(QWidget *window, QWidget *pOpen, std::function<void()> onClose,
                               const QList<QWidget *> &usable)
    : m_window(window), m_open(pOpen), m_onClose(std::move(onClose))
{
    for (QWidget *widget : usable)
        m_usable << widget;
    qApp->installEventFilter(this);
    // Noted before the focus moves to the open control, so the destructor can give it back.
    m_focusBefore = QApplication::focusWidget();
    if (m_open && m_open->isVisible())
        m_open->setFocus(Qt::OtherFocusReason);
}

BackgroundWork::~BackgroundWork()
{
    qApp->removeEventFilter(this);
    // Enabling comes before the focus is returned, as the widget that had it may be among those
    // disabled here. The guarded pointers turn null for widgets deleted meanwhile.
    for (const QPointer<QWidget> &widget : m_disabled) {
        if (widget)
            widget->setEnabled(true);
    }
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

void BackgroundWork::LookBusy()
{
    // A second call finds the list filled and changes nothing.
    if (!m_window || !m_disabled.isEmpty())
        return;
    QList<QWidget *> open;
    for (const QPointer<QWidget> &widget : m_usable) {
        if (widget)
            open << widget;
    }
    if (m_open)
        open << m_open;
    // A widget that holds an open one stays enabled and its other children
    // are disabled one by one; a widget that holds none is disabled whole.
    const auto holdsOpen = [&open](const QWidget *widget) {
        for (const QWidget *w : open) {
            for (const QWidget *up = w; up; up = up->parentWidget()) {
                if (up == widget)
                    return true;
            }
        }
        return false;
    };
    // Works down from the window: with a panel that holds Cancel and a list, the panel is queued
    // as a holder, then its list is disabled and Cancel is skipped.
    QList<QWidget *> holders{m_window};
    while (!holders.isEmpty()) {
        QWidget *holder = holders.takeFirst();
        for (QWidget *child : holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() || open.contains(child))
                continue;
            if (holdsOpen(child)) {
                holders << child;
            } else if (child->isEnabled()) {
                child->setEnabled(false);
                m_disabled << child;
            }
        }
    }
}

void BackgroundWork::DropQueuedInput()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BackgroundWork::Run(const std::function<void()> &work)
{
    QEventLoop loop;
    bool bDone = false;
    auto body = [&] {
        try {
            work();
        } catch (...) {
            // The work ends where it failed; what it posted still arrives.
        }
        // Posted even when work threw, since nothing else ends the loop. The references to loop
        // and bDone stay valid because Run does not return before this call has run.
        Post([&] {
            bDone = true;
            loop.quit();
        });
    };
    std::thread thread;
    try {
        thread = std::thread(body);
    } catch (const std::system_error &) {
        // No thread to be had: the work is done here, the window frozen.
        body();
    }
    if (!bDone)
        loop.exec();
    if (thread.joinable())
        thread.join();
    DropQueuedInput();
}

void BackgroundWork::Post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void BackgroundWork::Pause(int msec)
{
    QEventLoop loop;
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    loop.exec();
    DropQueuedInput();
}

bool BackgroundWork::InWindow(QObject *watched) const
{
    // A dialog is its own window(), so its widgets don't count as inside m_window and keep their
    // input.
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && m_window && widget->window() == m_window;
}

bool BackgroundWork::IsBlocked(QObject *watched) const
{
    if (!InWindow(watched))
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == m_open || m_usable.contains(w))
            return false;
    }
    return true;
}

bool BackgroundWork::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        if (watched == m_window) {
            event->ignore();
            // Further close requests are swallowed too, but m_onClose is told only of the first.
            if (!m_bClosePending) {
                m_bClosePending = true;
                if (m_onClose)
                    m_onClose();
            }
            return true;
        }
        break;
    case QEvent::Shortcut:
        // Mnemonics and shortcuts of the window's controls, and of actions
        // and shortcut objects that belong to them.
        if (!qobject_cast<QWidget *>(watched)) {
            QObject *owner = watched->parent();
            while (owner && !owner->isWidgetType())
                owner = owner->parent();
            if (owner && IsBlocked(owner))
                return true;
            break;
        }
        return IsBlocked(watched);
    case QEvent::KeyPress:
        // Escape anywhere in the window presses the open control.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && InWindow(watched)) {
            auto *button = qobject_cast<QAbstractButton *>(m_open.data());
            if (button && button->isVisible() && button->isEnabled())
                button->click();
            // Escape is consumed even when there is no button to press, so it never reaches the
            // window's own handling.
            return true;
        }
        return IsBlocked(watched);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return IsBlocked(watched);
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
