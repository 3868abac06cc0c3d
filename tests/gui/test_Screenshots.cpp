// Writes the screenshots of the windows into <build>/screenshots, each in
// a state a user meets: the first start, the title bar, a listed batch with
// its preview, the list after a run with its results, the single picture
// page with a region outlined, both with the new picture previewed, the
// options dialog.
#include "AppSettings.h"
#include "Fixtures.h"
#include "Option.h"
#include "PicPanel.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

namespace {

// The single picture page on a picture of a valley, a region outlined.
void openValleyRegion(WindowHarness &harness)
{
    // The window is taken from the harness, not opened here, so a caller must have called Open()
    // first.
    TfmMain *w = harness.window();
    harness.BrowsePicture(harness.Picture("valley.jpg", 900, 700, QColor(0x3c, 0x84, 0x6e)));
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    // The region spans 180 to 500 across and 140 to 380 down, so it lies wholly inside the 900 x
    // 700 picture.
    w->edtConvLeft->setText(QStringLiteral("180"));
    w->edtConvTop->setText(QStringLiteral("140"));
    w->edtConvWidth->setText(QStringLiteral("320"));
    w->edtConvHeight->setText(QStringLiteral("240"));
}

} // namespace

// Each slot builds its own harness and window, so no list, tick or page carries over from one
// picture to the next. A slot fails when SaveScreenshot returns an empty string.
class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void mainWindow();
    void titleBar();
    void batchPage();
    void batchRunInProgress();
    void batchResults();
    void singlePicturePage();
    void singlePicturePreview();
    void batchBoxPreview();
    void optionsDialog();
};

void TestScreenshots::mainWindow()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QVERIFY(!Fixtures::SaveScreenshot(w, QStringLiteral("main-window")).isEmpty());
}

void TestScreenshots::titleBar()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    // Grabs the title band widget alone rather than the whole window.
    QVERIFY(!Fixtures::SaveScreenshot(w->pTitleBand, QStringLiteral("title-bar")).isEmpty());
}

void TestScreenshots::batchPage()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QStringList paths = {
        harness.Picture("harbour.jpg", 1024, 768, QColor(0x2f, 0x6f, 0xb5)),
        harness.Picture("meadow.jpg", 800, 600, QColor(0x4f, 0x9a, 0x3c)),
        harness.Picture("sunset.jpg", 1280, 720, QColor(0xe0, 0x7a, 0x2a)),
        harness.Picture("snow.jpg", 640, 480, QColor(0xd8, 0xe4, 0xee)),
    };
    harness.AddPictures(paths);
    // Rows follow the order of the list above: harbour and sunset are ticked, and sunset, row 2,
    // is highlighted as well, so the screenshot shows rows with either mark, both or none.
    harness.Tick(0);
    harness.Tick(2);
    harness.Highlight(2);
    // Keeps the event loop running until the preview image exists; grabbed at once, the window
    // could still lack it.
    QTRY_VERIFY(!w->PreviewImage().isNull());
    QVERIFY(!Fixtures::SaveScreenshot(w, QStringLiteral("batch-page")).isEmpty());
}

void TestScreenshots::batchRunInProgress()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    QStringList paths = harness.Pictures(3, 320, 240, [](int i) { return QColor::fromHsv(i * 90, 160, 200); });
    harness.AddPictures(paths);
    w->btnSelAllClick();
    QString shot;
    // The picture has to be taken from inside the run, while the click below has not yet returned.
    // The bounds are strict, so 50 and 100 themselves are passed over. Once a save succeeds, shot
    // is filled and later values are ignored; after a failed save it stays empty and the next
    // value in range tries again.
    connect(w->pbConvert, &QProgressBar::valueChanged, w, [&](int value) {
        if (value > 50 && value < 100 && shot.isEmpty())
            shot = Fixtures::SaveScreenshot(w, QStringLiteral("batch-run"));
    });
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    // Checked without waiting, so the click must have carried the run past the halfway mark before
    // it returns.
    QVERIFY(!shot.isEmpty());
}

void TestScreenshots::batchResults()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString damaged = harness.Path(QStringLiteral("damaged.jpg"));
    // The junk file must exist before it is listed. It becomes row 1, a failure between pictures
    // that convert.
    QVERIFY(Fixtures::MakeJunk(damaged, 4000));
    harness.AddPictures({
        harness.Picture("harbour.jpg", 1024, 768, QColor(0x2f, 0x6f, 0xb5)),
        damaged,
        harness.Picture("sunset.jpg", 1280, 720, QColor(0xe0, 0x7a, 0x2a)),
        harness.Picture("snow.jpg", 640, 480, QColor(0xd8, 0xe4, 0xee)),
    });
    w->btnSelAllClick();
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    harness.Highlight(2);
    QTRY_VERIFY(!w->PreviewImage().isNull());
    QVERIFY(!Fixtures::SaveScreenshot(w, QStringLiteral("batch-results")).isEmpty());
}

void TestScreenshots::singlePicturePage()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    openValleyRegion(harness);
    PicPanel *panel = w->Panel();
    // The null check comes first, so a missing panel fails the test before it is used.
    QVERIFY(panel && panel->HasPicture() && panel->IsSelectionShown());
    panel->horizontalScrollBar()->setValue(120);
    panel->verticalScrollBar()->setValue(90);
    // A scroll bar clamps what it is given to its range, so this also fails if the picture cannot
    // be scrolled as far as 120.
    QTRY_COMPARE(panel->ScrollX(), 120);
    QVERIFY(!Fixtures::SaveScreenshot(w, QStringLiteral("single-page")).isEmpty());
}

void TestScreenshots::singlePicturePreview()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    openValleyRegion(harness);
    // Set before the click that turns the preview on, so the preview is made at this quality.
    AppSettings.Quality = 30;
    QTest::mouseClick(w->chkPreview2, Qt::LeftButton);
    // Waits for both the written result and the panel showing it, since the first alone does not
    // say what is on display.
    QTRY_VERIFY(w->OnePicResult().bWritten && w->Panel()->IsPreviewShown());
    QVERIFY(!Fixtures::SaveScreenshot(w, QStringLiteral("single-page-preview")).isEmpty());
}

void TestScreenshots::batchBoxPreview()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    harness.AddPictures({
        harness.Picture("harbour.jpg", 1024, 768, QColor(0x2f, 0x6f, 0xb5)),
        harness.Picture("sunset.jpg", 1280, 720, QColor(0xe0, 0x7a, 0x2a)),
    });
    harness.Highlight(1);
    AppSettings.Quality = 20;
    QTest::mouseClick(w->chkPreview, Qt::LeftButton);
    QTRY_VERIFY(w->BoxResult().bWritten);
    QVERIFY(!Fixtures::SaveScreenshot(w, QStringLiteral("batch-preview")).isEmpty());
}

void TestScreenshots::optionsDialog()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    // The text needs 24 bytes with its terminator. qstrncpy cuts a longer one to fit and still
    // terminates it; sizeof gives the capacity only while OutputPath is an array, not a pointer.
    qstrncpy(AppSettings.OutputPath, "/home/user/Pictures/web", sizeof AppSettings.OutputPath);
    // Declared after the harness, so the dialog is destroyed before its parent window.
    TfmOption dialog(w);
    dialog.ExchangeOptions(false);
    // show() returns at once, where exec() would block until the dialog closed; the wait below
    // then lets it reach the screen.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!Fixtures::SaveScreenshot(&dialog, QStringLiteral("options-dialog")).isEmpty());
}

QTEST_MAIN(TestScreenshots)
#include "test_Screenshots.moc"
