// "Include sub-folders" beside "Add Directory": off by default, it makes
// Add Directory take the pictures of every sub-folder, the batch run keep
// their folders under the output directory, and it is kept in pelorin.ini.
#include "AppSettings.h"
#include "WindowHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

class TestSubFolders : public QObject
{
    Q_OBJECT

private slots:
    void theBoxTakesEverySubFolderAndTheRunKeepsTheTree();
    void theBoxIsRememberedInTheSettingsFile();
};

void TestSubFolders::theBoxTakesEverySubFolderAndTheRunKeepsTheTree()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QCheckBox *box = w->chkSubFolders;
    QCOMPARE(box->text(), QStringLiteral("Include sub-folders"));
    QVERIFY(!box->isChecked());
    QVERIFY(box->isVisible() && box->isEnabled());
    // On the row of the buttons above the list, clear of them.
    QVERIFY(box->geometry().intersects(QRect(0, w->btnAddDir->y(), w->width(), w->btnAddDir->height())));
    QVERIFY(!box->geometry().intersects(w->btnDel->geometry()));
    QVERIFY(box->geometry().right() <= w->lvPic->geometry().right());
    QVERIFY2(box->sizeHint().width() <= box->width(), "the caption is cut");

    QVERIFY(QDir(harness.Path(QString())).mkpath("pics/2023/june"));
    QVERIFY(QDir(harness.Path(QString())).mkpath("out"));
    const QString top = harness.Picture("pics/top.jpg", 40, 30, Qt::red);
    const QString june = harness.Picture("pics/2023/june/x.jpg", 40, 30, Qt::green);
    const QString year = harness.Picture("pics/2023/y.jpg", 40, 30, Qt::blue);

    // Off: the folder's own pictures, as always.
    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(harness.RowPaths(), QStringList({top}));

    // On: the rest follow, each folder's pictures before its sub-folders'.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(harness.RowPaths(), QStringList({top, year, june}));
    QCOMPARE(harness.Row(2).text(1), QStringLiteral("40"));

    qstrncpy(AppSettings.OutputPath, QFile::encodeName(harness.Path("out")).constData(),
             sizeof AppSettings.OutputPath);
    w->btnSelAllClick();
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, QStringLiteral("3 pictures converted successfully."));
    // Each keeps its folders under the output directory, made for it.
    for (const char *name : {"out/top_small.jpg", "out/2023/y_small.jpg", "out/2023/june/x_small.jpg"})
        QVERIFY2(QFile::exists(harness.Path(name)), name);
}

void TestSubFolders::theBoxIsRememberedInTheSettingsFile()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QTest::mouseClick(w->chkSubFolders, Qt::LeftButton);
    harness.Close();
    QFile file(harness.SettingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("SubFolders=1\n"));
    file.close();

    w = harness.Open();
    QVERIFY(w->chkSubFolders->isChecked());
    QTest::mouseClick(w->chkSubFolders, Qt::LeftButton);
    harness.Close();
    w = harness.Open();
    QVERIFY(!w->chkSubFolders->isChecked());
}

QTEST_MAIN(TestSubFolders)
#include "test_SubFolders.moc"
