// TitleBar: a window's own title bar, on the strip at the top of its form.
//
// The window goes frameless and the strip takes the frame's place: the
// window's icon opens the system menu (Move, Minimize for a main window,
// Close), the close button closes the window as the frame's would, and a
// press on the strip hands the move to the window manager
// (QWindow::startSystemMove), which keeps its snapping and its limits.
//
// Where the platform cannot move a frameless window the native frame is
// kept: the strip stays, with the caption and without the buttons. That is
// known from the platform's name before the window shows (offscreen,
// minimal, a frame buffer: no window manager), or when the platform refuses
// a move; from then on every window of the program keeps its native frame.
#ifndef PELORIN_TITLEBAR_H
#define PELORIN_TITLEBAR_H

#include <QObject>

class QAbstractButton;
class QMenu;
class QWidget;

class TitleBar : public QObject
{
    Q_OBJECT

public:
    // Makes strip the title bar of window, a top-level widget not shown
    // yet; strip's labels let the mouse through to it. systemMenu and
    // closeButton sit on the strip; they take no keyboard focus.
    TitleBar(QWidget *window, QWidget *strip, QAbstractButton *systemMenu,
             QAbstractButton *closeButton);

    // False for platforms on which a frameless window cannot be moved, and
    // after the platform refused a move.
    static bool PlatformMovesFrameless();

    // True while the window is frameless with the strip as its title bar.
    bool HasOwnFrame() const { return m_bOwnFrame; }
    QMenu *SystemMenu() const { return m_pMenu; }

    // Opens the system menu under its button.
    void ShowSystemMenu();
    // Asks the window manager to move the window with the pointer. When it
    // refuses, the window takes the native frame and false is returned.
    bool StartMove();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UseNativeFrame();

    QWidget *m_pWindow = nullptr;
    QWidget *m_pStrip = nullptr;
    QAbstractButton *m_pSystemMenuButton = nullptr;
    QAbstractButton *m_pCloseButton = nullptr;
    QMenu *m_pMenu = nullptr;
    bool m_bOwnFrame = false;
};

#endif
