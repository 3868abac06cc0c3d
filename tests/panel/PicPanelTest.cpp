// The picture panel as a real, shown widget: what it paints, how the mouse
// drags the outline, and the inputs that must not break it.
#include <QAbstractScrollArea>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

#include <cstring>
#include <memory>

#include "ImageLibrary.h"
#include "ImageSurface.h"
#include "PicPanel.h"
#include "PictureEntry.h"
#include "WindowHarness.h"

namespace {

// A picture with no white or black pixel, every pixel telling its place.
QRgb Pattern(int x, int y)
{
    return qRgb(40 + x % 200, 40 + y % 200, 100 + (x * 3 + y) % 100);
}

// Writes a w x h Pattern picture through the image library: the pixels are
// captured from a device context over our own image and saved losslessly.
// Returns the path, or an empty string when the library could not write it.
QString MakePicture(const QString &dir, const QString &baseName, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, Pattern(x, y));
    DeviceContext dc = DeviceContextOver(image);
    for (const char *ext : {".bmp", ".png"}) {
        const QString path = dir + "/" + baseName + ext;
        const QByteArray name = QFile::encodeName(path);
        if (ImageLibrary::CaptureDCToJPEG(&dc, RECT{0, 0, w, h}, name.constData(), 100))
            return path;
    }
    return QString();
}

PictureEntry EntryFor(const QString &path)
{
    PictureEntry entry;
    const QByteArray name = QFile::encodeName(path);
    std::strncpy(entry.szFileName, name.constData(), sizeof entry.szFileName - 1);
    return entry;
}

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

QByteArray Show(const RECT &rc)
{
    return QByteArray("(") + QByteArray::number(rc.left) + ", " + QByteArray::number(rc.top) +
           ", " + QByteArray::number(rc.right) + ", " + QByteArray::number(rc.bottom) + ")";
}

#define COMPARE_RECT(actual, expected) \
    QVERIFY2(SameRect(actual, expected), Show(actual) + " != " + Show(expected))

constexpr int kPicWidth = 300;
constexpr int kPicHeight = 200;
const RECT kSelection{20, 30, 120, 90};

}  // namespace

class PicPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsPictureAtOneToOneBesideRulers();
    void drawsDottedOutlineAtTheSelection();
    void scrollingMovesPictureAndRulerTicks();
    void draggingTopEdgeMovesItAndSignals();
    void draggingRightEdgePastTheViewScrolls();
    void draggingLeftEdgeOutOfTheWindowStopsAtZero();
    void cursorFollowsTheZoneUnderThePointer();
    void hiddenOutlineIgnoresThePointer();
    void lostCaptureEndsTheDrag();
    void tinyAndBrokenPicturesAreHarmless();
    void holdsTheLibraryForItsLife();

private:
    void LoadMainPicture();
    QImage Shot() const;
    QPoint ClientOf(int px, int py) const;
    void Hover(const QPoint &pos, Qt::MouseButtons buttons = Qt::NoButton);

    WindowHarness m_harness;  // the private folder and Show()
    bool m_bLibrary = false;
    QString m_strPicture;
    std::unique_ptr<QWidget> m_pHost;
    PicPanel *m_pPanel = nullptr;
};

void PicPanelTest::initTestCase()
{
    m_bLibrary = LoadImageLibrary();
    QVERIFY2(m_bLibrary, "libRastrel.so.1 did not load");
    m_strPicture = MakePicture(m_harness.Path(QString()), "pattern", kPicWidth, kPicHeight);
    QVERIFY2(!m_strPicture.isEmpty(), "the library could not write the test picture");
}

void PicPanelTest::cleanupTestCase()
{
    if (m_bLibrary)
        FreeImageLibrary();
}

void PicPanelTest::init()
{
    m_pHost = std::make_unique<QWidget>();
    m_pHost->resize(240, 190);
    m_pPanel = new PicPanel();
    const RECT rcHost{0, 0, 240, 190};
    QVERIFY(m_pPanel->Create(m_pHost.get(), &rcHost));
    QCOMPARE(m_pPanel->GetHwnd(), static_cast<QWidget *>(m_pPanel));
    QVERIFY(WindowHarness::Show(m_pHost.get()));
}

void PicPanelTest::cleanup()
{
    m_pHost.reset();  // deletes the panel with its parent
    m_pPanel = nullptr;
}

void PicPanelTest::LoadMainPicture()
{
    PictureEntry entry = EntryFor(m_strPicture);
    m_pPanel->LoadPicture(&entry);
    QCOMPARE(entry.nWidth, kPicWidth);
    // The bars show or hide through the event loop; let the view settle.
    QCoreApplication::processEvents();
    m_pPanel->SetSelection(&kSelection, true);
}

QImage PicPanelTest::Shot() const
{
    return m_pPanel->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPoint PicPanelTest::ClientOf(int px, int py) const
{
    return QPoint(px - m_pPanel->ScrollX() + 32, py - m_pPanel->ScrollY() + 32);
}

void PicPanelTest::Hover(const QPoint &pos, Qt::MouseButtons buttons)
{
    QWidget *pViewport = m_pPanel->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(pViewport->mapToGlobal(pos)),
                     Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(pViewport, &move);
}

void PicPanelTest::showsPictureAtOneToOneBesideRulers()
{
    LoadMainPicture();
    const QSize client = m_pPanel->ClientSize();
    QVERIFY(client.width() - 32 < kPicWidth && client.height() - 32 < kPicHeight);
    const QImage shot = Shot();
    QCOMPARE(shot.size(), client);

    for (int cy = 33; cy < client.height(); cy += 7) {
        for (int cx = 33; cx < client.width(); cx += 5) {
            QCOMPARE(shot.pixel(cx, cy), Pattern(cx - 32, cy - 32));
        }
    }
    // The picture's corner pixel sits just inside the rulers' axes, which
    // cover row and column 32.
    QCOMPARE(shot.pixel(33, 33), Pattern(1, 1));
    QCOMPARE(shot.pixel(32, 100), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(100, 32), qRgb(0, 0, 0));
    // Between the ticks the ruler bands are white: picture column 25, row 25.
    for (int i = 0; i < 28; ++i) {
        QCOMPARE(shot.pixel(i, 57), qRgb(255, 255, 255));
        QCOMPARE(shot.pixel(57, i), qRgb(255, 255, 255));
    }
    // A short tick at 20, a long one at 50.
    QCOMPARE(shot.pixel(52, 31), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(52, 30), qRgb(255, 255, 255));
    QCOMPARE(shot.pixel(82, 29), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(31, 52), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(29, 82), qRgb(0, 0, 0));
}

void PicPanelTest::drawsDottedOutlineAtTheSelection()
{
    LoadMainPicture();
    QVERIFY(!m_pPanel->IsSelectionShown());
    QImage shot = Shot();
    QCOMPARE(shot.pixel(ClientOf(20, 40)), Pattern(20, 40));  // no outline yet

    m_pPanel->ShowSelection(true);
    m_pPanel->Redraw();
    shot = Shot();
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const RECT &s = kSelection;
    // Each side runs from its start corner, 3 dots black, 3 white, and
    // leaves out its end point.
    for (int y = s.top; y < s.bottom; ++y)
        QCOMPARE(shot.pixel(ClientOf(s.left, y)), (y - s.top) % 6 < 3 ? black : white);
    for (int x = s.left; x < s.right; ++x)
        QCOMPARE(shot.pixel(ClientOf(x, s.top)), (x - s.left) % 6 < 3 ? black : white);
    for (int y = s.bottom; y > s.top; --y)
        QCOMPARE(shot.pixel(ClientOf(s.right, y)), (s.bottom - y) % 6 < 3 ? black : white);
    for (int x = s.right; x > s.left; --x)
        QCOMPARE(shot.pixel(ClientOf(x, s.bottom)), (s.right - x) % 6 < 3 ? black : white);
    // Just inside and just outside, the picture shows unchanged.
    QCOMPARE(shot.pixel(ClientOf(s.left + 1, 50)), Pattern(s.left + 1, 50));
    QCOMPARE(shot.pixel(ClientOf(s.left - 1, 50)), Pattern(s.left - 1, 50));
    QCOMPARE(shot.pixel(ClientOf(s.right - 1, 50)), Pattern(s.right - 1, 50));
    QCOMPARE(shot.pixel(ClientOf(s.right + 1, 50)), Pattern(s.right + 1, 50));
    QCOMPARE(shot.pixel(ClientOf(60, s.bottom + 1)), Pattern(60, s.bottom + 1));
}

void PicPanelTest::scrollingMovesPictureAndRulerTicks()
{
    LoadMainPicture();
    QScrollBar *pBar = m_pPanel->horizontalScrollBar();
    const int nMaximum = kPicWidth - m_pPanel->ClientSize().width() + 32;
    QCOMPARE(pBar->maximum(), nMaximum);
    QCOMPARE(pBar->singleStep(), 5);
    QCOMPARE(pBar->pageStep(), 200);

    pBar->setValue(13);
    QCOMPARE(m_pPanel->ScrollX(), 13);
    QImage shot = Shot();
    QCOMPARE(shot.pixel(33, 40), Pattern(14, 8));
    QCOMPARE(shot.pixel(39, 31), qRgb(0, 0, 0));        // column 20 at client x 39
    QCOMPARE(shot.pixel(38, 31), qRgb(255, 255, 255));
    QCOMPARE(shot.pixel(69, 29), qRgb(0, 0, 0));        // column 50 carries a label

    pBar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // stops at the maximum
    QCOMPARE(m_pPanel->ScrollX(), nMaximum);
    shot = Shot();
    const int cw = m_pPanel->ClientSize().width();
    QCOMPARE(shot.pixel(cw - 1, 40), Pattern(kPicWidth - 1, 8));
    pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(m_pPanel->ScrollX(), nMaximum - 5);
}

void PicPanelTest::draggingTopEdgeMovesItAndSignals()
{
    LoadMainPicture();
    m_pPanel->ShowSelection(true);
    RECT rcSignalled{-1, -1, -1, -1};
    connect(m_pPanel, &PicPanel::selectionDragged, this,
            [&](const RECT &rc) { rcSignalled = rc; });
    QWidget *pViewport = m_pPanel->viewport();

    // One pixel above the middle of the top edge, up by 10.
    const QPoint start = ClientOf(70, kSelection.top - 1);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, start);
    QVERIFY(m_pPanel->IsDragging());
    QCOMPARE(pViewport->cursor().shape(), Qt::SizeVerCursor);
    QTest::mouseMove(pViewport, start + QPoint(3, -10));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(3, -10));
    const RECT rcMoved{20, 20, 120, 90};
    COMPARE_RECT(m_pPanel->Selection(), rcMoved);
    COMPARE_RECT(rcSignalled, rcMoved);
    QVERIFY(!m_pPanel->IsDragging());
    // The outline is painted where the selection now is.
    QCOMPARE(Shot().pixel(ClientOf(20, 20)), qRgb(0, 0, 0));

    // Down past the bottom edge: stops 2 pixels above it.
    const QPoint top = ClientOf(70, 20);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, top);
    QTest::mouseMove(pViewport, top + QPoint(0, 150));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, top + QPoint(0, 150));
    COMPARE_RECT(m_pPanel->Selection(), (RECT{20, 88, 120, 90}));

    // After the button is up, crossing the outline moves nothing.
    const RECT rcBefore = m_pPanel->Selection();
    Hover(ClientOf(20, 89));
    Hover(ClientOf(60, 89));
    COMPARE_RECT(m_pPanel->Selection(), rcBefore);
}

void PicPanelTest::draggingRightEdgePastTheViewScrolls()
{
    LoadMainPicture();
    m_pPanel->ShowSelection(true);
    const int nViewRight = m_pPanel->ClientSize().width() - 32;  // at scroll 0
    QWidget *pViewport = m_pPanel->viewport();
    const QPoint start = ClientOf(kSelection.right, 60);
    const int nOver = 12;
    const QPoint end = start + QPoint(nViewRight - kSelection.right + nOver, 0);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(pViewport, end);
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, end);
    QCOMPARE(m_pPanel->Selection().right, nViewRight + nOver);
    QCOMPARE(m_pPanel->ScrollX(), nOver);
    QCOMPARE(m_pPanel->horizontalScrollBar()->value(), nOver);
    // The view ends where the dragged edge now stands: its last column is
    // the top line's last dot, not the picture.
    const int nLast = nViewRight + nOver - 1;
    QCOMPARE(Shot().pixel(ClientOf(nLast, kSelection.top)),
             (nLast - kSelection.left) % 6 < 3 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QCOMPARE(ClientOf(nLast, 0).x(), m_pPanel->ClientSize().width() - 1);
}

void PicPanelTest::draggingLeftEdgeOutOfTheWindowStopsAtZero()
{
    LoadMainPicture();
    m_pPanel->ShowSelection(true);
    QWidget *pViewport = m_pPanel->viewport();
    const QPoint start = ClientOf(kSelection.left, 60);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(pViewport, QPoint(-200, start.y()));  // left of the window
    QCOMPARE(m_pPanel->Selection().left, 0);
    // The edge follows the pointer's way back, not its position.
    QTest::mouseMove(pViewport, QPoint(-195, start.y()));
    QCOMPARE(m_pPanel->Selection().left, 5);
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, QPoint(-195, start.y()));
    COMPARE_RECT(m_pPanel->Selection(), (RECT{5, 30, 120, 90}));
}

void PicPanelTest::cursorFollowsTheZoneUnderThePointer()
{
    LoadMainPicture();
    m_pPanel->ShowSelection(true);
    const struct {
        int px, py;
        Qt::CursorShape shape;
    } cases[] = {
        {20, 30, Qt::SizeFDiagCursor},     // top-left corner
        {120, 90, Qt::SizeFDiagCursor},    // bottom-right corner
        {120, 30, Qt::SizeBDiagCursor},    // top-right corner
        {20, 90, Qt::SizeBDiagCursor},     // bottom-left corner
        {70, 30, Qt::SizeVerCursor},       // top edge
        {70, 88, Qt::SizeVerCursor},       // bottom edge, inner band
        {19, 60, Qt::SizeHorCursor},       // left edge, outer band
        {120, 60, Qt::SizeHorCursor},      // right edge
        {70, 60, Qt::ArrowCursor},         // inside
        {200, 150, Qt::ArrowCursor},       // outside
    };
    for (const auto &c : cases) {
        Hover(ClientOf(c.px, c.py));
        QVERIFY2(m_pPanel->viewport()->cursor().shape() == c.shape,
                 QByteArray::number(c.px) + ", " + QByteArray::number(c.py));
    }
    // A press inside starts nothing.
    QWidget *pViewport = m_pPanel->viewport();
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, ClientOf(70, 60));
    QTest::mouseMove(pViewport, ClientOf(90, 80));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, ClientOf(90, 80));
    COMPARE_RECT(m_pPanel->Selection(), kSelection);
}

void PicPanelTest::hiddenOutlineIgnoresThePointer()
{
    LoadMainPicture();
    QVERIFY(!m_pPanel->IsSelectionShown());
    QWidget *pViewport = m_pPanel->viewport();
    Hover(ClientOf(20, 30));
    QCOMPARE(pViewport->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, ClientOf(20, 30));
    QTest::mouseMove(pViewport, ClientOf(10, 10));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, ClientOf(10, 10));
    COMPARE_RECT(m_pPanel->Selection(), kSelection);
}

void PicPanelTest::lostCaptureEndsTheDrag()
{
    LoadMainPicture();
    m_pPanel->ShowSelection(true);
    QWidget *pViewport = m_pPanel->viewport();
    const QPoint start = ClientOf(70, kSelection.top);

    // The window loses the mouse (another window takes it, the user
    // switches away): no button-up will come.
    const QEvent::Type losses[] = {QEvent::WindowDeactivate, QEvent::UngrabMouse,
                                   QEvent::WindowBlocked};
    for (QEvent::Type type : losses) {
        QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, start);
        QVERIFY(m_pPanel->IsDragging());
        QEvent loss(type);
        QCoreApplication::sendEvent(type == QEvent::UngrabMouse ? pViewport
                                                                : static_cast<QWidget *>(m_pPanel),
                                    &loss);
        QVERIFY2(!m_pPanel->IsDragging(), QByteArray::number(int(type)));
        QTest::mouseMove(pViewport, start + QPoint(0, -10));
        COMPARE_RECT(m_pPanel->Selection(), kSelection);
        QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, -10));
    }

    // The button came up outside the application: the next move has no
    // button held and must hover, not drag.
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, start);
    Hover(start + QPoint(0, -10), Qt::NoButton);
    QVERIFY(!m_pPanel->IsDragging());
    COMPARE_RECT(m_pPanel->Selection(), kSelection);
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, start);
}

void PicPanelTest::tinyAndBrokenPicturesAreHarmless()
{
    // Before any picture: nothing is stored, painting shows only the rulers.
    const RECT rcAsked{1, 1, 50, 50};
    m_pPanel->SetSelection(&rcAsked, true);
    COMPARE_RECT(m_pPanel->Selection(), (RECT{0, 0, 0, 0}));
    m_pPanel->LoadPicture(nullptr);
    QVERIFY(!m_pPanel->HasPicture());
    QCOMPARE(Shot().pixel(60, 60), qRgb(255, 255, 255));

    for (int nSize : {1, 2}) {
        const QString path = MakePicture(m_harness.Path(QString()), "tiny" + QString::number(nSize), nSize, nSize);
        QVERIFY(!path.isEmpty());
        PictureEntry entry = EntryFor(path);
        m_pPanel->LoadPicture(&entry);
        QCOMPARE(m_pPanel->PictureRect().right, nSize);
        m_pPanel->ShowSelection(true);
        m_pPanel->SetSelection(&rcAsked, true);  // too small to hold a selection
        COMPARE_RECT(m_pPanel->Selection(), (RECT{0, 0, 0, 0}));
        const QImage shot = Shot();
        if (nSize == 2)  // row and column 0 lie under the rulers' axes
            QCOMPARE(shot.pixel(33, 33), Pattern(1, 1));
        QCOMPARE(shot.pixel(40, 40), qRgb(255, 255, 255));  // past the picture
        QTest::mousePress(m_pPanel->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(32, 32));
        QTest::mouseMove(m_pPanel->viewport(), QPoint(-40, -40));
        QTest::mouseRelease(m_pPanel->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(-40, -40));
        QCOMPARE(m_pPanel->ScrollX(), 0);
    }

    // A selection far past the picture is clamped into it.
    LoadMainPicture();
    const RECT rcWild{-100000, 150, 2000000000, -5};
    m_pPanel->SetSelection(&rcWild, true);
    COMPARE_RECT(m_pPanel->Selection(), (RECT{0, 150, kPicWidth, 153}));

    // A file that is not a picture: the panel must not go on showing the
    // previous picture as if it were this one.
    const QString broken = m_harness.Path(QString()) + "/broken.bmp";
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BM this is not a bitmap");
    file.close();
    PictureEntry entry = EntryFor(broken);
    m_pPanel->LoadPicture(&entry);
    QVERIFY(m_pPanel->HasPicture());
    COMPARE_RECT(m_pPanel->PictureRect(), (RECT{0, 0, 0, 0}));
    QCOMPARE(m_pPanel->ScrollX(), 0);
    m_pPanel->Redraw();
    QCOMPARE(Shot().pixel(60, 60), qRgb(255, 255, 255));
}

void PicPanelTest::holdsTheLibraryForItsLife()
{
    const uint32_t nHolds = ImageLibraryUserCount();
    auto pPanel = std::make_unique<PicPanel>();
    QCOMPARE(ImageLibraryUserCount(), nHolds + 1);
    PictureEntry entry = EntryFor(m_strPicture);
    pPanel->LoadPicture(&entry);
    pPanel.reset();
    QCOMPARE(ImageLibraryUserCount(), nHolds);
    // The library stays usable for its other users.
    QVERIFY(IsImageLibraryLoaded());
    QVERIFY(!MakePicture(m_harness.Path(QString()), "after", 4, 4).isEmpty());
}

QTEST_MAIN(PicPanelTest)
#include "PicPanelTest.moc"
