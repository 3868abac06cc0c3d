// "Convert Multiple Pictures": listing, ticking, removing and previewing
// pictures, and the batch run with its checks, progress and count.
#include "AppSettings.h"
#include "Fixtures.h"
#include "ImageLibrary.h"
#include "PicFileMgr.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QDir>
#include <climits>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

namespace {

// The colour the box shows once its drawing has come back.
QColor previewColour(const TfmMain *w)
{
    // When the wait runs out, the invalid colour reads as black, which is far from the red, green
    // and blue expected here, so the caller's check fails.
    if (!QTest::qWaitFor([w] { return w->BoxDraw()->IsIdle(); }))
        return QColor();
    return Fixtures::CentreColour(w->PreviewImage());
}

} // namespace

// A test with a _data slot runs once per row of that table. Each run opens its own WindowHarness
// on a settings file that does not exist yet, so changed options do not reach the next run.
class TestBatchPage : public QObject
{
    Q_OBJECT

private slots:
    void addPicturesListsAndPreviewsTheFirstNewRow();
    void addingListedPicturesChangesNothing();
    void addDirectoryListsItsJpgFiles();
    void unreadablePictureGetsAZeroRow();
    void removeSelectedRemovesEveryTickedRow_data();
    void removeSelectedRemovesEveryTickedRow();
    void tickingKeepsThePreviewAHighlightDrawsIt();

    void refusesToStartWithoutTickedPictures_data();
    void refusesToStartWithoutTickedPictures();
    void checksTheOptionsBeforeARun_data();
    void checksTheOptionsBeforeARun();
    void progressFollowsTheWrittenPictures_data();
    void progressFollowsTheWrittenPictures();
    void countUsesSingularUpToOne_data();
    void countUsesSingularUpToOne();
    void outputDirectoryThatVanishedFailsEveryPicture();
    void hugeSizeFailsThePictureNotTheProgram();
    void aRunNeverReplacesItsPicturesNorWritesAFileTwice();
};

void TestBatchPage::addPicturesListsAndPreviewsTheFirstNewRow()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString red = harness.Picture("red.jpg", 200, 150, Qt::red);
    // Added in a call of its own, so that the first new row of the next call is row 1 and cannot
    // be mistaken for the top of the list.
    harness.AddPictures({red});
    const QString blue = harness.Picture("blue.jpg", 64, 48, Qt::blue);
    const QString green = harness.Picture("green.jpg", 300, 20, Qt::green);
    harness.AddPictures({blue, green});

    QCOMPARE(harness.ui.fileFilters.last().split(";;").first(), QStringLiteral("Picture Files (*.jpg)"));
    QVERIFY(harness.ui.fileMultiple.last());
    QCOMPARE(harness.RowPaths(), QStringList({red, blue, green}));
    const ListRow row = harness.Row(1);
    QCOMPARE(row.text(1), QStringLiteral("64"));
    QCOMPARE(row.text(2), QStringLiteral("48"));
    // Whole kilobytes, rounded down: a file of 1500 bytes shows "1 KB".
    QCOMPARE(row.text(3), QStringLiteral("%1 KB").arg(QFileInfo(blue).size() / 1024));
    // New rows start unticked, so a run started now would have nothing to convert.
    QCOMPARE(row.checkState(0), Qt::Unchecked);

    // The first of the new rows is highlighted and previewed.
    QCOMPARE(harness.Current(), 1);
    QVERIFY(row.isSelected());
    QVERIFY(harness.WaitForBoxPicture());
    // The preview image is 160 x 120 although the picture measures 64 x 48.
    QCOMPARE(w->PreviewImage().size(), QSize(160, 120));
    QVERIFY2(Fixtures::Near(previewColour(w), Qt::blue), qPrintable(previewColour(w).name()));
    // The three buttons depend on there being rows, not on ticks: nothing is ticked here.
    QVERIFY(w->btnDel->isEnabled() && w->btnSelAll->isEnabled() && w->btnClear->isEnabled());
    QCOMPARE(harness.ui.waitDepth, 0);
    QVERIFY(harness.ui.messages.isEmpty());
}

void TestBatchPage::addingListedPicturesChangesNothing()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString red = harness.Picture("red.jpg", 80, 60, Qt::red);
    const QString blue = harness.Picture("blue.jpg", 80, 60, Qt::blue);
    harness.AddPictures({red, blue});
    // Moves the highlight off row 0, so that a later jump back to the first row would be noticed.
    harness.Highlight(1);
    QVERIFY(Fixtures::Near(previewColour(w), Qt::blue));

    // None of the three paths gives a new row: two are listed already and the third does not
    // exist. With no new row to go to, the highlight and the preview stay.
    harness.AddPictures({red, blue, harness.Path("missing.jpg")});
    QCOMPARE(harness.RowPaths(), QStringList({red, blue}));
    QCOMPARE(harness.Current(), 1);
    QVERIFY(Fixtures::Near(previewColour(w), Qt::blue));

    // With no answer queued, the fake dialog acts as if the user had cancelled it.
    harness.ui.fileAnswers.clear();  // cancelled
    QTest::mouseClick(w->btnAddPic, Qt::LeftButton);
    QCOMPARE(harness.RowPaths(), QStringList({red, blue}));
}

void TestBatchPage::addDirectoryListsItsJpgFiles()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QDir(harness.Path(QString())).mkpath("pics/sub");
    const QString a = harness.Picture("pics/a.jpg", 40, 30, Qt::yellow);
    // The upper-case ending counts as .jpg too.
    const QString b = harness.Picture("pics/b.JPG", 40, 30, Qt::cyan);
    // Not expected in the list, since subfolders are not searched.
    harness.Picture("pics/sub/c.jpg", 40, 30, Qt::gray);
    Fixtures::MakeJunk(harness.Path("pics/notes.txt"), 10);

    harness.ui.folderAnswers.enqueue(harness.Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(harness.ui.folderTitles.last(), QStringLiteral("Add Picture Directory"));
    QCOMPARE(harness.RowPaths(), QStringList({a, b}));
    // The wait that goes with the listing has been ended.
    QCOMPARE(harness.ui.waitDepth, 0);

    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);  // cancelled
    QCOMPARE(harness.RowPaths(), QStringList({a, b}));
}

void TestBatchPage::unreadablePictureGetsAZeroRow()
{
    WindowHarness harness;
    harness.Open();
    const QString junk = harness.Path("junk.jpg");
    // 5000 bytes would show as 4 KB, so the "0 KB" below is the mark of an unreadable picture and
    // not a rounded size.
    QVERIFY(Fixtures::MakeJunk(junk, 5000));
    harness.AddPictures({junk});
    // The file is listed in spite of being unreadable; zeros stand in its size columns.
    QCOMPARE(harness.RowPaths(), QStringList({junk}));
    QCOMPARE(harness.Row(0).text(1), QStringLiteral("0"));
    QCOMPARE(harness.Row(0).text(2), QStringLiteral("0"));
    QCOMPARE(harness.Row(0).text(3), QStringLiteral("0 KB"));
}

void TestBatchPage::removeSelectedRemovesEveryTickedRow_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QList<int>>("kept");
    // Neighbours are the hard case when removing by index: once row 1 is gone, the old row 2 is
    // row 1, and a loop going on to 2 would skip it.
    QTest::newRow("adjacent") << QList<int>{1, 2} << QList<int>{0, 3, 4};
    QTest::newRow("first and last") << QList<int>{0, 4} << QList<int>{1, 2, 3};
    // Leaves the list empty, the one case in which Select All has to be disabled afterwards.
    QTest::newRow("every row") << QList<int>{0, 1, 2, 3, 4} << QList<int>{};
    // With no tick the button removes nothing, and no message appears either.
    QTest::newRow("none") << QList<int>{} << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("alternate") << QList<int>{0, 2, 4} << QList<int>{1, 3};
}

void TestBatchPage::removeSelectedRemovesEveryTickedRow()
{
    QFETCH(QList<int>, ticked);
    QFETCH(QList<int>, kept);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths = harness.Pictures(5, 20, 20, [](int i) { return QColor::fromHsv(i * 60, 200, 200); });
    harness.AddPictures(paths);
    // Ticked before anything is removed, so the numbers are those of the full list of five.
    for (int i : ticked)
        harness.Tick(i);
    QTest::mouseClick(w->btnDel, Qt::LeftButton);

    QStringList expected;
    for (int i : kept)
        expected << paths[i];
    QCOMPARE(harness.RowPaths(), expected);
    // Row i still shows entry i of the list.
    QCOMPARE(int(w->PicManager()->GetCount()), expected.size());
    // The model and the manager are checked against each other by index, because an equal count
    // would not reveal a shifted entry.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QFile::decodeName(w->PicManager()->GetAt(i)->szFileName), expected[i]);
    QCOMPARE(w->btnSelAll->isEnabled(), !expected.isEmpty());
    QVERIFY(harness.ui.messages.isEmpty());
}

// Gives the highlighted file a new colour on disk, so that the colour of the preview tells whether
// the file was decoded again.
void TestBatchPage::tickingKeepsThePreviewAHighlightDrawsIt()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString first = harness.Picture("first.jpg", 60, 40, Qt::red);
    const QString second = harness.Picture("second.jpg", 60, 40, Qt::green);
    harness.AddPictures({first, second});
    // Waits until the first drawing is done. Without that, a decode still under way could read the
    // file after it is overwritten below and show blue.
    QVERIFY(Fixtures::Near(previewColour(w), Qt::red));

    // The highlighted picture changes on disk: only a decode would show it.
    QVERIFY(Fixtures::MakePicture(first, 60, 40, Qt::blue));
    // Ticks and unticks all rows with the highlight left on row 0.
    w->btnSelAllClick();
    QTest::mouseClick(w->btnClear, Qt::LeftButton);
    // Clicking the check box of a row, the highlighted one included, ticks
    // it without decoding anything.
    QTreeView *list = w->lvPic;
    // Row 1 first, a row without the highlight, then row 0, which has it. In both cases the
    // preview has to stay red.
    for (int row : {1, 0}) {
        // The style works out where the check box is drawn, so the click lands on it whatever the
        // style. HasCheckIndicator tells the style that the item has a box to place.
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = harness.Row(row).rect();
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QCOMPARE(harness.Row(row).checkState(0), Qt::Checked);
        QVERIFY2(Fixtures::Near(previewColour(w), Qt::red), qPrintable(previewColour(w).name()));
    }

    // Moving the highlight draws the picture it moves to.
    harness.Highlight(1);
    QVERIFY(Fixtures::Near(previewColour(w), Qt::green));
    // Back on row 0 the file is read anew: the preview turns blue, and the red image from before
    // is not used again.
    harness.Highlight(0);
    QVERIFY2(Fixtures::Near(previewColour(w), Qt::blue), qPrintable(previewColour(w).name()));
}

void TestBatchPage::refusesToStartWithoutTickedPictures_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty list") << 0 << "There is no picture file listed in the table.";
    QTest::newRow("nothing ticked") << 2
        << "There is no picture selected to be converted. Please select at least one picture for the conversion.";
}

void TestBatchPage::refusesToStartWithoutTickedPictures()
{
    QFETCH(int, rows);
    QFETCH(QString, message);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths = harness.Pictures(rows, 20, 20, Qt::red);
    if (rows)
        harness.AddPictures(paths);
    // A width of 5 would bring the "too small" message if the options were checked first. The
    // single message about the list or the ticks, and the stored width of 640, show that the run
    // stops earlier.
    w->edtWidth->setText(QStringLiteral("5"));  // would be refused, but is never read
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(harness.ui.messages.size(), 1);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("Error"));
    QCOMPARE(harness.ui.last().icon, UiSeam::Icon::Error);
    QCOMPARE(harness.ui.last().text, message);
    QCOMPARE(AppSettings.Width, 640);
}

void TestBatchPage::checksTheOptionsBeforeARun_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");   // empty: the run goes ahead
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("storedHeight");
    QTest::addColumn<QString>("storedText");
    const QString tooNarrow = "The width of new picture is too small.";
    const QString tooLow = "The height of the new picture is too small.";
    const QString noText = "Invalid appended text for the new picture name.";
    // The limit lies between 10 and 11: 10 is refused and the stored width stays 640, while 11 is
    // taken and the output is 11 wide.
    QTest::newRow("width 10") << "10" << "100" << "_x" << tooNarrow << 640 << 480 << "_small";
    QTest::newRow("width 11") << "11" << "100" << "_x" << "" << 11 << 100 << "_x";
    QTest::newRow("letters read 0") << "abc" << "100" << "_x" << tooNarrow << 640 << 480 << "_small";
    // Digits at the start are read and the rest is dropped, so "640px" gives 640; "abc" has none,
    // gives 0 and is refused as too small.
    QTest::newRow("640px reads 640") << "640px" << "48" << "_x" << "" << 640 << 48 << "_x";
    // The options are checked and stored one after another: width, height, text. Here 300 is
    // stored before the height of 10 is refused, so the height keeps 480 and the text "_small".
    QTest::newRow("height 10 keeps the width") << "300" << "10" << "_x" << tooLow << 300 << 480 << "_small";
    QTest::newRow("height 11") << "300" << "11" << "_x" << "" << 300 << 11 << "_x";
    QTest::newRow("empty text keeps both") << "300" << "200" << "" << noText << 300 << 200 << "_small";
    // Joined to a file name, this text would lead out of the output folder. The width and the
    // height are stored by then.
    QTest::newRow("text leading out of the folder")
        << "300" << "200" << "/../escape"
        << "Invalid appended text for the new picture name: it must not contain \"/\"." << 300 << 200 << "_small";
    // The length of 4 is given because the text would otherwise end at the NUL, leaving "_a",
    // which is valid.
    QTest::newRow("text holding a NUL")
        << "300" << "200" << QString::fromUtf8("_a\0b", 4)
        << "Invalid appended text for the new picture name: it must not contain a NUL character." << 300 << 200
        << "_small";
    // Too long a text is no error: 40 letters are cut to 31 and the run goes ahead with the
    // shortened name.
    QTest::newRow("long text is cut to 31")
        << "300" << "200" << QString(40, QLatin1Char('t')) << "" << 300 << 200 << QString(31, QLatin1Char('t'));
}

void TestBatchPage::checksTheOptionsBeforeARun()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    QFETCH(QString, storedText);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString source = harness.Picture("shot.jpg", 64, 64, Qt::magenta);
    harness.AddPictures({source});
    harness.Tick(0);
    w->edtWidth->setText(width);
    w->edtHeight->setText(height);
    w->edtText->setText(text);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);

    // One message in either case: the error, or the count at the end of the run.
    QCOMPARE(harness.ui.messages.size(), 1);
    if (message.isEmpty()) {
        QCOMPARE(harness.ui.last().caption, QStringLiteral("Information"));
        QCOMPARE(harness.ui.last().text, QStringLiteral("1 picture converted successfully."));
        // The name is built from the stored text, so for the long text the file is "shot" followed
        // by 31 letters, not 40.
        const QString output = harness.Path(QStringLiteral("shot%1.jpg").arg(storedText));
        // The output has exactly the size asked for: the square source of 64 x 64 becomes 300 x 11
        // in the "height 11" case.
        QCOMPARE(Fixtures::PictureSize(output), QSize(storedWidth, storedHeight));
    } else {
        QCOMPARE(harness.ui.last().caption, QStringLiteral("Error"));
        QCOMPARE(harness.ui.last().icon, UiSeam::Icon::Error);
        QCOMPARE(harness.ui.last().text, message);
        QVERIFY(!w->pbConvert->isVisible());
        // After a refusal the folder holds just the source: no output was begun, and no settings
        // file was written either.
        QCOMPARE(QDir(harness.Path("")).entryList(QDir::Files), QStringList({"shot.jpg"}));
    }
    // Checked after a refusal as well, since the values accepted before the faulty one stay
    // stored.
    QCOMPARE(AppSettings.Width, storedWidth);
    QCOMPARE(AppSettings.Height, storedHeight);
    QCOMPARE(QFile::decodeName(AppSettings.AppendText), storedText);
}

void TestBatchPage::progressFollowsTheWrittenPictures_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("failing");      // row whose file vanishes; -1: none
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QString>("message");
    // Whole-number division: 100 / 3 = 33, 200 / 3 = 66, 300 / 3 = 100.
    QTest::newRow("3 of 3") << 3 << -1 << QList<int>{33, 66, 100} << "3 pictures converted successfully.";
    // A picture that fails still moves the bar, so there are four steps of 25, while the message
    // counts the three that were written.
    QTest::newRow("4, the second failing") << 4 << 1 << QList<int>{25, 50, 75, 100}
                                           << "3 pictures converted successfully.";
}

void TestBatchPage::progressFollowsTheWrittenPictures()
{
    QFETCH(int, rows);
    QFETCH(int, failing);
    QFETCH(QList<int>, steps);
    QFETCH(QString, message);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths = harness.Pictures(rows, 50, 40, Qt::darkCyan);
    harness.AddPictures(paths);
    // An old file of an output's name is replaced without a question.
    QVERIFY(Fixtures::MakeJunk(harness.Path("p0_small.jpg"), 3));
    w->btnSelAllClick();
    // Removed after it was listed, so its row and tick are in place and the run is the first to
    // find the file gone.
    if (failing >= 0)
        QVERIFY(QFile::remove(paths[failing]));

    QList<int> seen;
    QList<bool> shown;
    // Connected after the pictures were added, so the progress of the listing is not recorded.
    connect(w->pbConvert, &QProgressBar::valueChanged, w, [&](int value) {
        seen << value;
        shown << w->pbConvert->isVisible();
    });
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);

    // Zeros come from resetting the bar and are no step of the run.
    seen.removeAll(0);
    QCOMPARE(seen, steps);
    // The bar was visible at each change of value, and is hidden once the click has returned.
    QVERIFY(!shown.contains(false));
    QVERIFY(!w->pbConvert->isVisible());
    QCOMPARE(harness.ui.waitDepth, 0);
    // The closing message appears after the wait has ended, not while it is still on.
    QCOMPARE(harness.ui.messagesUnderWait, 0);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("Information"));
    QCOMPARE(harness.ui.last().icon, UiSeam::Icon::Information);
    QCOMPARE(harness.ui.last().text, message);
    // p0_small.jpg held 3 bytes of junk before the run, so a size of 640 x 480 for it proves the
    // replacement. The failing picture leaves no output, for which PictureSize gives an empty
    // size.
    for (int i = 0; i < rows; ++i)
        QCOMPARE(Fixtures::PictureSize(harness.Path(QStringLiteral("p%1_small.jpg").arg(i))),
                 i == failing ? QSize() : QSize(640, 480));
    // The rows and their ticks stay as they were.
    QCOMPARE(harness.RowPaths(), paths);
    QCOMPARE(harness.Row(rows - 1).checkState(0), Qt::Checked);
}

void TestBatchPage::countUsesSingularUpToOne_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("message");
    // Zero takes the singular as well; the plural begins at 2.
    QTest::newRow("none") << 0 << "0 picture converted successfully.";
    QTest::newRow("one") << 1 << "1 picture converted successfully.";
    QTest::newRow("two") << 2 << "2 pictures converted successfully.";
}

void TestBatchPage::countUsesSingularUpToOne()
{
    QFETCH(int, written);
    QFETCH(QString, message);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths = harness.Pictures(2, 30, 30, Qt::red);
    harness.AddPictures(paths);
    w->btnSelAllClick();
    // Deletes the sources from index written upwards, so that exactly that many can be converted:
    // for 1, paths[1] goes and paths[0] stays.
    for (int i = written; i < 2; ++i)
        QFile::remove(paths[i]);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, message);
}

void TestBatchPage::outputDirectoryThatVanishedFailsEveryPicture()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    harness.AddPictures({harness.Picture("p.jpg", 30, 30, Qt::red)});
    harness.Tick(0);
    const QString out = harness.Path("out");
    QVERIFY(QDir().mkpath(out));
    // Set after Open(), which loads the settings and would overwrite it. qstrncpy cuts a longer
    // path to the size of the field and ends it with a NUL.
    qstrncpy(AppSettings.OutputPath, QFile::encodeName(out).constData(), sizeof AppSettings.OutputPath);
    QVERIFY(QDir(out).removeRecursively());
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    // The run ends with its usual count and does not stop at an error message.
    QCOMPARE(harness.ui.last().text, QStringLiteral("0 picture converted successfully."));
    // The folder that went missing is not made again by the run.
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(!w->pbConvert->isVisible());
}

void TestBatchPage::hugeSizeFailsThePictureNotTheProgram()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    harness.AddPictures({harness.Picture("p.jpg", 30, 30, Qt::red)});
    harness.Tick(0);
    // Eleven digits do not fit an int; the value is held at INT_MAX, as checked below, and does
    // not wrap to a negative or small number.
    w->edtWidth->setText(QStringLiteral("99999999999"));
    w->edtHeight->setText(QStringLiteral("99999"));
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(AppSettings.Width, INT_MAX);
    // The size passes the check for too small values, so the run starts; the picture then fails,
    // is not counted and leaves no file.
    QCOMPARE(harness.ui.last().text, QStringLiteral("0 picture converted successfully."));
    QVERIFY(!QFileInfo::exists(harness.Path("p_small.jpg")));
}

void TestBatchPage::aRunNeverReplacesItsPicturesNorWritesAFileTwice()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(QDir().mkpath(harness.Path("b")));
    const QString beach = harness.Picture("beach.jpg", 40, 30, Qt::red);
    // This is a source of the run and at the same time the usual output name of beach.jpg, so the
    // two collide.
    const QString original = harness.Picture("beach_small.jpg", 50, 20, Qt::blue);
    // Has the same file name as beach in another folder. With one output folder for all, both want
    // beach_small.jpg.
    const QString twin = harness.Picture("b/beach.jpg", 40, 30, Qt::green);
    QFile file(original);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes are kept, since a rewritten picture could have the same size and colour and still
    // not be the same file.
    const QByteArray originalBytes = file.readAll();
    file.close();
    harness.AddPictures({beach, original, twin});
    w->btnSelAllClick();
    const QString out = harness.Path("");
    // Sends the outputs into the folder of the sources, which is what makes the collisions
    // possible.
    qstrncpy(AppSettings.OutputPath, QFile::encodeName(out).constData(), sizeof AppSettings.OutputPath);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), originalBytes);
    // beach finds beach_small.jpg taken by a source and gets -2. beach_small.jpg itself becomes
    // beach_small_small.jpg, its usual name. The twin finds both beach_small.jpg and -2 taken and
    // gets -3.
    const QString second = harness.Path("beach_small-2.jpg");
    const QString third = harness.Path("beach_small-3.jpg");
    for (const QString &made : {second, third, harness.Path("beach_small_small.jpg")})
        QCOMPARE(Fixtures::PictureSize(made), QSize(640, 480));
    QCOMPARE(harness.ui.last().icon, UiSeam::Icon::Information);
    // All three were written, so the count is 3; the two with a numbered name are then listed by
    // full path in the order of the run.
    QCOMPARE(harness.ui.last().text,
             QStringLiteral("3 pictures converted successfully.\n\n2 pictures got a numbered name, since their "
                            "usual name is a picture of this run or was taken by an earlier picture:\n")
                 + QDir::cleanPath(second) + "\n" + QDir::cleanPath(third));
}

QTEST_MAIN(TestBatchPage)
#include "test_BatchPage.moc"
