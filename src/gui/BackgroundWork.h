// BackgroundWork: long work of a window done on a thread of its own, while
// the window keeps painting but takes no input, as if frozen, except
// through one control (a Cancel button, which Escape presses too). Input
// given meanwhile is dropped, never delivered once the work is done. The
// work reports back through Post, whose calls run on the GUI thread in the
// order they were made; no widget is touched off the GUI thread.
#ifndef PELORIN_BACKGROUNDWORK_H
#define PELORIN_BACKGROUNDWORK_H

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class BackgroundWork : public QObject
{
    Q_OBJECT

public:
    // window takes no input while Run or Pause runs; pOpen (may be NULL:
    // the control Escape presses, which has the focus meanwhile), the
    // widgets of usable and their children still do. A close of the window
    // asked meanwhile is held back: onClose (may be empty) is told, and
    // ClosePending says so.
    BackgroundWork(QWidget *window, QWidget *pOpen, std::function<void()> onClose = {},
                   const QList<QWidget *> &usable = {});
    ~BackgroundWork() override;
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Draws the window's controls disabled for the rest of the work, all
    // but the open and usable ones and what holds them; they are enabled
    // again when the work is done.
    void LookBusy();

    // Runs work on another thread and returns once it has ended and every
    // call it posted has run. Events of the GUI thread (painting, the open
    // control) are handled meanwhile, and the input still queued when the
    // work ends is dropped.
    void Run(const std::function<void()> &work);

    // From the work's thread (or the GUI thread): call fn on the GUI
    // thread, after every call posted before it.
    void Post(std::function<void()> fn);

    // Waits msec milliseconds, painting, taking no input.
    void Pause(int msec);

    // A close of the window was asked during the work.
    bool ClosePending() const { return m_bClosePending; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsBlocked(QObject *watched) const;
    bool InWindow(QObject *watched) const;
    // Handles the events that are already queued, input dropped.
    void DropQueuedInput();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_open;
    QList<QPointer<QWidget>> m_usable;
    QPointer<QWidget> m_focusBefore;
    std::function<void()> m_onClose;
    QList<QPointer<QWidget>> m_disabled;   // what LookBusy disabled
    bool m_bClosePending = false;
};

#endif
