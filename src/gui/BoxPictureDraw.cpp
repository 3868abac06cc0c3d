#include "BoxPictureDraw.h"

#include "ImageLibrary.h"
#include "ImageSurface.h"

BoxPictureDraw::BoxPictureDraw(QObject *parent)
    : QObject(parent)
{
    m_bHoldsLibrary = LoadImageLibrary();
}

BoxPictureDraw::~BoxPictureDraw()
{
    m_worker.Stop();
    if (m_bHoldsLibrary)
        FreeImageLibrary();
}

quint64 BoxPictureDraw::Request(const QByteArray &path, const QImage &bitmap, const QSize &size)
{
    ++m_nRequests;
    const quint64 nTicket = ++m_nLastTicket;
    // The bitmap is shared with the thread, never written by either: the
    // thread draws into its own copy.
    m_worker.Hand([this, path, bitmap, size, nTicket] { DrawAndPost(path, bitmap, size, nTicket); });
    return nTicket;
}

void BoxPictureDraw::Cancel()
{
    m_nStaleUpTo = m_nLastTicket;
    m_worker.DropWaiting();
}

bool BoxPictureDraw::IsIdle() const
{
    return m_nInFlight == 0 && m_worker.IsIdle();
}

void BoxPictureDraw::DrawAndPost(const QByteArray &path, const QImage &bitmap, const QSize &size, quint64 nTicket)
{
    // The image and its device context are this thread's alone.
    Result result;
    result.nTicket = nTicket;
    QImage image = bitmap.isNull() ? QImage(size, QImage::Format_RGB32) : bitmap.copy();
    if (bitmap.isNull())
        image.fill(Qt::white);
    if (!image.isNull()) {
        DeviceContext dc = DeviceContextOver(image);
        const RECT rcTarget = {0, 0, size.width(), size.height()};
        result.bDrawn = ImageLibrary::DrawImageOnDCRect(path.constData(), &dc, rcTarget);
    }
    if (result.bDrawn)
        result.image = image;
    ++m_nDrawn;
    ++m_nInFlight;
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)] {
            --m_nInFlight;
            // Only the newest request's picture is shown.
            if (result.nTicket == m_nLastTicket && result.nTicket > m_nStaleUpTo)
                emit drawn(result);
        },
        Qt::QueuedConnection);
}
