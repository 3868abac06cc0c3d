// Adding to the batch page's list: measuring on the worker threads, files
// and folders dropped on the list, the Delete key and the context menu, the
// dialogs' filters and folders, and leaving out an earlier run's outputs.
#include "AppSettings.h"
#include "Fixtures.h"
#include "PicFileMgr.h"
#include "WindowHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

namespace {

// Joins the first four columns of each row with '|', the form in which
// workersListWhatOneThreadLists() builds its expected rows, for example "<path>|600|400|<size>
// KB".
QStringList RowTexts(const WindowHarness &harness)
{
    QStringList rows;
    for (int i = 0; i < harness.RowCount(); ++i) {
        const ListRow row = harness.Row(i);
        rows << QStringList({row.text(0), row.text(1), row.text(2), row.text(3)}).join('|');
    }
    return rows;
}

// Drops the paths on the list as a file manager does; true when the list
// accepted the drag.
bool Drop(TfmMain *w, const QStringList &paths)
{
    // Both events below hold just a pointer to this object, so it has to outlive them.
    QMimeData data;
    QList<QUrl> urls;
    // A path that starts with "http" goes in as a web address, which lets a test offer something
    // that is no local file.
    for (const QString &path : paths)
        urls << (path.startsWith("http") ? QUrl(path) : QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QWidget *target = w->lvPic->viewport();
    const QPoint at = target->rect().center();
    // The events are sent straight to the viewport, without a real drag. As in a real one, no drop
    // follows when the enter event is refused.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // The files are listed once the drop has been answered.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

} // namespace

// Each test opens its own WindowHarness, so no list, folder or settings file carries over from one
// to the next.
class TestBatchListing : public QObject
{
    Q_OBJECT

private slots:
    void workersListWhatOneThreadLists();
    void dropsAddAsTheButtonsDo();
    void deleteKeyAndMenuWorkOnTheHighlightedRow();
    void dialogsOfferEveryFormatAndOpenInTheLastFolder();
    void earlierOutputsAreLeftOutOnlyWhenAsked_data();
    void earlierOutputsAreLeftOutOnlyWhenAsked();
};

// Lists one folder twice, first with a PicFileMgr filled directly and then through the window with
// four worker threads, and expects the same rows in the same order.
void TestBatchListing::workersListWhatOneThreadLists()
{
    WindowHarness harness;
    QVERIFY(QDir().mkpath(harness.Path("pics")));
    // The sizes run from 600 x 400 for p00 to 1543 x 1067 for p23, no two alike, so a measurement
    // that lands in the wrong row shows up. The two-digit names keep p02 ahead of p10 when sorted.
    for (int i = 0; i < 24; ++i)
        harness.Picture(QStringLiteral("pics/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 600 + 41 * i,
                        400 + 29 * i, QColor::fromHsv(i * 15, 160, 200));
    QVERIFY(Fixtures::MakeJunk(harness.Path("pics/damaged.jpg"), 3000));
    QVERIFY(Fixtures::MakeJunk(harness.Path("pics/empty.JPG"), 0));
    QVERIFY(QDir().mkpath(harness.Path("pics/folder.jpg")));

    // The rows of today's listing: one picture after another.
    PicFileMgr serial;
    serial.AddDirectory(QFile::encodeName(harness.Path("pics")).constData());
    QStringList expected;
    for (PictureEntry *e = serial.GetAt(0); e; e = serial.GetNext())
        expected << QStringLiteral("%1|%2|%3|%4 KB")
                        .arg(QFile::decodeName(e->szFileName))
                        .arg(e->nWidth)
                        .arg(e->nHeight)
                        .arg(e->nFileSize / 1024);
    // 24 pictures, damaged.jpg and empty.JPG. The directory folder.jpg gives no row in spite of
    // its name.
    QCOMPARE(expected.size(), 26);
    // The file has 3000 bytes, which would read 2 KB; a picture that cannot be measured has its
    // size listed as 0 too.
    QVERIFY(expected.contains(harness.Path("pics/damaged.jpg") + "|0|0|0 KB"));

    TfmMain *w = harness.Open();
    w->SetWorkerThreads(4);
    QList<int> seen;
    QList<bool> shown;
    // Visibility is noted at the moment of each change, because the bar is hidden again by the
    // time the click returns.
    connect(w->pbConvert, &QProgressBar::valueChanged, w, [&](int value) {
        seen << value;
        shown << w->pbConvert->isVisible();
    });
    int ticksWhileListing = 0;
    QTimer timer;
    // A timer of 0 ms fires whenever events are processed. Each firing adds 1 while the bar is
    // visible, so a count above 0 shows that the window kept handling events during the listing.
    connect(&timer, &QTimer::timeout, w, [&] { ticksWhileListing += w->pbConvert->isVisible(); });
    timer.start(0);
    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    timer.stop();

    // The threads may finish in any order, yet the rows have to stand in the order of the serial
    // listing.
    QCOMPARE(RowTexts(harness), expected);
    QCOMPARE(harness.Current(), 0);
    QVERIFY(ticksWhileListing > 0);
    // measured x 100 / new, moving forward to 100, on show; hidden after.
    QCOMPARE(seen.size(), 27);  // 26 steps and the reset to 0
    QCOMPARE(seen[25], 100);
    // Whole-number division: the first step gives 100 / 26 = 3, the 13th 50 and the 26th 100.
    // Neighbouring steps always differ, which matters because valueChanged is not emitted for an
    // unchanged value.
    for (int i = 0; i < 26; ++i) {
        QCOMPARE(seen[i], (i + 1) * 100 / 26);
        QVERIFY(shown[i]);
    }
    QVERIFY(!w->pbConvert->isVisible());
    // Back at 0, so each wait that was begun has also been ended.
    QCOMPARE(harness.ui.waitDepth, 0);

    // Adding the folder again measures nothing and changes nothing.
    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(RowTexts(harness), expected);
}

// One drop mixes a loose file, a folder, a missing file, a text file and a picture the folder has
// already given.
void TestBatchListing::dropsAddAsTheButtonsDo()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(QDir().mkpath(harness.Path("pics/sub")));
    const QString loose = harness.Picture("loose.png.jpg", 30, 20, Qt::red);
    const QString a = harness.Picture("pics/a.jpg", 40, 30, Qt::yellow);
    const QString b = harness.Picture("pics/b.JPG", 41, 31, Qt::cyan);
    // Lies in a subfolder and is missing from the expected rows: a dropped folder is not searched
    // below its first level.
    harness.Picture("pics/sub/c.jpg", 40, 30, Qt::gray);
    const QString notes = harness.Path("pics/notes.txt");
    QVERIFY(Fixtures::MakeJunk(notes, 10));

    // Refused at the enter event, so no drop is sent and the list stays empty for the next step.
    QVERIFY(!Drop(w, {"https://www.example.org/x.jpg"}));
    // The missing path is passed over without a message, and a, named again after its folder,
    // keeps its one row.
    QVERIFY(Drop(w, {loose, harness.Path("pics"), harness.Path("missing.jpg"), notes, a}));
    // A dropped file is listed whatever its name, as a picked one is; a
    // folder gives its .jpg files; what is listed already is not repeated.
    QCOMPARE(harness.RowPaths(), QStringList({loose, a, b, notes}));
    // Width 41 belongs to b, so the row was measured and not just named; notes.txt cannot be
    // measured and shows 0.
    QCOMPARE(harness.Row(2).text(1), QStringLiteral("41"));
    QCOMPARE(harness.Row(3).text(1), QStringLiteral("0"));
    QCOMPARE(harness.Current(), 0);
    QVERIFY(harness.ui.messages.isEmpty());
}

void TestBatchListing::deleteKeyAndMenuWorkOnTheHighlightedRow()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << harness.Picture(QStringLiteral("p%1.jpg").arg(i), 20, 20, QColor::fromHsv(i * 80, 200, 200));
    harness.AddPictures(paths);
    // Row 3 is ticked and row 1 gets the highlight, so removing by tick and removing by highlight
    // would leave different rows.
    harness.Tick(3);

    // Delete takes the highlighted row, not the ticked ones.
    harness.Highlight(1);
    QTest::keyClick(w->lvPic, Qt::Key_Delete);
    QCOMPARE(harness.RowPaths(), QStringList({paths[0], paths[2], paths[3]}));
    // The picture manager has to shrink together with the rows on show.
    QCOMPARE(int(w->PicManager()->GetCount()), 3);

    QMenu *menu = w->ListMenu();
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    QCOMPARE(texts, QStringList({"Remove", "Select All", "Clear Selections"}));

    // After the deletion row 2 holds paths[3].
    const QPoint onRow = harness.Row(2).rect().center();
    // The simulated right click is followed by the menu request, emitted by hand for the same
    // point.
    QTest::mouseClick(w->lvPic->viewport(), Qt::RightButton, Qt::NoModifier, onRow);
    emit w->lvPic->customContextMenuRequested(onRow);
    QTRY_VERIFY(menu->isVisible());
    // trigger() runs an action without closing the menu, so the test hides it itself.
    menu->actions()[1]->trigger();
    menu->hide();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(harness.Row(i).checkState(0), Qt::Checked);
    menu->actions()[2]->trigger();
    QCOMPARE(harness.Row(2).checkState(0), Qt::Unchecked);
    // The highlight is on paths[3] again, so Remove leaves paths[0] and paths[2].
    harness.Highlight(2);
    menu->actions()[0]->trigger();
    QCOMPARE(harness.RowPaths(), QStringList({paths[0], paths[2]}));

    // With no row highlighted, neither Delete nor Remove removes anything.
    w->lvPic->clearSelection();
    QTest::keyClick(w->lvPic, Qt::Key_Delete);
    emit w->lvPic->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(menu->isVisible());
    // The request for a menu does not highlight a row by itself, so Remove stays disabled.
    QVERIFY(!menu->actions()[0]->isEnabled());
    menu->hide();
    QCOMPARE(harness.RowPaths(), QStringList({paths[0], paths[2]}));
}

void TestBatchListing::dialogsOfferEveryFormatAndOpenInTheLastFolder()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(QDir().mkpath(harness.Path("first")));
    QVERIFY(QDir().mkpath(harness.Path("second")));
    const QString a = harness.Picture("first/a.jpg", 20, 20, Qt::red);

    harness.AddPictures({a});
    // Qt separates the filters of a file dialog with ";;".
    const QStringList filters = harness.ui.fileFilters.last().split(";;");
    QCOMPARE(filters.first(), QStringLiteral("Picture Files (*.jpg)"));
    QCOMPARE(filters.last(), QStringLiteral("All files (*)"));
    for (const char *pattern : {"*.jpeg", "*.png", "*.gif", "*.bmp", "*.tga", "*.tif", "*.tiff", "*.webp", "*.avif",
                                "*.jxl", "*.heic", "*.heif"})
        QVERIFY2(filters.join(' ').contains(pattern), pattern);
    QCOMPARE(harness.ui.fileStarts.last(), QString());  // nothing used yet

    harness.ui.folderAnswers.enqueue(harness.Path("second"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    // The folder dialog opens where the last picture was picked: both dialogs share one remembered
    // folder.
    QCOMPARE(harness.ui.folderStarts.last(), harness.Path("first"));
    // The empty answer picks nothing; the call is made for the start folder that the dialog was
    // given.
    harness.AddPictures({});
    QCOMPARE(harness.ui.fileStarts.last(), harness.Path("second"));

    // Kept from run to run in the settings file.
    harness.Close();
    // Read from disk after the window is gone, so the check is on what was saved and not on what
    // is in memory.
    AppSettingsRecord saved;
    Fixtures::ReadSettingsFile(harness.SettingsPath(), &saved);
    QCOMPARE(QFile::decodeName(saved.LastFolder), harness.Path("second"));
    // Close() deleted the old window, so w has to be set again before it is used.
    w = harness.Open();
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(harness.ui.folderStarts.last(), harness.Path("second"));

    // A folder that is gone leaves the dialog its own choice.
    QVERIFY(QDir(harness.Path("second")).removeRecursively());
    harness.AddPictures({});
    QCOMPARE(harness.ui.fileStarts.last(), QString());
}

void TestBatchListing::earlierOutputsAreLeftOutOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("append");
    QTest::addColumn<bool>("byDrop");
    QTest::addColumn<QStringList>("listed");
    // In sorted order: '-' comes before '.', so p_small-2.jpg stands ahead of p_small.jpg.
    const QStringList all = {"p.jpg", "p_small-2.jpg", "p_small.jpg", "p_web.jpg", "q_small.JPG", "r_small-1.jpg"};
    QTest::newRow("off, the default") << false << "_small" << false << all;
    // p_small.jpg and p_small-2.jpg stand beside p.jpg and are left out. q_small.JPG and
    // r_small-1.jpg stay; the folder holds no q.jpg or r.jpg. p_web.jpg does not carry the text
    // "_small".
    QTest::newRow("on") << true << "_small" << false
                        << QStringList({"p.jpg", "p_web.jpg", "q_small.JPG", "r_small-1.jpg"});
    QTest::newRow("on, another text") << true << "_web" << false
                                      << QStringList({"p.jpg", "p_small-2.jpg", "p_small.jpg", "q_small.JPG",
                                                      "r_small-1.jpg"});
    QTest::newRow("on, a dropped folder") << true << "_small" << true
                                          << QStringList({"p.jpg", "p_web.jpg", "q_small.JPG", "r_small-1.jpg"});
}

void TestBatchListing::earlierOutputsAreLeftOutOnlyWhenAsked()
{
    QFETCH(bool, skip);
    QFETCH(QString, append);
    QFETCH(bool, byDrop);
    QFETCH(QStringList, listed);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(QDir().mkpath(harness.Path("pics")));
    // Made in another order than the rows are expected in, so the listing cannot pass by following
    // the order of creation.
    for (const char *name : {"p.jpg", "p_small.jpg", "p_small-2.jpg", "p_web.jpg", "q_small.JPG", "r_small-1.jpg"})
        harness.Picture(QStringLiteral("pics/") + name, 20, 20, Qt::red);
    QVERIFY(!w->chkSkipOutputs->isChecked());
    // The option and the text are set before the folder is added, because the choice is made while
    // listing.
    w->chkSkipOutputs->setChecked(skip);
    w->edtText->setText(append);
    if (byDrop) {
        QVERIFY(Drop(w, {harness.Path("pics")}));
    } else {
        harness.ui.folderAnswers.enqueue(harness.Path("pics"));
        QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    }
    QStringList expected;
    for (const QString &name : listed)
        expected << harness.Path("pics/" + name);
    QCOMPARE(harness.RowPaths(), expected);
    // Picked one by one, an earlier output is listed as always.
    harness.AddPictures({harness.Path("pics/p_small.jpg")});
    // In the "off" case the file is listed already and the check holds as well.
    QVERIFY(harness.RowPaths().contains(harness.Path("pics/p_small.jpg")));
}

QTEST_MAIN(TestBatchListing)
#include "test_BatchListing.moc"
