// The batch page's preview box draws the highlighted picture off the GUI
// thread: the highlight moves on before the picture is decoded, a run of
// highlights decodes the one under way and the last, and the box ends with
// the library's own drawing of the last highlighted picture.
#include "Fixtures.h"
#include "LatestJobThread.h"
#include "PictureListModel.h"
#include "WindowHarness.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds a drawing thread on a job of its own until released, so that what
// is asked for meanwhile can only wait.
class HeldThread
{
public:
    explicit HeldThread(LatestJobThread &thread)
    {
        thread.Hand([this] {
            m_bHeld = true;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_release.wait(lock, [this] { return m_bReleased; });
        });
        m_bStarted = QTest::qWaitFor([this] { return m_bHeld.load(); });
    }
    ~HeldThread() { Release(); }
    HeldThread(const HeldThread &) = delete;
    HeldThread &operator=(const HeldThread &) = delete;

    // The thread runs the job, and nothing else could start meanwhile.
    bool Started() const { return m_bStarted; }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bReleased = true;
        }
        m_release.notify_all();
    }

private:
    std::atomic<bool> m_bHeld{false};
    bool m_bStarted = false;
    std::mutex m_mutex;
    std::condition_variable m_release;
    bool m_bReleased = false;
};

// What the box shows, as an image comparable with the library's drawing.
QImage BoxShows(const TfmMain *w)
{
    return w->imgPreview->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// The library's drawing of path over the box, made on this thread.
QImage DrawnHere(const TfmMain *w, const QString &path)
{
    return Fixtures::DrawPicture(path, w->imgPreview->width(), w->imgPreview->height());
}

// Waits, handling no event, until the thread has made nDrawn drawings
// (their results still wait for the GUI thread); false after 5 s.
bool DrawnWithoutEvents(const BoxPictureDraw *pDraw, int nDrawn)
{
    for (int i = 0; i < 5000 && pDraw->DrawnCount() < nDrawn; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pDraw->DrawnCount() >= nDrawn;
}

void PressDown(TfmMain *w, int times)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(w->lvPic, Qt::Key_Down);
}

} // namespace

class TestHighlightPreview : public QObject
{
    Q_OBJECT

private slots:
    void boxShowsTheLibrarysDrawing();
    void theHighlightMovesOnBeforeTheDecode();
    void aRunOfHighlightsEndsOnTheLast();
    void removingEveryRowDropsTheDrawingUnderWay();
    void theResultPreviewFollowsTheHighlight();
};

void TestHighlightPreview::boxShowsTheLibrarysDrawing()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString wide = harness.Picture(QStringLiteral("wide.jpg"), 900, 300, Qt::darkCyan);
    const QString tall = harness.Picture(QStringLiteral("tall.jpg"), 90, 700, Qt::darkMagenta);
    const QString junk = harness.Path(QStringLiteral("junk.jpg"));
    QVERIFY(Fixtures::MakeJunk(junk, 4000));
    const QString small = harness.Picture(QStringLiteral("small.jpg"), 13, 7, Qt::yellow);
    harness.AddPictures({wide, tall, junk, small});

    // Each highlight, down and back up; a picture that does not decode
    // leaves the one before it, as it always did.
    const QList<int> order = {0, 1, 2, 3, 2, 0};
    const QStringList shown = {wide, tall, tall, small, small, wide};
    for (int i = 0; i < order.size(); ++i) {
        if (i > 0)
            harness.Highlight(order[i]);
        QCOMPARE(harness.Current(), order[i]);
        QVERIFY(harness.WaitForBoxPicture());
        const QImage expected = DrawnHere(w, shown[i]);
        QVERIFY(!expected.isNull());
        QVERIFY2(w->PreviewImage() == expected, qPrintable(QStringLiteral("step %1").arg(i)));
        QVERIFY(BoxShows(w) == expected);
    }
    QCOMPARE(harness.ui.waitDepth, 0);
}

void TestHighlightPreview::theHighlightMovesOnBeforeTheDecode()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QStringList paths = harness.Pictures(2, 400, 300, [](int i) { return QColor::fromHsv(i * 120, 200, 200); });
    harness.AddPictures(paths);
    QVERIFY(harness.WaitForBoxPicture());
    const QImage first = w->PreviewImage();
    QCOMPARE(first, DrawnHere(w, paths[0]));

    // The thread is held: a highlight change that decoded on the GUI thread
    // would have the second picture in the box when it returns.
    HeldThread held(w->BoxDraw()->Thread());
    QVERIFY(held.Started());
    const int nDrawn = w->BoxDraw()->DrawnCount();
    QSignalSpy drawn(w->BoxDraw(), &BoxPictureDraw::drawn);
    PressDown(w, 1);
    QCOMPARE(harness.Current(), 1);
    QCOMPARE(w->PreviewImage(), first);
    QCOMPARE(w->BoxDraw()->DrawnCount(), nDrawn);
    QVERIFY(!w->BoxDraw()->IsIdle());
    // The window takes input meanwhile.
    QTest::mouseClick(w->btnSelAll, Qt::LeftButton);
    QCOMPARE(int(w->Rows()->TickedEntries().size()), 2);

    held.Release();
    QVERIFY(harness.WaitForBoxPicture());
    QCOMPARE(drawn.count(), 1);
    QCOMPARE(w->BoxDraw()->DrawnCount(), nDrawn + 1);
    QCOMPARE(w->PreviewImage(), DrawnHere(w, paths[1]));
}

void TestHighlightPreview::aRunOfHighlightsEndsOnTheLast()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QStringList paths = harness.Pictures(8, 640, 480, [](int i) { return QColor::fromHsv(i * 40, 220, 200); });
    harness.AddPictures(paths);
    QVERIFY(harness.WaitForBoxPicture());

    // Down held through the list while a drawing is under way: the requests
    // replace one another, and only the last is drawn and shown.
    {
        HeldThread held(w->BoxDraw()->Thread());
        QVERIFY(held.Started());
        const int nDrawn = w->BoxDraw()->DrawnCount();
        const int nAsked = w->BoxDraw()->RequestCount();
        QSignalSpy drawn(w->BoxDraw(), &BoxPictureDraw::drawn);
        PressDown(w, 6);
        QCOMPARE(harness.Current(), 6);
        QCOMPARE(w->BoxDraw()->RequestCount(), nAsked + 6);
        held.Release();
        QVERIFY(harness.WaitForBoxPicture());
        QCOMPARE(w->BoxDraw()->DrawnCount(), nDrawn + 1);
        QCOMPARE(drawn.count(), 1);
        QCOMPARE(w->PreviewImage(), DrawnHere(w, paths[6]));
    }

    // A drawing done while the highlight moved on, its result not handled
    // yet: dropped, the next one shown.
    {
        QSignalSpy drawn(w->BoxDraw(), &BoxPictureDraw::drawn);
        const int nDrawn = w->BoxDraw()->DrawnCount();
        QTest::keyClick(w->lvPic, Qt::Key_Up);
        QVERIFY(DrawnWithoutEvents(w->BoxDraw(), nDrawn + 1));
        QTest::keyClick(w->lvPic, Qt::Key_Up);
        QCOMPARE(harness.Current(), 4);
        QVERIFY(harness.WaitForBoxPicture());
        QCOMPARE(drawn.count(), 1);
        QCOMPARE(w->PreviewImage(), DrawnHere(w, paths[4]));
    }

    // Unheld, the events handled between the keys: wherever the thread is,
    // the box ends with the last row's picture.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(w->lvPic, Qt::Key_Up);
        QCoreApplication::processEvents();
    }
    PressDown(w, 3);
    QCOMPARE(harness.Current(), 3);
    QVERIFY(harness.WaitForBoxPicture());
    QCOMPARE(w->PreviewImage(), DrawnHere(w, paths[3]));
    QVERIFY(BoxShows(w) == w->PreviewImage());
}

void TestHighlightPreview::removingEveryRowDropsTheDrawingUnderWay()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    harness.AddPictures(harness.Pictures(3, 300, 200, Qt::darkGreen));
    QVERIFY(harness.WaitForBoxPicture());
    {
        HeldThread held(w->BoxDraw()->Thread());
        QVERIFY(held.Started());
        harness.Highlight(2);
        QTest::mouseClick(w->btnSelAll, Qt::LeftButton);
        QTest::mouseClick(w->btnDel, Qt::LeftButton);
        QCOMPARE(harness.RowCount(), 0);
        QVERIFY(w->PreviewImage().isNull());
    }
    QVERIFY(harness.WaitForBoxPicture());
    QVERIFY(w->PreviewImage().isNull());
    QVERIFY(w->imgPreview->pixmap().isNull());
}

void TestHighlightPreview::theResultPreviewFollowsTheHighlight()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QStringList paths = harness.Pictures(3, 500, 400, [](int i) { return QColor::fromHsv(i * 100, 200, 180); });
    harness.AddPictures(paths);
    QTest::mouseClick(w->chkPreview, Qt::LeftButton);
    const auto settled = [w] { return w->BoxPreview()->IsIdle() && w->BoxDraw()->IsIdle(); };
    QTRY_VERIFY(settled() && w->BoxResult().bWritten);

    // The new picture of the row highlighted last, whichever of the two
    // drawings comes back first; the original under it once "Preview" is off.
    PressDown(w, 2);
    QTRY_VERIFY(settled() && w->BoxResult().bWritten);
    QCOMPARE(w->BoxResult().nSourceBytes, QFileInfo(paths[2]).size());
    QVERIFY(BoxShows(w) == w->BoxResult().image);
    QVERIFY(!w->lblPreviewSize->text().isEmpty());
    QTest::mouseClick(w->chkPreview, Qt::LeftButton);
    QVERIFY(BoxShows(w) == DrawnHere(w, paths[2]));
}

QTEST_MAIN(TestHighlightPreview)
#include "test_HighlightPreview.moc"
