// FileDropTarget: lets a widget take files and folders dropped from a file
// manager. Drags that carry local files are accepted; a drop hands their
// paths, in the drag's order, to dropped.
#ifndef PELORIN_FILEDROPTARGET_H
#define PELORIN_FILEDROPTARGET_H

#include <QObject>
#include <QStringList>

class QMimeData;
class QWidget;

class FileDropTarget : public QObject
{
    Q_OBJECT

public:
    // Takes the drops on target (for a scroll area, its viewport), whose
    // child it becomes.
    explicit FileDropTarget(QWidget *target);

    // The local paths a drag carries; empty when it carries none.
    static QStringList LocalPaths(const QMimeData *data);

signals:
    void dropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
