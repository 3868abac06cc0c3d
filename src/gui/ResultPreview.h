// ResultPreview: a picture as Convert Now! would write it, made before
// anything is written next to the user's files. The picture is converted
// by the one conversion every run uses (ConvertWithPlan) into a private
// temporary folder of the preview's own, its bytes are kept, and it is
// decoded back from them, so what is shown is what the file would hold.
//
// The work runs on a thread of the preview's own. A request waits for a
// short quiet time first, so that a burst of changes (a number typed, a
// spin arrow held, a choice clicked twice) makes one picture; a request
// made while a picture is being made waits for it and replaces any request
// still waiting. Results come back on the GUI thread by made(), the newest
// only: one that a later request or Cancel made stale is dropped.
#ifndef PELORIN_RESULTPREVIEW_H
#define PELORIN_RESULTPREVIEW_H

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include "AppSettings.h"
#include "PictureEntry.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QTemporaryDir;

class ResultPreview : public QObject
{
    Q_OBJECT

public:
    // What to make: the picture of entry converted with settings, as the
    // single picture page (bOnePic) or a batch run converts it.
    struct Job {
        PictureEntry entry;
        AppSettingsRecord settings;
        bool bOnePic = false;
        // Empty: the new picture at its own size; else stretched over a
        // picture of this size, as the batch page's preview box shows one.
        QSize fitInto;
    };

    // What came of a job.
    struct Result {
        quint64 nTicket = 0;     // Request's answer for the job
        bool bWritten = false;   // the conversion would write a file
        QString why;             // else why not: "read: Premature end of JPEG file"
        QByteArray bytes;        // the file, byte for byte
        QSize size;              // its picture's width and height
        QImage image;            // decoded back from bytes (Format_RGB32)
        qint64 nSourceBytes = 0; // the source file's length; 0 when unknown
    };

    // The quiet time a request waits for, in milliseconds.
    static constexpr int kQuietMs = 60;

    // Takes a reference on the image library, given back when the preview
    // goes; the library must be loaded.
    explicit ResultPreview(QObject *parent = nullptr);
    // Waits for the picture under way, then removes the private folder.
    ~ResultPreview() override;

    // Asks for job's picture; the answer is its ticket, which its result
    // carries.
    quint64 Request(const Job &job);
    // No picture waits any more, and the one under way is not reported.
    void Cancel();
    // Nothing waits or is being made.
    bool IsIdle() const;
    // How many pictures were made (converted and decoded back) so far.
    int MadeCount() const { return m_nMade; }

signals:
    void made(const ResultPreview::Result &result);

private:
    void StartWaiting();
    void Work();
    Result Make(const Job &job, quint64 nTicket);

    // On the GUI thread.
    QTimer m_quiet;
    std::optional<Job> m_pending;   // until the quiet time is over
    quint64 m_nPendingTicket = 0;
    quint64 m_nLastTicket = 0;
    quint64 m_nStaleUpTo = 0;       // results of these tickets are dropped
    quint64 m_nShownTicket = 0;     // the newest result reported
    char m_szLastSource[sizeof PictureEntry::szFileName] = {};  // the picture last asked for

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;   // handed to the thread, not started yet
    quint64 m_nWaitingTicket = 0;
    bool m_bBusy = false;           // the thread is making a picture
    bool m_bStop = false;
    std::atomic<int> m_nMade{0};
    std::atomic<int> m_nInFlight{0};  // results posted to the GUI thread, not reported yet
    std::thread m_thread;
    std::unique_ptr<QTemporaryDir> m_pFolder;  // made and used by the thread
    bool m_bHoldsLibrary = false;
};

#endif
