/*
 * Turns file drops and the Delete key on a list into the signals dropped and deletePressed. One
 * event filter watches two objects: the list, whose key presses are tested, and its viewport,
 * whose drag and drop events are answered here and go no further. All other events pass on to
 * QObject::eventFilter.
 */
#include "PictureListInput.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

PictureListInput::PictureListInput(QAbstractScrollArea *list)
    : QObject(list), m_pList(list)
{
    list->viewport()->setAcceptDrops(true);
    // Both filters are needed: drags arrive at the viewport of a scroll area, key presses at the
    // list itself.
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);
}

QStringList PictureListInput::LocalPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}

bool PictureListInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pList) {
        // With a modifier, as in Shift+Delete, the key is left to the list.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
            static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
            emit deletePressed();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The list's own drag handling knows only rows of its model.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (LocalPaths(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            // Answering with a copy keeps a source that offered a move from taking its files as
            // moved away.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = LocalPaths(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        emit dropped(paths);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
