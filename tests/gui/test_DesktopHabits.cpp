// The window as a desktop user meets it: a shared accelerator clicks the
// first button that claims it, and the window opens with its title bar on
// the screen at any scale factor.
#include "FirstMnemonicClick.h"
#include "Fixtures.h"
#include "ScreenPlacement.h"
#include "WindowHarness.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

class TestDesktopHabits : public QObject
{
    Q_OBJECT

private slots:
    void sharedAcceleratorClicksTheFirstClaimant();
    void placement_data();
    void placement();
    void windowOpensOnTheScreen();
};

void TestDesktopHabits::sharedAcceleratorClicksTheFirstClaimant()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    harness.AddPictures({harness.Picture(QStringLiteral("a.jpg"), 40, 30, Qt::red),
                         harness.Picture(QStringLiteral("b.jpg"), 40, 30, Qt::blue)});
    harness.Tick(0);
    QVERIFY(w->btnDel->isEnabled() && w->btnClear->isEnabled());
    // Accelerators reach only the active window.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));

    // "&Remove Selected" comes before "Clea&r Selections": Alt+R removes the
    // ticked row, every time it is pressed, instead of moving the focus.
    QTest::keyClick(w, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(harness.RowPaths().size(), 1);
    harness.Tick(0);
    QTest::keyClick(w, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(harness.RowPaths().size(), 0);

    // With no rows both buttons are disabled and the key clicks nothing.
    QCOMPARE(FirstMnemonicClick::FirstClaimant(w, QKeySequence(Qt::ALT | Qt::Key_R)),
             static_cast<QAbstractButton *>(nullptr));
}

void TestDesktopHabits::placement_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("fits: centred") << QSize(800, 600) << QRect(0, 0, 1280, 1024) << QPoint(240, 212);
    QTest::newRow("fits on an offset area") << QSize(800, 600) << QRect(100, 30, 1000, 800)
                                            << QPoint(200, 130);
    QTest::newRow("too big: top-left") << QSize(820, 650) << QRect(0, 0, 640, 512) << QPoint(0, 0);
    QTest::newRow("too tall only") << QSize(600, 650) << QRect(10, 20, 640, 512) << QPoint(30, 20);
    QTest::newRow("exactly the area") << QSize(640, 512) << QRect(5, 5, 640, 512) << QPoint(5, 5);
}

void TestDesktopHabits::placement()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(PlaceOnScreen(frame, available), expected);
}

// Run once as it is and once with QT_SCALE_FACTOR=2, where the window is
// larger than the screen.
void TestDesktopHabits::windowOpensOnTheScreen()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QRect available = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    QVERIFY2(available.contains(frame.topLeft()), "the title bar's corner is off the screen");
    if (available.width() >= frame.width() && available.height() >= frame.height())
        QVERIFY(available.contains(frame));
    // The whole screen, to see where the window landed.
    const QString name = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("scaled-screen")
                                                                      : QStringLiteral("screen");
    QVERIFY(w->screen()->grabWindow(0).save(Fixtures::ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"),
                                            "PNG"));
}

QTEST_MAIN(TestDesktopHabits)
#include "test_DesktopHabits.moc"
