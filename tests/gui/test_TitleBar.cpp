// The windows' own title bar: frameless with the strip as title bar where
// the platform moves such windows, the native frame elsewhere; the close
// button and the system menu of the main window and of the options dialog.
#include "AppSettings.h"
#include "Fixtures.h"
#include "Option.h"
#include "SpinEdit.h"
#include "TitleBar.h"
#include "WindowHarness.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

// The parts of a window's title bar the tests look at.
struct Bar {
    QWidget *window;
    TitleBar *bar;
    QWidget *strip;
    QToolButton *systemMenu;
    QToolButton *close;
};

Bar barOf(TfmMain *w)
{
    return {w, w->WindowTitleBar(), w->pTitleBand, w->btnSysMenu, w->btnClose};
}

Bar barOf(TfmOption *d)
{
    return {d, d->WindowTitleBar(), d->pTitleBand, d->btnSysMenu, d->btnClose};
}

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

// The frame in use agrees everywhere: the title bar, the widget's and the
// shown window's flags, and the buttons on the strip.
void checkFrame(const Bar &b, bool bOwnFrame)
{
    QCOMPARE(b.bar->HasOwnFrame(), bOwnFrame);
    QCOMPARE(b.window->windowFlags().testFlag(Qt::FramelessWindowHint), bOwnFrame);
    if (b.window->windowHandle())
        QCOMPARE(b.window->windowHandle()->flags().testFlag(Qt::FramelessWindowHint), bOwnFrame);
    QCOMPARE(b.systemMenu->isVisible(), bOwnFrame);
    QCOMPARE(b.close->isVisible(), bOwnFrame);
    // The caption stays on the strip either way.
    auto *caption = b.strip->findChild<QLabel *>(QStringLiteral("lblTitleBand"));
    QVERIFY(caption && caption->isVisible());
    QCOMPARE(caption->text(), b.window->windowTitle());
}

} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT

private slots:
    void eachWindowHasItsTitleBar();
    void closeButtonClosesAndSavesTheSettings();
    void systemMenuOffersMoveMinimizeAndClose();
    void dialogClosesAsCancel();
    // Last: a refused move keeps every later window on the native frame.
    void refusedMoveFallsBackToTheNativeFrame();
};

void TestTitleBar::eachWindowHasItsTitleBar()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const bool bOwn = TitleBar::PlatformMovesFrameless();
    checkFrame(barOf(w), bOwn);
    // The form keeps its size and places under either frame.
    QCOMPARE(w->size(), QSize(794, 594));
    QCOMPARE(w->pTitleBand->geometry(), QRect(0, 0, 794, 30));
    QCOMPARE(QRect(w->pTop->mapTo(w, QPoint(0, 0)), w->pTop->size()), QRect(0, 30, 794, 91));
    QVERIFY(!w->windowIcon().isNull());
    QCOMPARE(w->btnSysMenu->focusPolicy(), Qt::NoFocus);

    TfmOption dialog(w);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    checkFrame(barOf(&dialog), bOwn);
    QCOMPARE(dialog.size(), QSize(467, 416));
    QCOMPARE(dialog.pTitleBand->geometry(), QRect(0, 0, 467, 30));
}

void TestTitleBar::closeButtonClosesAndSavesTheSettings()
{
    if (!TitleBar::PlatformMovesFrameless())
        QSKIP("the native frame carries the close button on this platform");
    WindowHarness harness;
    TfmMain *w = harness.Open();
    w->edtWidth->setText(QStringLiteral("800"));
    QVERIFY(w->UpdateBatchOptions(true));
    QTest::mouseClick(w->btnClose, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    AppSettingsRecord written;
    Fixtures::ReadSettingsFile(harness.SettingsPath(), &written);
    QCOMPARE(written.Width, 800);
}

void TestTitleBar::systemMenuOffersMoveMinimizeAndClose()
{
    if (!TitleBar::PlatformMovesFrameless())
        QSKIP("the native frame carries the system menu on this platform");
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QMenu *menu = w->WindowTitleBar()->SystemMenu();
    QTest::mouseClick(w->btnSysMenu, Qt::LeftButton);
    QTRY_VERIFY(menu->isVisible());
    const QString close = QStringLiteral("&Close\t")
                          + QKeySequence(Qt::ALT | Qt::Key_F4).toString(QKeySequence::NativeText);
    QCOMPARE(actionTexts(menu), QStringList({"&Move", "Mi&nimize", "", close}));
    // It opens under its button.
    QCOMPARE(menu->geometry().topLeft(), w->btnSysMenu->mapToGlobal(QPoint(0, w->btnSysMenu->height())));

    w->edtWidth->setText(QStringLiteral("720"));
    QVERIFY(w->UpdateBatchOptions(true));
    QAction *closeAction = menu->actions().last();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(closeAction).center());
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(!w->isVisible());
    AppSettingsRecord written;
    Fixtures::ReadSettingsFile(harness.SettingsPath(), &written);
    QCOMPARE(written.Width, 720);
}

void TestTitleBar::dialogClosesAsCancel()
{
    if (!TitleBar::PlatformMovesFrameless())
        QSKIP("the native frame carries the close button on this platform");
    WindowHarness harness;
    TfmMain *w = harness.Open();
    AppSettings.Quality = 80;
    TfmOption dialog(w);
    dialog.ExchangeOptions(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A dialog's menu has no Minimize: alone it would leave its owner blocked.
    QCOMPARE(actionTexts(dialog.WindowTitleBar()->SystemMenu()).first(), QStringLiteral("&Move"));
    QCOMPARE(actionTexts(dialog.WindowTitleBar()->SystemMenu()).size(), 3);

    dialog.edtQuality->setText(QStringLiteral("55"));
    QTest::mouseClick(dialog.btnClose, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(AppSettings.Quality, 80);
}

void TestTitleBar::refusedMoveFallsBackToTheNativeFrame()
{
    if (!TitleBar::PlatformMovesFrameless())
        QSKIP("this platform has the native frame from the start");
    WindowHarness harness;
    TfmMain *w = harness.Open();
    // A press on the caption starts the move. A window manager that moves
    // windows keeps the own title bar; without one (a bare X server) the
    // platform refuses and the window takes the native frame.
    auto *caption = w->pTitleBand->findChild<QLabel *>(QStringLiteral("lblTitleBand"));
    QTest::mousePress(w->pTitleBand, Qt::LeftButton, Qt::NoModifier, caption->geometry().center());
    QTest::mouseRelease(w->pTitleBand, Qt::LeftButton, Qt::NoModifier, caption->geometry().center());
    const bool bMoved = w->WindowTitleBar()->HasOwnFrame();
    checkFrame(barOf(w), bMoved);
    QVERIFY(w->isVisible());
    QCOMPARE(w->size(), QSize(794, 594));
    if (bMoved) {
        qInfo("the window manager moves the frameless window");
        return;
    }
    // From then on the windows open on the native frame.
    QVERIFY(!TitleBar::PlatformMovesFrameless());
    TfmOption dialog(w);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    checkFrame(barOf(&dialog), false);
}

QTEST_MAIN(TestTitleBar)
#include "test_TitleBar.moc"
