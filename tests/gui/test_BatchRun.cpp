// "&Convert Now!" on the worker threads: the files of a run on one thread,
// Cancel, a window that paints but takes no input, and a close asked
// during the run.
#include "AppSettings.h"
#include "Fixtures.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Every file under folder, by its path below it.
std::map<QString, QByteArray> FilesUnder(const QString &folder)
{
    // The map is sorted by relative path, so two folders compare with one ==, names and bytes
    // together. A file that cannot be opened gets no entry and shows up as a smaller size.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

// Makes folder and sets it as the output folder for the next run. mkpath also creates missing
// parents and succeeds if the folder is already there.
void UseOutputFolder(const QString &folder)
{
    QDir().mkpath(folder);
    // The setting is a fixed char array, so the path is stored in the file system's 8-bit
    // encoding. qstrncpy cuts a path that is too long and still ends it with a zero byte.
    qstrncpy(AppSettings.OutputPath, QFile::encodeName(folder).constData(), sizeof AppSettings.OutputPath);
}

} // namespace

// A click on btnConvert returns only when the run is over, so the tests read the message and the
// files straight after it. Whatever has to happen during a run is done in a handler of the
// progress bar's valueChanged, which is called from inside that click.
class TestBatchRun : public QObject
{
    Q_OBJECT

private slots:
    void filesAreTheBytesOfARunOnOneThread();
    void cancelStopsNewPicturesAndTheCountSaysWhatWasWritten();
    void theWindowPaintsButTakesNoInput_data();
    void theWindowPaintsButTakesNoInput();
    void progressFillStandsOutFromItsTrough();
    void aCloseDuringTheRunStopsItAndClosesAfter();
};

void TestBatchRun::filesAreTheBytesOfARunOnOneThread()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(QDir().mkpath(harness.Path("in/b")));
    // Sizes and colours apart; two sources of one name (numbered outputs),
    // an output of the run's usual name that is itself a source, a file
    // that does not decode, and a source that vanishes before the run.
    QStringList paths;
    // From 120 x 90 for p0 to 416 x 274 for p8, with hues 40 degrees apart, so an output written
    // under another picture's name would differ in its bytes.
    for (int i = 0; i < 9; ++i)
        paths << harness.Picture(QStringLiteral("in/p%1.jpg").arg(i), 120 + 37 * i, 90 + 23 * i,
                                 QColor::fromHsv(i * 40, 180, 200));
    paths << harness.Picture("in/beach.jpg", 300, 200, Qt::red)
          << harness.Picture("in/b/beach.jpg", 200, 300, Qt::green)
          << harness.Picture("in/beach_small.jpg", 90, 60, Qt::blue);
    const QString junk = harness.Path("in/junk.jpg");
    QVERIFY(Fixtures::MakeJunk(junk, 4000));
    const QString gone = harness.Picture("in/gone.jpg", 50, 50, Qt::gray);
    paths << junk << gone;
    harness.AddPictures(paths);
    // Removed only after AddPictures, so the row is in the list and ticked when its file is
    // missing.
    QVERIFY(QFile::remove(gone));
    w->btnSelAllClick();
    // Row 3 is p3.jpg. Unticked, it must have no output in either run.
    harness.Tick(3, false);
    w->edtWidth->setText(QStringLiteral("97"));
    w->edtHeight->setText(QStringLiteral("61"));

    QStringList messages;
    // Both runs use the same window, rows and ticks; only the thread count and the output folder
    // change.
    for (int threads : {1, 6}) {
        const QString out = harness.Path(QStringLiteral("out%1").arg(threads));
        UseOutputFolder(out);
        w->SetWorkerThreads(threads);
        QTest::mouseClick(w->btnConvert, Qt::LeftButton);
        // The folder names differ (out1, out6), so each is replaced by the same word before the
        // messages are compared.
        messages << harness.ui.last().text.replace(out, QStringLiteral("OUT"));
    }
    QCOMPARE(messages[1], messages[0]);
    QVERIFY2(messages[0].startsWith("11 pictures converted successfully.\n\n1 picture got a numbered name"),
             qPrintable(messages[0]));
    const auto serial = FilesUnder(harness.Path("out1"));
    const auto parallel = FilesUnder(harness.Path("out6"));
    // 14 rows less the unticked p3, the junk file and the missing file leave 11 outputs. A
    // numbered name that overwrote another output would make it fewer.
    QCOMPARE(serial.size(), size_t(11));
    QVERIFY(serial == parallel);
    QVERIFY(!serial.count("p3_small.jpg"));
}

void TestBatchRun::cancelStopsNewPicturesAndTheCountSaysWhatWasWritten()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths;
    for (int i = 0; i < 24; ++i)
        paths << harness.Picture(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 1200, 900,
                                 QColor::fromHsv(i * 15, 160, 200));
    harness.AddPictures(paths);
    w->btnSelAllClick();
    UseOutputFolder(harness.Path("out"));
    w->SetWorkerThreads(2);

    QList<int> seen;
    bool cancelShown = false;
    // Value 0 is the reset and 100 the end, so Cancel is clicked only between them. The isEnabled
    // test keeps later values from clicking it again once it is disabled.
    connect(w->pbConvert, &QProgressBar::valueChanged, w, [&](int value) {
        seen << value;
        if (value > 0 && value < 100 && w->btnCancel->isEnabled()) {
            // Read before the click, because the button is hidden again by the time the run has
            // returned.
            cancelShown = w->btnCancel->isVisible();
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
        }
    });
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);

    QVERIFY(cancelShown);
    QVERIFY(!w->btnCancel->isVisible());
    QVERIFY(!w->pbConvert->isVisible());
    const int written = int(QDir(harness.Path("out")).entryList(QDir::Files).size());
    // More than 0, because Cancel waits for a value above 0, and that takes a finished picture;
    // fewer than 24, because pictures not yet begun must stay undone.
    QVERIFY2(written > 0 && written < 24, qPrintable(QString::number(written)));
    // The count of a stopped run says it was stopped, and what is left.
    QCOMPARE(harness.ui.last().text,
             QStringLiteral("Cancelled: %1 pictures converted, %2 not converted.").arg(written).arg(24 - written));
    // converted x 100 / ticked, forward only, then 100 at the end.
    seen.removeAll(0);
    QCOMPARE(seen.last(), 100);
    // Integer division gives 4, 8, 12 and so on for 24 pictures. The steps are at least 4 apart,
    // so each finished picture changes the value and emits its own signal. The last entry, 100, is
    // left out of the loop.
    for (int i = 0; i + 1 < seen.size(); ++i) {
        QCOMPARE(seen[i], (i + 1) * 100 / 24);
        QVERIFY(seen[i] < seen[i + 1]);
    }
    // One value for each picture written and the closing 100: with 3 written, seen holds 4, 8, 12,
    // 100.
    QCOMPARE(seen.size(), written + 1);

    // The next run starts afresh.
    QVERIFY(QDir(harness.Path("out")).removeRecursively());
    // The folder was removed together with its files, so it has to be made again.
    UseOutputFolder(harness.Path("out"));
    w->SetWorkerThreads(4);
    // Otherwise the handler above would cancel this run too.
    disconnect(w->pbConvert, nullptr, w, nullptr);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, QStringLiteral("24 pictures converted successfully."));
}

void TestBatchRun::theWindowPaintsButTakesNoInput_data()
{
    QTest::addColumn<bool>("listing");
    QTest::newRow("a batch run") << false;
    QTest::newRow("a listing") << true;
}

void TestBatchRun::theWindowPaintsButTakesNoInput()
{
    QFETCH(bool, listing);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(QDir().mkpath(harness.Path("more")));
    for (int i = 0; i < 8; ++i)
        harness.Picture(QStringLiteral("more/q%1.jpg").arg(i), 1600, 1200, Qt::darkGreen);
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths << harness.Picture(QStringLiteral("p%1.jpg").arg(i), 1200, 900, Qt::darkGreen);
    harness.AddPictures(paths);
    w->btnSelAllClick();
    w->SetWorkerThreads(listing ? 1 : 2);
    // Counted after the pictures are added, so that only file dialogs opened from here on make a
    // difference.
    const int nFileDialogs = harness.ui.fileFilters.size();

    // A timer of the GUI thread runs while pictures are measured or
    // converted (Cancel is live until the last one is done): events are
    // handled.
    int ticksDuringWork = 0;
    QTimer timer;
    // Adds 1 for a timeout that finds Cancel enabled and visible, otherwise 0. With an interval of
    // 0 the timer fires whenever the event loop has nothing else to do.
    connect(&timer, &QTimer::timeout, w, [&] { ticksDuringWork += w->btnCancel->isEnabled() && w->btnCancel->isVisible(); });
    timer.start(0);
    bool tried = false;
    QStringList enabled;
    connect(w->pbConvert, &QProgressBar::valueChanged, w, [&](int value) {
        if (tried || value == 0 || value == 100)
            return;
        // Set before any input is sent, so that a value arriving while the input is handled does
        // not send it all again.
        tried = true;
        // Every control but Cancel and the title bar's is drawn disabled.
        for (QWidget *widget : w->pClient->findChildren<QWidget *>()) {
            const bool bControl = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
                                  || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTabBar *>(widget)
                                  || qobject_cast<QAbstractSpinBox *>(widget);
            // isVisibleTo leaves out controls that would be hidden even with the window shown,
            // such as those on a tab page not in front.
            if (bControl && widget->isVisibleTo(w) && widget->isEnabled() && widget != w->btnCancel)
                enabled << widget->objectName();
        }
        QVERIFY(w->btnClose->isEnabled());
        // Each of these inputs would leave a trace that is checked after the work: an unticked or
        // missing row, a changed width, another dialog or a second message.
        QTest::mouseClick(w->btnClear, Qt::LeftButton);
        QTest::mouseClick(w->btnDel, Qt::LeftButton);
        QTest::mouseClick(w->btnAddPic, Qt::LeftButton);
        QTest::keyClicks(w->edtWidth, QStringLiteral("9"));
        w->lvPic->setFocus();
        QTest::keyClick(w->lvPic, Qt::Key_Delete);
        QTest::keyClick(w, Qt::Key_C, Qt::AltModifier);  // "&Convert Now!" again
        QTest::keyClick(w, Qt::Key_D, Qt::AltModifier);  // "Add &Directory"
        QTest::keyClick(w, Qt::Key_A, Qt::AltModifier);  // "&Add Pictures"
    });
    if (listing) {
        // One answer for one folder dialog. A second dialog, from Alt+D, would show as a second
        // entry in folderTitles.
        harness.ui.folderAnswers.enqueue(harness.Path("more"));
        QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    } else {
        QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    }
    timer.stop();
    // Nothing held back runs afterwards either.
    QTest::qWait(50);

    // Without this the checks below would also pass if no value between 0 and 100 had come and no
    // input had been tried.
    QVERIFY(tried);
    QVERIFY(ticksDuringWork > 0);
    QVERIFY2(enabled.isEmpty(), qPrintable(enabled.join(QStringLiteral(", "))));
    QCOMPARE(harness.RowPaths().mid(0, 8), paths);
    // A listing adds the 8 pictures of "more" below the first 8; a batch run adds no rows.
    QCOMPARE(harness.RowCount(), listing ? 16 : 8);
    QCOMPARE(harness.Row(7).checkState(0), Qt::Checked);
    QCOMPARE(w->edtWidth->text(), QStringLiteral("640"));
    QCOMPARE(harness.ui.fileFilters.size(), nFileDialogs);
    QVERIFY(harness.ui.folderAnswers.isEmpty() && harness.ui.folderTitles.size() == (listing ? 1 : 0));
    QCOMPARE(harness.ui.messages.size(), listing ? 0 : 1);
    if (!listing)
        QCOMPARE(harness.ui.last().text, QStringLiteral("8 pictures converted successfully."));

    // Afterwards the window takes input again.
    QVERIFY(w->btnClear->isEnabled() && w->lvPic->isEnabled() && w->btnHelp->isEnabled());
    // The same click that had to do nothing during the work now unticks the rows.
    QTest::mouseClick(w->btnClear, Qt::LeftButton);
    QCOMPARE(harness.Row(7).checkState(0), Qt::Unchecked);
}

void TestBatchRun::progressFillStandsOutFromItsTrough()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    w->pbConvert->setValue(50);
    w->pbConvert->show();
    const QImage bar = w->pbConvert->grab().toImage();
    // Clear of the percentage in the middle and of the frame.
    const int y = bar.height() / 2;
    // At 50 the fill covers the left half, so a tenth of the width lies in the fill and nine
    // tenths in the trough: x = 20 and x = 180 on a bar 200 wide.
    const QColor fill = bar.pixelColor(bar.width() / 10, y);
    const QColor trough = bar.pixelColor(bar.width() * 9 / 10, y);
    // Contrast as WCAG measures it, from each colour's relative luminance.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Sorted by luminance, so the ratio is at least 1 whether the fill is lighter or darker than
    // the trough. Equal colours give exactly 1.
    const double lighter = std::max(luminance(fill), luminance(trough));
    const double darker = std::min(luminance(fill), luminance(trough));
    const double ratio = (lighter + 0.05) / (darker + 0.05);
    QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3").arg(fill.name(), trough.name()).arg(ratio)));
}

void TestBatchRun::aCloseDuringTheRunStopsItAndClosesAfter()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths;
    for (int i = 0; i < 16; ++i)
        paths << harness.Picture(QStringLiteral("p%1.jpg").arg(i), 1200, 900, Qt::darkBlue);
    harness.AddPictures(paths);
    w->btnSelAllClick();
    UseOutputFolder(harness.Path("out"));
    w->SetWorkerThreads(1);
    bool closedAtOnce = true;
    // closedAtOnce starts as true so that the first value between 0 and 100 asks for the close.
    // Once close() has returned false, later values do not ask again. If no such value came, it
    // stays true and the check after the run fails.
    connect(w->pbConvert, &QProgressBar::valueChanged, w, [&](int value) {
        if (value > 0 && value < 100 && closedAtOnce)
            closedAtOnce = w->close();
    });
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QVERIFY(!closedAtOnce);
    const int written = int(QDir(harness.Path("out")).entryList(QDir::Files).size());
    QVERIFY(written < 16);
    QCOMPARE(harness.ui.last().text,
             QStringLiteral("Cancelled: %1 pictures converted, %2 not converted.").arg(written).arg(16 - written));
    QVERIFY(!w->isVisible());
    // Closed as the frame's button closes it: the settings were saved.
    AppSettingsRecord saved;
    Fixtures::ReadSettingsFile(harness.SettingsPath(), &saved);
    // decodeName undoes the encodeName of UseOutputFolder, so the path is compared as text.
    QCOMPARE(QFile::decodeName(saved.OutputPath), harness.Path("out"));
}

QTEST_MAIN(TestBatchRun)
#include "test_BatchRun.moc"
