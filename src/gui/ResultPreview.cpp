#include "ResultPreview.h"

#include "BatchRun.h"
#include "ConversionPlan.h"
#include "ConvertPicture.h"
#include "ImageLibrary.h"
#include "ImageSurface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <utility>

namespace {

// The extension of the file a conversion names pszOutput, with its dot
// (".jpg"), which tells the library the format to write; "" for none.
std::string ExtensionOf(const char *pszOutput)
{
    const char *pszName = std::strrchr(pszOutput, '/');
    pszName = pszName ? pszName + 1 : pszOutput;
    const char *pszDot = std::strrchr(pszName, '.');
    return pszDot ? std::string(pszDot) : std::string();
}

// The picture of the file at path, decoded by the library: at its own size,
// or stretched over fitInto. A null image when it does not decode.
QImage DecodeBack(const QByteArray &path, const QSize &fitInto, QSize *pSize)
{
    const ImageHandle hImage = ImageLibrary::CreateEmptyImageObject();
    if (!hImage)
        return QImage();
    QImage image;
    int32_t size[2] = {0, 0};
    if (ImageLibrary::ImageObjectLoad(hImage, path.constData())
        && ImageLibrary::GetSizeOfImageObject(hImage, size) && size[0] > 0 && size[1] > 0) {
        *pSize = QSize(size[0], size[1]);
        image = QImage(fitInto.isEmpty() ? *pSize : fitInto, QImage::Format_RGB32);
        if (!image.isNull()) {
            image.fill(Qt::white);
            DeviceContext dc = DeviceContextOver(image);
            const bool bDrawn =
                fitInto.isEmpty()
                    ? ImageLibrary::DrawImageObjectOnDC(hImage, &dc, 0, 0)
                    : ImageLibrary::DrawImageObjectOnDCRect(hImage, &dc, RECT{0, 0, image.width(), image.height()});
            if (!bDrawn)
                image = QImage();
        }
    }
    ImageLibrary::DestroyImageObject(hImage);
    return image;
}

} // namespace

ResultPreview::ResultPreview(QObject *parent)
    : QObject(parent)
{
    m_bHoldsLibrary = LoadImageLibrary();
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &ResultPreview::StartWaiting);
}

ResultPreview::~ResultPreview()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    m_pFolder.reset();
    if (m_bHoldsLibrary)
        FreeImageLibrary();
}

quint64 ResultPreview::Request(const Job &job)
{
    // A result of another picture is never shown for this one.
    if (m_pending ? std::strcmp(m_pending->entry.szFileName, job.entry.szFileName) != 0
                  : std::strcmp(m_szLastSource, job.entry.szFileName) != 0)
        m_nStaleUpTo = m_nLastTicket;
    std::memcpy(m_szLastSource, job.entry.szFileName, sizeof m_szLastSource);
    m_pending = job;
    m_nPendingTicket = ++m_nLastTicket;
    m_quiet.start();
    return m_nPendingTicket;
}

void ResultPreview::Cancel()
{
    m_quiet.stop();
    m_pending.reset();
    m_szLastSource[0] = '\0';
    m_nStaleUpTo = m_nLastTicket;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.reset();
}

bool ResultPreview::IsIdle() const
{
    if (m_pending || m_nInFlight > 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_waiting && !m_bBusy;
}

void ResultPreview::StartWaiting()
{
    if (!m_pending)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One waiting job: the newest replaces one the thread has not begun.
        m_waiting = std::move(m_pending);
        m_nWaitingTicket = m_nPendingTicket;
    }
    m_pending.reset();
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Work(); });
    m_wake.notify_one();
}

void ResultPreview::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_waiting.has_value(); });
        if (m_bStop)
            return;
        const Job job = std::move(*m_waiting);
        m_waiting.reset();
        const quint64 nTicket = m_nWaitingTicket;
        m_bBusy = true;
        lock.unlock();

        Result result = Make(job, nTicket);
        ++m_nMade;
        ++m_nInFlight;
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)] {
                --m_nInFlight;
                if (result.nTicket > m_nStaleUpTo && result.nTicket > m_nShownTicket) {
                    m_nShownTicket = result.nTicket;
                    emit made(result);
                }
            },
            Qt::QueuedConnection);

        lock.lock();
        m_bBusy = false;
        // A decoder's buffers for a picture of many megapixels are given
        // back while nothing else is asked for.
        if (!m_waiting && !m_bStop) {
            lock.unlock();
            ImageLibrary::ReleaseThreadMemory();
            lock.lock();
        }
    }
}

ResultPreview::Result ResultPreview::Make(const Job &job, quint64 nTicket)
{
    Result result;
    result.nTicket = nTicket;
    const QString source = QFile::decodeName(job.entry.szFileName);
    result.nSourceBytes = QFileInfo(source).size();
    if (!m_pFolder)
        m_pFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelorin-preview-XXXXXX"));
    if (!m_pFolder->isValid()) {
        result.why = tr("no private folder for the preview: %1").arg(m_pFolder->errorString());
        return result;
    }

    // Written where nobody else looks, in the format the real name asks
    // for; the plan is the one the conversion itself takes, less the
    // output directory, under which it would make a tree's folders.
    char szOutput[kMaxOutputPath + 1] = {};
    const bool bNamed = MakeOutputPath(&job.entry, job.bOnePic, job.settings, szOutput, sizeof szOutput);
    const QByteArray target =
        QFile::encodeName(m_pFolder->path()) + "/preview" + QByteArray::fromStdString(ExtensionOf(szOutput));
    ConversionPlan plan = PlanConversion(job.settings, job.bOnePic);
    plan.outputRoot.clear();
    const ConvertOutcome outcome = ConvertWithPlan(&job.entry, plan, bNamed ? target.constData() : nullptr);
    if (!outcome.Converted()) {
        result.why = QString::fromStdString(FailureText(outcome.nStep, outcome.failure));
        QFile::remove(QFile::decodeName(target));
        return result;
    }
    QFile file(QFile::decodeName(target));
    if (file.open(QIODevice::ReadOnly))
        result.bytes = file.readAll();
    result.image = DecodeBack(target, job.fitInto, &result.size);
    file.remove();
    if (result.bytes.isEmpty() || result.image.isNull()) {
        result.why = tr("the new picture could not be read back");
        result.image = QImage();
        return result;
    }
    result.bWritten = true;
    return result;
}
