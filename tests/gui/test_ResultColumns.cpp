// The list's result columns: after a run, "New Size" and "Saved" tell each
// written file's size and saving, a picture that failed is marked with its
// reason; a new run, a removed row and a picture that changed reset them as
// a user expects.
#include "AppSettings.h"
#include "Fixtures.h"
#include "PictureListModel.h"
#include "WindowHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

constexpr int kNewSize = PictureListModel::ColumnNewSize;
constexpr int kSaved = PictureListModel::ColumnSaved;

bool resultColumnsShown(const TfmMain *w)
{
    return !w->lvPic->isColumnHidden(kNewSize) && !w->lvPic->isColumnHidden(kSaved);
}

QString savedText(const QString &output, const QString &source)
{
    const qint64 nNew = QFileInfo(output).size(), nSource = QFileInfo(source).size();
    return QStringLiteral("%1%").arg((nSource - nNew) * 100 / nSource);
}

} // namespace

class TestResultColumns : public QObject
{
    Q_OBJECT

private slots:
    void aRunShowsEachFilesSizeAndEachFailure();
    void whatResetsTheResults();
};

void TestResultColumns::aRunShowsEachFilesSizeAndEachFailure()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString junk = harness.Path(QStringLiteral("junk.jpg"));
    QVERIFY(Fixtures::MakeJunk(junk, 5000));
    const QString small = harness.Picture(QStringLiteral("small.jpg"), 200, 150, Qt::darkGreen);
    const QStringList paths = {harness.Picture(QStringLiteral("big.jpg"), 1600, 1200, Qt::darkBlue), junk, small,
                               harness.Picture(QStringLiteral("left.jpg"), 300, 200, Qt::red)};
    harness.AddPictures(paths);
    // The list has the four columns it always had until a run.
    QVERIFY(!w->lvPic->isColumnHidden(PictureListModel::ColumnFileSize));
    QVERIFY(w->lvPic->isColumnHidden(kNewSize) && w->lvPic->isColumnHidden(kSaved));
    for (int i = 0; i < 3; ++i)
        harness.Tick(i);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, QStringLiteral("2 pictures converted successfully."));

    QVERIFY(resultColumnsShown(w));
    QCOMPARE(w->lvPic->header()->sectionSize(kNewSize), PictureListModel::WidthOfColumn(kNewSize));
    QVERIFY(w->lvPic->header()->length() <= w->lvPic->viewport()->width());
    // Each written file: its size as "File Size" shows sizes, and what it
    // saves of its source in whole percent; the small picture was enlarged.
    const QString bigOut = harness.Path(QStringLiteral("big_small.jpg"));
    const QString smallOut = harness.Path(QStringLiteral("small_small.jpg"));
    QCOMPARE(harness.Row(0).text(kNewSize), QStringLiteral("%1 KB").arg(QFileInfo(bigOut).size() / 1024));
    QCOMPARE(harness.Row(0).text(kSaved), savedText(bigOut, paths[0]));
    QVERIFY(QFileInfo(smallOut).size() > QFileInfo(small).size());
    QCOMPARE(harness.Row(2).text(kSaved), savedText(smallOut, small));
    QVERIFY(harness.Row(2).text(kSaved).startsWith(QLatin1Char('-')));
    QVERIFY(harness.Row(0).toolTip(kNewSize).contains(bigOut));
    // The failed picture: a mark and its reason, on every column.
    const QModelIndex failed = w->Rows()->index(1, kNewSize);
    QVERIFY(!failed.data(Qt::DecorationRole).isNull());
    QVERIFY(w->Rows()->index(0, kNewSize).data(Qt::DecorationRole).isNull());
    QVERIFY(harness.Row(1).text(kSaved).isEmpty());
    for (int column : {0, 1, kNewSize, kSaved})
        QVERIFY2(harness.Row(1).toolTip(column).contains(QStringLiteral("Not converted: read: ")),
                 qPrintable(harness.Row(1).toolTip(column)));
    QVERIFY(harness.Row(1).toolTip(0).startsWith(junk + QStringLiteral("\n")));
    // A row the run did not take has no result.
    QVERIFY(harness.Row(3).text(kNewSize).isEmpty() && harness.Row(3).text(kSaved).isEmpty());
    QVERIFY(!harness.Row(3).toolTip(kNewSize).contains(QStringLiteral("Not converted")));
}

void TestResultColumns::whatResetsTheResults()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QStringList paths = harness.Pictures(4, 400, 300, [](int i) { return QColor::fromHsv(i * 70, 180, 200); });
    harness.AddPictures(paths);
    for (int i = 0; i < 4; ++i)
        harness.Tick(i);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!harness.Row(i).text(kNewSize).isEmpty());

    // A removed row takes its result with it; the others keep theirs.
    w->btnClearClick();
    harness.Tick(1);
    QTest::mouseClick(w->btnDel, Qt::LeftButton);
    QCOMPARE(harness.RowPaths(), QStringList({paths[0], paths[2], paths[3]}));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!harness.Row(i).text(kNewSize).isEmpty());

    // A picture that changed since the run, measured again when it is
    // taken to the single picture page, loses its result.
    QVERIFY(QFile::remove(paths[2]));
    QVERIFY(Fixtures::MakePicture(paths[2], 500, 350, Qt::white));
    harness.Highlight(1);
    w->lvPicDblClick();
    QVERIFY(harness.Row(1).text(kNewSize).isEmpty());
    QVERIFY(!harness.Row(0).text(kNewSize).isEmpty());

    // A new run tells of itself alone.
    w->pcMain->setCurrentWidget(w->tMore);
    w->btnClearClick();
    harness.Tick(2);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QVERIFY(harness.Row(0).text(kNewSize).isEmpty());
    QVERIFY(!harness.Row(2).text(kNewSize).isEmpty());

    // With no result left the list has its four columns again.
    w->btnSelAllClick();
    harness.Tick(0, false);
    QTest::mouseClick(w->btnDel, Qt::LeftButton);
    QCOMPARE(harness.RowCount(), 1);
    QVERIFY(w->lvPic->isColumnHidden(kNewSize) && w->lvPic->isColumnHidden(kSaved));
    QCOMPARE(w->lvPic->columnWidth(0), PictureListModel::WidthOfColumn(0));
}

QTEST_MAIN(TestResultColumns)
#include "test_ResultColumns.moc"
