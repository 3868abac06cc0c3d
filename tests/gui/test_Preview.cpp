// "Preview" on both pages: the new picture before Convert Now! writes it.
// Its bytes are the file the conversion then writes, it is shown decoded
// from them, it follows the fields and the options dialog without a burst
// of changes making a picture each, the panel goes back to the picture
// where it stood, and nothing is written beside the user's files.
#include "AppSettings.h"
#include "Fixtures.h"
#include "Option.h"
#include "OutputFormat.h"
#include "PicPanel.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace {

// An unreadable file and an empty one both give an empty array, so callers that need the file must
// check for that.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below folder, with its bytes' length, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDir dir(folder);
    // Hidden and system entries are included, so a stray dot file shows up as well. Leaving out
    // "." and ".." is what lets the recursion end.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name)) {
        // A folder contributes just what lies in it, so an empty folder leaves no trace in the
        // list. The length after the path makes a file that grew or shrank compare as different.
        if (info.isDir())
            files << filesBelow(info.filePath());
        else
            files << info.filePath() + QLatin1Char(' ') + QString::number(info.size());
    }
    return files;
}

// The single picture page on a new picture of 900 x 700.
QString openOnePicture(WindowHarness &harness, const QString &name = QStringLiteral("valley.jpg"))
{
    const QString picture = harness.Picture(name, 900, 700, QColor(0x3c, 0x84, 0x6e));
    harness.BrowsePicture(picture);
    return picture;
}

// The last result once the preview has nothing left to do.
bool settled(ResultPreview *preview, const ResultPreview::Result &result, quint64 nAfter = 0)
{
    // Idle alone is not enough: right after a change the old result may still be standing. A
    // caller that changes something passes the ticket it read beforehand and so waits for a newer
    // one; the default 0 accepts any result that has been given a ticket.
    return preview->IsIdle() && result.nTicket > nAfter;
}

} // namespace

// The two pages have a preview each: chkPreview, BoxPreview and BoxResult on the batch page,
// chkPreview2, OnePicPreview and OnePicResult on the single one. The tests tick the box, poll with
// settled while the events run, and then read the result. Each test builds its own WindowHarness
// on the stack, so a window and its preview end with the test.
class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void previewIsTheFileConvertNowWrites_data();
    void previewIsTheFileConvertNowWrites();
    void togglingGoesBackToThePictureWhereItStood();
    void followsTheFieldsAndTheOpenDialog();
    void saysWhyNothingWouldBeWritten();
    void writesNothingBesideTheUserFiles();
};

void TestPreview::previewIsTheFileConvertNowWrites_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<bool>("fitWithin");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<int>("orientation");  // 1: none, else the EXIF orientation, turned upright
    QTest::addColumn<bool>("region");
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<bool>("lossless");

    const OutputFormat jpeg = OutputFormat::Jpeg;
    QTest::newRow("single, as set by default") << false << 80 << false << false << false << 0 << 1 << false << jpeg
                                               << false;
    QTest::newRow("single, region, smooth, quality 55") << false << 55 << true << false << false << 0 << 1 << true
                                                        << jpeg << false;
    QTest::newRow("single, fit within, progressive") << false << 80 << false << true << true << 0 << 1 << false
                                                     << jpeg << false;
    // A high quality together with a small limit, so that the limit has something to do; the test
    // checks the 9000 bytes on the result itself.
    QTest::newRow("single, size limit") << false << 95 << false << false << false << 9000 << 1 << false << jpeg
                                        << false;
    // Orientation 6 is upright after a quarter turn, which makes the 900 x 700 picture 700 x 900.
    // The region used by the test, 400 x 250 at 100, 60, ends at 500 and 310 and so fits either
    // way round.
    QTest::newRow("single, turned upright, region") << false << 80 << false << false << false << 0 << 6 << true
                                                    << jpeg << false;
    QTest::newRow("single, WebP, region") << false << 60 << false << false << false << 0 << 1 << true
                                          << OutputFormat::WebP << false;
    // The batch rows leave region off, since the fields for it belong to the single picture's
    // page.
    QTest::newRow("batch, as set by default") << true << 80 << false << false << false << 0 << 1 << false << jpeg
                                              << false;
    QTest::newRow("batch, smooth, fit within, quality 40") << true << 40 << true << true << false << 0 << 1 << false
                                                           << jpeg << false;
    QTest::newRow("batch, size limit, turned upright") << true << 90 << false << false << false << 9000 << 6 << false
                                                       << jpeg << false;
    QTest::newRow("batch, AVIF") << true << 50 << false << false << false << 0 << 1 << false << OutputFormat::Avif
                                 << false;
    QTest::newRow("batch, JPEG stored again without loss") << true << 80 << false << false << true << 0 << 1 << false
                                                           << jpeg << true;
}

void TestPreview::previewIsTheFileConvertNowWrites()
{
    QFETCH(bool, batch);
    QFETCH(int, quality);
    QFETCH(bool, smooth);
    QFETCH(bool, fitWithin);
    QFETCH(bool, progressive);
    QFETCH(int, maxSize);
    QFETCH(int, orientation);
    QFETCH(bool, region);
    QFETCH(OutputFormat, format);
    QFETCH(bool, lossless);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    // Asked after the window is open; without a library that can write the format, the comparison
    // below would have no file to work with.
    QVERIFY(CanWriteFormat(format));
    AppSettings.Format = format;
    AppSettings.Lossless = lossless;
    const QString extension = QString::fromLatin1(OutputFormatExtension(format));
    AppSettings.Quality = quality;
    AppSettings.Resample = smooth ? ResampleSmooth : ResampleNearest;
    AppSettings.Fit = fitWithin ? FitWithin : FitExact;
    AppSettings.Progressive = progressive;
    AppSettings.MaxSize = maxSize;
    // Row value 1 leaves both the tag and the setting alone; with another value the picture is
    // tagged and AutoOrient turns it.
    AppSettings.AutoOrient = orientation != 1;

    QString source;
    QString output;
    ResultPreview *preview = nullptr;
    // Points at the window's own result rather than at a copy, so the checks below see what the
    // preview delivers later.
    const ResultPreview::Result *result = nullptr;
    if (batch) {
        // Two pictures with hues 0 and 120, of which the second is highlighted. A preview made of
        // the wrong row would not match the file of p1.
        const QStringList paths = harness.Pictures(2, 900, 700, [](int i) { return QColor::fromHsv(i * 120, 150, 200); });
        if (orientation != 1)
            QVERIFY(Fixtures::SetOrientation(paths[1], orientation));
        harness.AddPictures(paths);
        harness.Highlight(1);
        QTest::mouseClick(w->chkPreview, Qt::LeftButton);
        source = paths[1];
        output = harness.Path(QStringLiteral("p1_small") + extension);
        preview = w->BoxPreview();
        result = &w->BoxResult();
    } else {
        source = harness.Picture(QStringLiteral("valley.jpg"), 900, 700, QColor(0x3c, 0x84, 0x6e));
        // The tag has to be in the file before the window reads it, so it is set before the
        // picture is browsed.
        if (orientation != 1)
            QVERIFY(Fixtures::SetOrientation(source, orientation));
        harness.BrowsePicture(source);
        if (region) {
            // The part must be chosen before its fields are filled in; they describe the region
            // that is converted.
            QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
            w->edtConvLeft->setText(QStringLiteral("100"));
            w->edtConvTop->setText(QStringLiteral("60"));
            w->edtConvWidth->setText(QStringLiteral("400"));
            w->edtConvHeight->setText(QStringLiteral("250"));
        }
        QTest::mouseClick(w->chkPreview2, Qt::LeftButton);
        output = harness.Path(QStringLiteral("valley_small") + extension);
        preview = w->OnePicPreview();
        result = &w->OnePicResult();
    }
    QTRY_VERIFY(settled(preview, *result));
    QVERIFY2(result->bWritten, qPrintable(result->why));
    if (maxSize > 0)
        QVERIFY(result->bytes.size() <= maxSize);
    QCOMPARE(result->nSourceBytes, QFileInfo(source).size());

    // Convert for real, and compare.
    QVERIFY(!QFile::exists(output));
    if (batch) {
        // The preview follows the highlighted row but a run converts the ticked ones, so the same
        // row is ticked here. The preview needed no tick.
        harness.Tick(1);
        QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    } else {
        QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    }
    // The one message is the conversion's own; making the preview must not have raised any.
    QCOMPARE(harness.ui.messages.size(), 1);
    const QByteArray written = fileBytes(output);
    // fileBytes gives an empty array for a missing file, and two empty arrays would be equal, so
    // this has to come before the comparison.
    QVERIFY(!written.isEmpty());
    QVERIFY(result->bytes == written);

    // What is shown is that file decoded: at its size on the panel,
    // stretched over the box on the batch page.
    const QSize size = Fixtures::PictureSize(output);
    QCOMPARE(result->size, size);
    // The batch page's box has a fixed shape of its own, so the picture is drawn at the box's size
    // there and at its own size on the panel.
    const QSize shown = batch ? w->imgPreview->size() : size;
    QCOMPARE(result->image, Fixtures::DrawPicture(output, shown.width(), shown.height()));
    // QImage compares the pixel format too, and a pixmap may hold another one, hence the
    // conversion to RGB32 before comparing.
    if (batch)
        QCOMPARE(w->imgPreview->pixmap().toImage().convertToFormat(QImage::Format_RGB32), result->image);
    else
        QVERIFY(w->Panel()->IsPreviewShown());
}

void TestPreview::togglingGoesBackToThePictureWhereItStood()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    openOnePicture(harness);
    // Choosing a part gives the panel an outline, which the arrow key further down could move.
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    PicPanel *panel = w->Panel();
    panel->setFocus();
    panel->horizontalScrollBar()->setValue(230);
    panel->verticalScrollBar()->setValue(170);
    // Waits for the panel to take over the scroll bars' position, so that the grab below shows the
    // place to which it must return.
    QTRY_COMPARE(panel->ScrollX(), 230);
    const QImage before = panel->viewport()->grab().toImage();

    // The new picture is 640 x 480 and starts at its top-left; its own
    // place is kept while it is on show.
    QTest::mouseClick(w->chkPreview2, Qt::LeftButton);
    QTRY_VERIFY(panel->IsPreviewShown());
    QCOMPARE(panel->ScrollX(), 0);
    QCOMPARE(panel->ScrollY(), 0);
    QVERIFY(panel->viewport()->grab().toImage() != before);
    // Scrolls the preview away from its corner. If both pictures shared one position, the way back
    // would end at 40 instead of 170.
    panel->verticalScrollBar()->setValue(40);
    QTRY_COMPARE(panel->ScrollY(), 40);
    // Over the preview the arrows scroll; the outline stays where it was.
    const RECT selection = panel->Selection();
    // The key goes to the panel itself. Over the picture it could move the outline; over the
    // preview the left edge must stay equal to the copy taken above.
    QTest::keyClick(panel, Qt::Key_Right);
    QCOMPARE(panel->Selection().left, selection.left);

    QTest::mouseClick(w->chkPreview2, Qt::LeftButton);
    QVERIFY(!panel->IsPreviewShown());
    QCOMPARE(panel->ScrollX(), 230);
    QCOMPARE(panel->ScrollY(), 170);
    // The repaint may come a little after the click, so the grab is repeated until it equals the
    // first one, outline included.
    QTRY_COMPARE(panel->viewport()->grab().toImage(), before);
    QVERIFY(w->lblPreviewSize2->text().isEmpty());
}

void TestPreview::followsTheFieldsAndTheOpenDialog()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    openOnePicture(harness);
    QTest::mouseClick(w->chkPreview2, Qt::LeftButton);
    ResultPreview *preview = w->OnePicPreview();
    QTRY_VERIFY(settled(preview, w->OnePicResult()));
    QCOMPARE(w->OnePicResult().size, QSize(640, 480));
    // A copy of the bytes at the default quality of 80. Two later steps return to the same
    // settings and must arrive at exactly these bytes.
    const QByteArray atEighty = w->OnePicResult().bytes;
    QVERIFY(w->lblPreviewSize2->text().contains(QStringLiteral("640 x 480")));

    // A width typed digit by digit makes one picture, of the whole number.
    const int nMade = preview->MadeCount();
    quint64 nTicket = w->OnePicResult().nTicket;
    // Emptying the field and typing 3, 2 and 0 are four changes in a row. The count below may rise
    // by one, so neither the empty field nor 3 or 32 may lead to a picture.
    w->edtNewWidth2->setText(QString());
    QTest::keyClicks(w->edtNewWidth2, QStringLiteral("320"));
    QTRY_VERIFY(settled(preview, w->OnePicResult(), nTicket));
    // The height stays at 480 because the size is taken exactly as typed, without keeping the
    // proportions.
    QCOMPARE(w->OnePicResult().size, QSize(320, 480));
    QCOMPARE(preview->MadeCount(), nMade + 1);
    // Read anew before the next change. With the older ticket the result already on show would
    // pass as the new one.
    nTicket = w->OnePicResult().nTicket;
    w->edtNewWidth2->setText(QStringLiteral("640"));
    QTRY_VERIFY(settled(preview, w->OnePicResult(), nTicket));
    QVERIFY(w->OnePicResult().bytes == atEighty);

    // While the dialog is open its choices count; Cancel goes back.
    QByteArray inDialog;
    // Runs while the click on btnMoreOption2 is still in progress, with the dialog open. It uses
    // qWaitFor because the QTRY macros contain a plain return, which a function returning int
    // cannot have.
    harness.ui.onModal = [&](QDialog *dialog) {
        auto *options = qobject_cast<TfmOption *>(dialog);
        nTicket = w->OnePicResult().nTicket;
        options->edtQuality->setText(QStringLiteral("20"));
        if (!QTest::qWaitFor([&] { return settled(preview, w->OnePicResult(), nTicket); }))
            return int(QDialog::Rejected);
        inDialog = w->OnePicResult().bytes;
        // Ends the dialog as Cancel would, so the quality of 20 must not reach the settings.
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(w->btnMoreOption2, Qt::LeftButton);
    // Still empty if the dialog was another one's or no new picture came in time, so the size
    // comparison below cannot pass by accident.
    QVERIFY(!inDialog.isEmpty());
    QVERIFY(inDialog.size() < atEighty.size());
    QCOMPARE(AppSettings.Quality, 80);
    // Taken after the dialog has closed, so the wait is for the picture made again from the stored
    // settings and not for the one made at quality 20.
    nTicket = w->OnePicResult().nTicket;
    QTRY_VERIFY(settled(preview, w->OnePicResult(), nTicket));
    QVERIFY(w->OnePicResult().bytes == atEighty);
}

void TestPreview::saysWhyNothingWouldBeWritten()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString junk = harness.Path(QStringLiteral("junk.jpg"));
    QVERIFY(Fixtures::MakeJunk(junk, 3000));
    // The good picture becomes row 0 and the junk row 1. Row 0 is previewed without being
    // highlighted first.
    harness.AddPictures({harness.Picture(QStringLiteral("good.jpg"), 300, 200, Qt::darkCyan), junk});
    QTest::mouseClick(w->chkPreview, Qt::LeftButton);
    QTRY_VERIFY(settled(w->BoxPreview(), w->BoxResult()) && w->BoxResult().bWritten);
    QVERIFY(!w->imgPreview->pixmap().isNull());

    // A picture that does not decode: the library's reason.
    harness.Highlight(1);
    // The previous result would count as settled at once; asking for !bWritten as well makes the
    // wait last until the junk picture's result is in.
    QTRY_VERIFY(settled(w->BoxPreview(), w->BoxResult()) && !w->BoxResult().bWritten);
    // Just the start is compared, since the rest is the library's own wording.
    QVERIFY2(w->BoxResult().why.startsWith(QStringLiteral("read: ")), qPrintable(w->BoxResult().why));
    QVERIFY(w->lblPreviewSize->toolTip().startsWith(QStringLiteral("Not written: read: ")));
    QVERIFY(w->imgPreview->pixmap().isNull());

    // A field Convert Now! would refuse: its message, at once.
    harness.Highlight(0);
    QTRY_VERIFY(settled(w->BoxPreview(), w->BoxResult()) && w->BoxResult().bWritten);
    w->edtWidth->setText(QStringLiteral("5"));
    // Checked without waiting: the refusal must be in place as soon as the field changes, without
    // the delay that gathers changes before a picture is made.
    QVERIFY(!w->BoxResult().bWritten);
    QCOMPARE(w->BoxResult().why, QStringLiteral("The width of new picture is too small."));
    QVERIFY(w->imgPreview->pixmap().isNull());
    w->edtWidth->setText(QStringLiteral("200"));
    QTRY_VERIFY(settled(w->BoxPreview(), w->BoxResult()) && w->BoxResult().bWritten);
    QCOMPARE(w->BoxResult().size, QSize(200, 480));

    // Off: the box shows the picture again.
    QTest::mouseClick(w->chkPreview, Qt::LeftButton);
    QCOMPARE(w->imgPreview->pixmap().toImage().convertToFormat(QImage::Format_RGB32), w->PreviewImage());
    QVERIFY(w->lblPreviewSize->text().isEmpty());
}

void TestPreview::writesNothingBesideTheUserFiles()
{
    WindowHarness harness;
    const QString temporary = harness.Path(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    // A variable that is not set gives a null array, one set to nothing an empty one. The end of
    // the test uses the difference to put back exactly what was there.
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    // Must be set before the window opens, so that the previews' folders are made below the
    // harness's folder, where they can be counted.
    qputenv("TMPDIR", QFile::encodeName(temporary));
    TfmMain *w = harness.Open();

    // Pictures listed from a tree, converted into an output directory:
    // a run would make folders there.
    const QString photos = harness.Path(QStringLiteral("photos"));
    const QString out = harness.Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(photos + QStringLiteral("/2023/june")));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(Fixtures::MakePicture(photos + QStringLiteral("/2023/june/beach.jpg"), 400, 300, Qt::darkYellow));
    qstrncpy(AppSettings.OutputPath, QFile::encodeName(out).constData(), sizeof AppSettings.OutputPath);
    // The picture lies two folders down, so Add Directory finds it just with this box ticked.
    w->chkSubFolders->setChecked(true);
    harness.ui.folderAnswers.enqueue(photos);
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(harness.RowCount(), 1);
    // Taken once all the test's own files exist and before the first preview, so any difference
    // later comes from the previews.
    const QStringList userFiles = filesBelow(photos) + filesBelow(out);

    QTest::mouseClick(w->chkPreview, Qt::LeftButton);
    QTRY_VERIFY(settled(w->BoxPreview(), w->BoxResult()) && w->BoxResult().bWritten);
    // Takes the listed picture to the single page, so that the second preview works on a picture
    // from the tree as well.
    w->lvPicDblClick();
    QTest::mouseClick(w->chkPreview2, Qt::LeftButton);
    QTRY_VERIFY(settled(w->OnePicPreview(), w->OnePicResult()) && w->OnePicResult().bWritten);
    QCOMPARE(filesBelow(photos) + filesBelow(out), userFiles);

    // The previews' private folders hold no file once made, and go with
    // the window.
    const QStringList folders = QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One folder for each page's preview, both still there while the window is open.
    QCOMPARE(folders.size(), 2);
    for (const QString &folder : folders) {
        QVERIFY(folder.startsWith(QStringLiteral("pelorin-preview-")));
        // Neither the group nor others may read the folder: the two bits are masked out and
        // nothing may remain.
        QCOMPARE(QFileInfo(temporary + QLatin1Char('/') + folder).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }
    // Works although the two folders still exist, because filesBelow lists files and passes over
    // empty folders.
    QCOMPARE(filesBelow(temporary), QStringList());
    harness.Close();
    // Unlike filesBelow, entryList with AllEntries names folders too, so this shows that the
    // folders themselves are gone after Close.
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    if (oldTemporary.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemporary);
}

QTEST_MAIN(TestPreview)
#include "test_Preview.moc"
