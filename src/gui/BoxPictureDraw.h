// BoxPictureDraw: the batch page's preview box shows the highlighted
// picture, decoded whole and stretched over the box. A camera photo takes
// a tenth of a second or more to decode, so the drawing runs on a thread of
// its own and the highlight moves on at once: holding an arrow key down
// over a list of photos decodes the one under way and then the last one
// highlighted, never a queue of them. Each drawing goes back to the GUI
// thread by drawn(), the newest request's only: one that a later request
// or Cancel made stale is dropped.
#ifndef PELORIN_BOXPICTUREDRAW_H
#define PELORIN_BOXPICTUREDRAW_H

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>

#include "LatestJobThread.h"

#include <atomic>

class BoxPictureDraw : public QObject
{
    Q_OBJECT

public:
    struct Result {
        quint64 nTicket = 0;  // Request's answer for the drawing
        bool bDrawn = false;  // the picture decoded and image shows it
        QImage image;         // the box's bitmap with the picture over it (Format_RGB32)
    };

    // Takes a reference on the image library, given back when the drawer
    // goes; the library must be loaded.
    explicit BoxPictureDraw(QObject *parent = nullptr);
    // Waits for the drawing under way.
    ~BoxPictureDraw() override;

    // Asks for the picture of the file at path drawn stretched over the
    // rectangle of size at the top left of a copy of bitmap, or of a white
    // bitmap of size when bitmap is null (a drawing that fails leaves the
    // box's bitmap as it was). The answer is
    // the request's ticket, which its result carries.
    quint64 Request(const QByteArray &path, const QImage &bitmap, const QSize &size);
    // Nothing waits any more, and the drawing under way is not reported.
    void Cancel();
    // Nothing waits, is being drawn or is on its way to drawn().
    bool IsIdle() const;
    // How many drawings were asked for, and how many were made, so far.
    int RequestCount() const { return m_nRequests; }
    int DrawnCount() const { return m_nDrawn; }
    // The thread the drawings run on.
    LatestJobThread &Thread() { return m_worker; }

signals:
    void drawn(const BoxPictureDraw::Result &result);

private:
    // On the thread: draws and posts the result.
    void DrawAndPost(const QByteArray &path, const QImage &bitmap, const QSize &size, quint64 nTicket);

    // On the GUI thread.
    quint64 m_nLastTicket = 0;
    quint64 m_nStaleUpTo = 0;  // results of these tickets are dropped
    int m_nRequests = 0;

    std::atomic<int> m_nDrawn{0};
    std::atomic<int> m_nInFlight{0};  // results posted to the GUI thread, not reported yet
    bool m_bHoldsLibrary = false;
    LatestJobThread m_worker;
};

#endif
