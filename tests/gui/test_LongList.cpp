// The batch page with long lists: thousands of rows ticked, unticked and
// removed in one update each, the preview drawn at most once and cleared
// with the last row; a listing whose rows come in list order while it
// measures, from the header first, and that Cancel or Escape stops.
#include "Fixtures.h"
#include "PicFileMgr.h"
#include "PictureListModel.h"
#include "WindowHarness.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

// Every model signal that makes a view redo rows, counted.
struct ModelUpdates {
    explicit ModelUpdates(const QAbstractItemModel *model)
        : changed(model, &QAbstractItemModel::dataChanged),
          inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved),
          reset(model, &QAbstractItemModel::modelReset),
          layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    int Count() const
    {
        return int(changed.count() + inserted.count() + removed.count() + reset.count() + layout.count());
    }
    QSignalSpy changed, inserted, removed, reset, layout;
};

// count copies of one small picture in folder, named in list order.
bool MakeCopies(const WindowHarness &harness, const QString &folder, int count)
{
    const QString first = harness.Path(folder + "/p0000.jpg");
    if (!QDir().mkpath(harness.Path(folder)) || !Fixtures::MakePicture(first, 12, 9, Qt::darkCyan))
        return false;
    QFile source(first);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    for (int i = 1; i < count; ++i) {
        QFile copy(harness.Path(folder + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

int TickedRows(const TfmMain *w)
{
    return int(w->Rows()->TickedEntries().size());
}

// A picture whose header reads but whose data stops half way.
bool MakeCutPicture(const QString &path, int width, int height)
{
    if (!Fixtures::MakePicture(path, width, height, Qt::darkRed))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2);
}

} // namespace

class TestLongList : public QObject
{
    Q_OBJECT

private slots:
    void thousandsOfRowsChangeInOneUpdate();
    void rowsComeInListOrderHeaderFirst();
    void cancelStopsTheListing_data();
    void cancelStopsTheListing();
};

void TestLongList::thousandsOfRowsChangeInOneUpdate()
{
    WindowHarness harness;
    QVERIFY(MakeCopies(harness, QStringLiteral("pics"), 2000));
    TfmMain *w = harness.Open();
    w->SetWorkerThreads(2);
    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(harness.RowCount(), 2000);
    QCOMPARE(harness.Current(), 0);

    // Ticking and unticking all: one change each, nothing decoded.
    const int nDraws = w->BoxDraw()->RequestCount();
    for (QPushButton *button : {w->btnSelAll, w->btnClear}) {
        ModelUpdates updates(w->Rows());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(updates.Count(), 1);
        QCOMPARE(TickedRows(w), button == w->btnSelAll ? 2000 : 0);
    }
    QCOMPARE(w->BoxDraw()->RequestCount(), nDraws);

    // Every other row, the highlighted one among them: one update, the
    // preview drawn once, for the row that takes the highlighted one's place.
    harness.Highlight(6);
    for (int i = 0; i < 2000; i += 2)
        harness.Tick(i);
    const QString next = harness.Row(7).text(0);
    {
        ModelUpdates updates(w->Rows());
        const int nBefore = w->BoxDraw()->RequestCount();
        QTest::mouseClick(w->btnDel, Qt::LeftButton);
        QCOMPARE(updates.Count(), 1);
        QCOMPARE(w->BoxDraw()->RequestCount(), nBefore + 1);
    }
    QCOMPARE(harness.RowCount(), 1000);
    QCOMPARE(harness.Current(), 3);
    QCOMPARE(harness.Row(3).text(0), next);
    // Row i still shows entry i of the list.
    PicFileMgr *list = w->PicManager();
    QCOMPARE(int(list->GetCount()), 1000);
    int i = 0;
    for (PictureEntry *pEntry = list->GetAt(0); pEntry; pEntry = list->GetNext(), ++i)
        QCOMPARE(w->Rows()->EntryAt(i), pEntry);

    // The rest: the list empties, and so does the preview.
    QVERIFY(harness.WaitForBoxPicture());
    QVERIFY(!w->PreviewImage().isNull());
    QTest::mouseClick(w->btnSelAll, Qt::LeftButton);
    QTest::mouseClick(w->btnDel, Qt::LeftButton);
    QCOMPARE(harness.RowCount(), 0);
    QCOMPARE(int(list->GetCount()), 0);
    QVERIFY(w->PreviewImage().isNull());
    QVERIFY(w->imgPreview->pixmap().isNull());
    QVERIFY(!w->btnDel->isEnabled() && !w->btnSelAll->isEnabled());
}

void TestLongList::rowsComeInListOrderHeaderFirst()
{
    WindowHarness harness;
    QVERIFY(QDir().mkpath(harness.Path("pics")));
    // Pictures that take a while to decode, the damaged one last.
    for (int i = 0; i < 16; ++i)
        harness.Picture(QStringLiteral("pics/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 1600, 1200,
                        QColor::fromHsv(i * 20, 150, 200));
    QVERIFY(MakeCutPicture(harness.Path("pics/z-cut.jpg"), 1400, 1000));
    TfmMain *w = harness.Open();
    w->SetWorkerThreads(1);

    QList<int> firsts;
    int nMeasuredAtFirstRow = -1;
    connect(w->Rows(), &QAbstractItemModel::rowsInserted, w, [&](const QModelIndex &, int first, int) {
        firsts << first;
        if (nMeasuredAtFirstRow < 0)
            nMeasuredAtFirstRow = w->pbConvert->value();
    });
    QStringList cutRowWidths;
    connect(w->Rows(), &QAbstractItemModel::dataChanged, w, [&](const QModelIndex &from, const QModelIndex &) {
        if (from.row() == 16)
            cutRowWidths << harness.Row(16).text(1);
    });
    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);

    // Appended at the end each time, the first ones while the pictures were
    // being measured.
    QVERIFY(!firsts.isEmpty());
    QCOMPARE(firsts.first(), 0);
    QVERIFY2(nMeasuredAtFirstRow < 100, qPrintable(QString::number(nMeasuredAtFirstRow)));
    for (int n = 1; n < firsts.size(); ++n)
        QVERIFY(firsts[n] > firsts[n - 1]);
    // The damaged picture showed its header's size, then the full measure's 0 x 0.
    QCOMPARE(cutRowWidths, QStringList({QStringLiteral("0")}));
    QCOMPARE(harness.RowCount(), 17);
    QCOMPARE(harness.Row(16).text(2), QStringLiteral("0"));
    QCOMPARE(harness.Row(16).text(3), QStringLiteral("0 KB"));
    QCOMPARE(harness.Row(3).text(1), QStringLiteral("1600"));
}

void TestLongList::cancelStopsTheListing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestLongList::cancelStopsTheListing()
{
    QFETCH(bool, byEscape);
    WindowHarness harness;
    QVERIFY(QDir().mkpath(harness.Path("pics")));
    for (int i = 0; i < 24; ++i)
        harness.Picture(QStringLiteral("pics/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 1600, 1200,
                        QColor::fromHsv(i * 15, 150, 200));
    TfmMain *w = harness.Open();
    w->SetWorkerThreads(1);
    bool bStopped = false;
    bool bCancelShown = false;
    int nHighest = 0;
    connect(w->pbConvert, &QProgressBar::valueChanged, w, [&](int value) {
        nHighest = qMax(nHighest, value);
        if (value == 0 || bStopped)
            return;
        bStopped = true;
        bCancelShown = w->btnCancel->isVisible() && w->btnCancel->isEnabled();
        if (byEscape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    });
    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);

    QVERIFY(bStopped && bCancelShown);
    // Stopped before the last picture: every row on show stays, with its
    // header's sizes, and the list and its rows agree.
    QVERIFY2(nHighest < 100, qPrintable(QString::number(nHighest)));
    QCOMPARE(harness.RowCount(), 24);
    QCOMPARE(int(w->PicManager()->GetCount()), 24);
    QCOMPARE(harness.Row(23).text(1), QStringLiteral("1600"));
    QVERIFY(!w->pbConvert->isVisible() && !w->btnCancel->isVisible());
    QVERIFY(w->btnAddDir->isEnabled());
    QVERIFY(harness.ui.messages.isEmpty());
    QCOMPARE(harness.ui.waitDepth, 0);
}

QTEST_MAIN(TestLongList)
#include "test_LongList.moc"
