// FirstMnemonicClick: when two buttons of a window share an accelerator
// (Alt+R on "&Remove Selected" and "Clea&r Selections"), the key clicks the
// first of them in the window's tab order, as the toolkit the program's users
// know does. Qt on its own only moves the focus between such buttons.
#ifndef PELORIN_FIRSTMNEMONICCLICK_H
#define PELORIN_FIRSTMNEMONICCLICK_H

#include <QObject>

class QAbstractButton;
class QKeySequence;

class FirstMnemonicClick : public QObject
{
    Q_OBJECT

public:
    explicit FirstMnemonicClick(QObject *parent = nullptr);

    // Installs one filter on the application; later calls reuse it.
    static void InstallOnce();

    // The first visible, enabled button of window (tab order) whose caption
    // claims key; nullptr when none does.
    static QAbstractButton *FirstClaimant(QWidget *window, const QKeySequence &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
