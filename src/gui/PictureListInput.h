// PictureListInput: what the picture list takes besides its rows' own
// clicks: files and folders dropped from a file manager (drags that carry
// local files are accepted; a drop hands their paths, in the drag's order,
// to dropped) and the Delete key (deletePressed).
#ifndef PELORIN_PICTURELISTINPUT_H
#define PELORIN_PICTURELISTINPUT_H

#include <QObject>
#include <QStringList>

class QAbstractScrollArea;
class QMimeData;

class PictureListInput : public QObject
{
    Q_OBJECT

public:
    // Watches list and its viewport; a child of list.
    explicit PictureListInput(QAbstractScrollArea *list);

    // The local paths a drag carries; empty when it carries none.
    static QStringList LocalPaths(const QMimeData *data);

signals:
    void dropped(const QStringList &paths);
    void deletePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_pList = nullptr;
};

#endif
