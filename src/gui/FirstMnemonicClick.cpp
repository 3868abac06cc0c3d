/*
 * Filters the whole application's events and answers an ambiguous button shortcut by clicking the
 * window's first button that claims the key. InstallOnce puts the filter on qApp, and eventFilter
 * asks FirstClaimant for the target.
 */
#include "FirstMnemonicClick.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcutEvent>

FirstMnemonicClick::FirstMnemonicClick(QObject *parent)
    : QObject(parent)
{
}

void FirstMnemonicClick::InstallOnce()
{
    // The filter belongs to qApp and dies with it; QPointer then reads null, so a new application
    // gets a new filter.
    static QPointer<FirstMnemonicClick> installed;
    if (installed || !qApp)
        return;
    installed = new FirstMnemonicClick(qApp);
    qApp->installEventFilter(installed);
}

QAbstractButton *FirstMnemonicClick::FirstClaimant(QWidget *window, const QKeySequence &key)
{
    if (!window)
        return nullptr;
    // The focus chain starts at the window and runs through its widgets in
    // tab order, which is the order they were made in unless changed.
    QWidget *widget = window;
    // Stepping before testing skips the window itself, and the chain is a ring, so coming back to
    // the window ends the search.
    do {
        widget = widget->nextInFocusChain();
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (button && button->window() == window && button->isVisible() && button->isEnabled()
            && QKeySequence::mnemonic(button->text()) == key)
            return button;
    } while (widget && widget != window);
    return nullptr;
}

bool FirstMnemonicClick::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Shortcut)
        return false;
    const auto *shortcut = static_cast<QShortcutEvent *>(event);
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!shortcut->isAmbiguous() || !button)
        return false;
    QAbstractButton *first = FirstClaimant(button->window(), shortcut->key());
    if (!first)
        return false;
    first->setFocus(Qt::ShortcutFocusReason);
    first->animateClick();
    // Returning true stops the event here; the watched button would otherwise handle the same key
    // as well.
    return true;
}
