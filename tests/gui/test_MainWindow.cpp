// The main window's start, its frame and its end: first start defaults,
// settings written on every way out, the library that will not load, the
// About box and the help page.
#include "AppSettings.h"
#include "Assert.h"
#include "Fixtures.h"
#include "ImageLibrary.h"
#include "SpinEdit.h"
#include "ClickableImage.h"
#include "ProgramHelp.h"
#include "WindowHarness.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

// Runs the main window through whole lives, from start through use to close, with a WindowHarness
// built afresh in each test. What the window says or opens is read back from the harness's `ui`,
// and what it stores is read from the settings file. The library path, the settings path and the
// assertion handler are set through free functions and not through the window. So the order around
// Open() and Close() matters, and the tests put the library path and the handler back themselves.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void firstStartShowsDefaults();
    void everyWayOutWritesTheSettings_data();
    void everyWayOutWritesTheSettings();
    void unwritableSettingsAreReported();
    void missingLibraryEndsBeforeTheWindowShows();
    void assertionsAreShownInAMessage();
    void onlyTheShownPageTakesInput();
    void logoShowsTheVersionsInUse();
    void helpOpensTheInstalledPage();
};

void TestMainWindow::firstStartShowsDefaults()
{
    WindowHarness harness;
    // With no settings file before Open(), the values checked below can only be built-in defaults.
    QVERIFY(!QFile::exists(harness.SettingsPath()));
    TfmMain *w = harness.Open();
    QVERIFY(w->IsCreated());
    QCOMPARE(w->windowTitle(), QStringLiteral("Pelorin - Make the Pictures Smaller"));
    QCOMPARE(w->size(), QSize(794, 594));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());

    QCOMPARE(w->edtWidth->text(), QStringLiteral("640"));
    QCOMPARE(w->edtHeight->text(), QStringLiteral("480"));
    QCOMPARE(w->edtText->text(), QStringLiteral("_small"));
    QVERIFY(!w->btnDel->isEnabled());
    QVERIFY(!w->btnSelAll->isEnabled());
    QVERIFY(!w->btnClear->isEnabled());
    QVERIFY(w->btnAddPic->isEnabled());
    QVERIFY(!w->pbConvert->isVisible());
    QCOMPARE(w->pcMain->currentWidget(), w->tMore);

    QCOMPARE(w->edtNewWidth2->text(), QStringLiteral("640"));
    QCOMPARE(w->edtNewHeight2->text(), QStringLiteral("480"));
    QVERIFY(w->rbtnFull->isChecked());
    // The two arrays run in parallel: region[2], the width box, must show initial[2], "300". The
    // boxes are filled but disabled while rbtnFull is checked.
    const SpinEdit *region[] = {w->edtConvLeft, w->edtConvTop, w->edtConvWidth, w->edtConvHeight};
    const char *initial[] = {"0", "0", "300", "200"};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!region[i]->isEnabled());
        QCOMPARE(region[i]->text(), QString::fromLatin1(initial[i]));
    }
    QVERIFY(w->CanPreview());
    QVERIFY(harness.ui.messages.isEmpty());
}

void TestMainWindow::everyWayOutWritesTheSettings_data()
{
    // Qt Test runs the test function once for each row, so each way out gets a harness and a
    // settings file of its own.
    QTest::addColumn<bool>("byExitButton");
    QTest::newRow("Exit") << true;
    QTest::newRow("close button") << false;
}

void TestMainWindow::everyWayOutWritesTheSettings()
{
    QFETCH(bool, byExitButton);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    w->edtText->setText(QStringLiteral("_web"));
    // setText() sends no focus event, so leaving the box is played by hand.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(w->edtText, &leave);
    // A width stored when a batch run starts (the run itself stops: no rows).
    w->edtWidth->setText(QStringLiteral("800"));
    QVERIFY(w->UpdateBatchOptions(true));

    if (byExitButton) {
        QTest::mouseClick(w->btnExit, Qt::LeftButton);
        QVERIFY(!w->isVisible());
    } else {
        w->close();
    }
    AppSettingsRecord written;
    // Read before harness.Close(), so that the way out itself must have written the file, not the
    // harness's own closing.
    Fixtures::ReadSettingsFile(harness.SettingsPath(), &written);
    QCOMPARE(QByteArray(written.AppendText), QByteArray("_web"));
    // 800 differs from the first start's 640, so a default written back would not pass.
    QCOMPARE(written.Width, 800);
    harness.Close();

    // The next start shows them again.
    TfmMain *again = harness.Open();
    QCOMPARE(again->edtText->text(), QStringLiteral("_web"));
    QCOMPARE(again->edtWidth->text(), QStringLiteral("800"));
    QVERIFY(harness.ui.messages.isEmpty());
}

void TestMainWindow::unwritableSettingsAreReported()
{
    WindowHarness harness;
    harness.Open();
    // A settings file in a folder that does not exist cannot be written.
    const QString unwritable = harness.Path(QStringLiteral("gone/pelorin.ini"));
    // Changed only after Open(): the start is undisturbed, and just the write at closing meets the
    // bad path.
    SetSettingsFilePath(QFile::encodeName(unwritable).constData());
    harness.Close();
    QVERIFY(!QFile::exists(unwritable));
    QCOMPARE(harness.ui.messages.size(), 1);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("Error"));
    QCOMPARE(harness.ui.last().icon, UiSeam::Icon::Error);
    QVERIFY2(harness.ui.last().text.contains(unwritable), qPrintable(harness.ui.last().text));
}

void TestMainWindow::missingLibraryEndsBeforeTheWindowShows()
{
    WindowHarness harness;
    // Zero users at the outset gives the same check after Close() its meaning: the failed start
    // has left none behind.
    QCOMPARE(ImageLibraryUserCount(), 0u);
    SetImageLibraryPath(QFile::encodeName(harness.Path(QStringLiteral("no-such/libRastrel.so.1"))).constData());
    TfmMain *w = harness.Open();
    // Reset before the checks, because a failing QVERIFY or QCOMPARE returns from the function at
    // once and would leave the bad path set for later tests.
    SetImageLibraryPath(nullptr);
    QVERIFY(!w->IsCreated());
    QVERIFY(!w->isVisible());
    QCOMPARE(harness.ui.messages.size(), 1);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("Error"));
    // The quote right before "lib" shows that the message gives the file name without its folder.
    QVERIFY(harness.ui.last().text.contains(QStringLiteral("\"libRastrel.so.1\"")));
    harness.Close();
    // Nothing was changed, so nothing was written.
    QVERIFY(!QFile::exists(harness.SettingsPath()));
    QCOMPARE(ImageLibraryUserCount(), 0u);

    // The library is back: the next start works.
    QVERIFY(harness.Open()->IsCreated());
}

void TestMainWindow::assertionsAreShownInAMessage()
{
    WindowHarness harness;
    harness.Open();
    // The window's handler is in place; call it as a failing check would.
    const AssertHandler handler = SetAssertHandler(nullptr);
    // SetAssertHandler() hands back the handler it replaces, so this is the one in place since the
    // window opened; it must be neither null nor the default.
    QVERIFY(handler && handler != &DefaultAssertHandler);
    handler("pEdit!=NULL", "src/main", 399);
    // Put back before the harness goes, so that the window closes with the same handler it ran
    // with.
    SetAssertHandler(handler);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("Error"));
    QCOMPARE(harness.ui.last().icon, UiSeam::Icon::Error);
    QCOMPARE(harness.ui.last().text, QStringLiteral("Assertion failed: pEdit!=NULL, file src/main, line 399"));
}

// Both pages are checked after each switch, since the page left must be disabled as well as the
// new one enabled. In Qt a disabled page disables its child widgets too, so keys and clicks do not
// act on them.
void TestMainWindow::onlyTheShownPageTakesInput()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(w->tMore->isEnabled());
    QVERIFY(!w->tOne->isEnabled());
    w->pcMain->setCurrentWidget(w->tOne);
    QVERIFY(!w->tMore->isEnabled());
    QVERIFY(w->tOne->isEnabled());
    w->pcMain->setCurrentWidget(w->tMore);
    QVERIFY(w->tMore->isEnabled());
    QVERIFY(!w->tOne->isEnabled());
}

void TestMainWindow::logoShowsTheVersionsInUse()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QTest::mouseClick(w->imgLogo, Qt::LeftButton);
    QVERIFY(harness.ui.opened.isEmpty());
    QCOMPARE(harness.ui.messages.size(), 1);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("About Pelorin"));
    QCOMPARE(harness.ui.last().icon, UiSeam::Icon::Information);
    const QString text = harness.ui.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Pelorin ")), qPrintable(text));
    // qVersion() gives the Qt version loaded at run time, which may differ from the one compiled
    // against.
    QVERIFY2(text.contains(QStringLiteral("Qt %1").arg(QLatin1String(qVersion()))), qPrintable(text));
    // The name must be followed by a space and a dotted number: "libpng 1.6" matches, "libpng"
    // alone does not.
    for (const char *library : {"Pelorin", "libjpeg-turbo", "libpng", "giflib", "libtiff"})
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("%1 \\d+\\.\\d+").arg(QLatin1String(library)))),
                 qPrintable(QStringLiteral("%1 has no version in: %2").arg(QLatin1String(library), text)));
}

namespace {

// The desktop cannot start anything to show a file.
class NoViewerUi : public FakeUi
{
public:
    // The base call still records the target in `opened`; its result is dropped, and false tells
    // the caller that nothing was started.
    bool shellOpen(const QString &target) override
    {
        FakeUi::shellOpen(target);
        return false;
    }
};

} // namespace

void TestMainWindow::helpOpensTheInstalledPage()
{
    // An install's layout, and a copy with the page beside the program.
    QCOMPARE(HelpFileCandidates(QStringLiteral("/opt/pelorin/bin")),
             QStringList({"/opt/pelorin/share/doc/pelorin/help.html", "/opt/pelorin/bin/help.html"}));

    // The build tree keeps the page where an install puts it.
    const QString page = HelpFileCandidates(QCoreApplication::applicationDirPath()).first();
    QFile file(page);
    // Opening the page here makes a build without it fail with the path printed, before the button
    // is tried.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
    const QByteArray html = file.readAll();
    QVERIFY(html.contains("<h2>Using Pelorin</h2>"));
    QVERIFY(html.contains("<h2>pelorin-batch: converting on the command line</h2>"));

    WindowHarness harness;
    TfmMain *w = harness.Open();
    QTest::mouseClick(w->btnHelp, Qt::LeftButton);
    QCOMPARE(harness.ui.opened, QStringList({page}));
    QVERIFY(harness.ui.messages.isEmpty());

    // Nothing can show it: the message says where it is.
    NoViewerUi noViewer;
    // noViewer is never handed to the window: constructing it is enough for this second click to
    // reach it instead of harness.ui. Its lists start empty, so the single message counted below
    // comes from this click.
    QTest::mouseClick(w->btnHelp, Qt::LeftButton);
    QCOMPARE(noViewer.opened, QStringList({page}));
    QCOMPARE(noViewer.messages.size(), 1);
    QCOMPARE(noViewer.last().caption, QStringLiteral("Information"));
    QVERIFY2(noViewer.last().text.contains(page), qPrintable(noViewer.last().text));
}

// The Q_OBJECT class is defined in a .cpp file, so moc's output has to be included at the end for
// the test to link.
QTEST_MAIN(TestMainWindow)
#include "test_MainWindow.moc"
