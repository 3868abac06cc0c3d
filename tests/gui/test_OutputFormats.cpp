// The window's output formats: the options dialog's "Output format" and
// "Lossless" rows and what they grey, the names that follow the format, a
// lossless run that keeps each picture's size, and "All picture types" for
// Add Directory.
#include "AppSettings.h"
#include "Fixtures.h"
#include "ImageLibrary.h"
#include "Option.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

class TestOutputFormats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void formatAndLosslessGreyWhatTheyLeaveOut_data();
    void formatAndLosslessGreyWhatTheyLeaveOut();
    void formatsTheLibraryCannotWriteAreDisabled();
    void aRunWritesTheFormatAndLosslessKeepsTheSize();
    void theNewNameFollowsTheFormat();
    void allPictureTypesListsMoreThanJpg();

private:
    std::unique_ptr<WindowHarness> m_harness;
};

void TestOutputFormats::init()
{
    m_harness.reset();
    m_harness = std::make_unique<WindowHarness>();
    while (ImageLibraryUserCount() > 0)
        FreeImageLibrary();
    QVERIFY(LoadImageLibrary());
}

void TestOutputFormats::formatAndLosslessGreyWhatTheyLeaveOut_data()
{
    QTest::addColumn<int>("format");     // the item chosen
    QTest::addColumn<bool>("lossless");  // the box ticked
    QTest::addColumn<bool>("losslessOpen");
    QTest::addColumn<bool>("sizesOpen");   // quality, largest file, resizing
    QTest::addColumn<bool>("progressiveOpen");
    QTest::newRow("JPEG") << int(OutputFormat::Jpeg) << false << true << true << true;
    QTest::newRow("WebP: not progressive") << int(OutputFormat::WebP) << false << true << true << false;
    QTest::newRow("AVIF: nothing lossless") << int(OutputFormat::Avif) << true << false << true << false;
    QTest::newRow("JPEG XL lossless") << int(OutputFormat::Jxl) << true << true << false << false;
    QTest::newRow("JPEG lossless: progressive still") << int(OutputFormat::Jpeg) << true << true << false << true;
}

// Each choice of the format row opens and greys the rows it governs; OK
// stores the format and Lossless, the greyed values stay as they were.
void TestOutputFormats::formatAndLosslessGreyWhatTheyLeaveOut()
{
    QFETCH(int, format);
    QFETCH(bool, lossless);
    QFETCH(bool, losslessOpen);
    QFETCH(bool, sizesOpen);
    QFETCH(bool, progressiveOpen);
    AppSettings.Quality = 70;
    AppSettings.Progressive = true;
    AppSettings.Lossless = false;
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    QCOMPARE(dialog.cboFormat->count(), kOutputFormatCount);
    QCOMPARE(dialog.cboFormat->currentIndex(), int(OutputFormat::Jpeg));
    QVERIFY(WindowHarness::Show(&dialog));
    dialog.cboFormat->setCurrentIndex(format);
    if (lossless && dialog.chkLossless->isEnabled())
        QTest::mouseClick(dialog.chkLossless, Qt::LeftButton, {}, QPoint(8, dialog.chkLossless->height() / 2));

    QCOMPARE(dialog.chkLossless->isEnabled(), losslessOpen);
    for (QWidget *sized : std::initializer_list<QWidget *>{dialog.edtQuality, dialog.edtMaxSize, dialog.chkSmooth,
                                                             dialog.chkFitWithin, dialog.chkNoEnlarge,
                                                             dialog.chkAutoOrient})
        QCOMPARE(sized->isEnabled(), sizesOpen);
    QCOMPARE(dialog.chkProgressive->isEnabled(), progressiveOpen);
    QVERIFY(dialog.chkKeepMetadata->isEnabled());

    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(int(AppSettings.Format), format);
    QCOMPARE(AppSettings.Lossless, lossless && losslessOpen);
    QCOMPARE(AppSettings.Quality, 70);
    QVERIFY(AppSettings.Progressive);  // greyed or not, unchanged
    QVERIFY(SaveSettings());
    QFile file(m_harness->SettingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Format=" + QByteArray(OutputFormatName(OutputFormat(format))) + "\n"));
}

// Without a library every format but JPEG is greyed in the list, as is
// Lossless; the stored choices stay for a library that has them.
void TestOutputFormats::formatsTheLibraryCannotWriteAreDisabled()
{
    while (ImageLibraryUserCount() > 0)
        FreeImageLibrary();
    AppSettings.Format = OutputFormat::WebP;
    AppSettings.Lossless = true;
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    const auto *items = qobject_cast<QStandardItemModel *>(dialog.cboFormat->model());
    QVERIFY(items);
    for (int i = 0; i < kOutputFormatCount; ++i)
        QCOMPARE(items->item(i)->isEnabled(), i == int(OutputFormat::Jpeg));
    QCOMPARE(dialog.cboFormat->currentIndex(), int(OutputFormat::WebP));
    QVERIFY(!dialog.chkLossless->isEnabled());
    QVERIFY(WindowHarness::Show(&dialog));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(AppSettings.Format, OutputFormat::WebP);
    QVERIFY(AppSettings.Lossless);
}

// A WebP run writes NAME_small.webp at the new size; with Lossless the size
// fields are greyed, a size they could not take is not refused, and each
// picture keeps its own size.
void TestOutputFormats::aRunWritesTheFormatAndLosslessKeepsTheSize()
{
    TfmMain *w = m_harness->Open();
    const QString a = m_harness->Picture("a.jpg", 64, 48, Qt::red);
    m_harness->AddPictures({a});
    w->btnSelAllClick();
    w->edtWidth->setText(QStringLiteral("32"));
    w->edtHeight->setText(QStringLiteral("24"));
    AppSettings.Format = OutputFormat::WebP;
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(m_harness->ui.last().text, QStringLiteral("1 picture converted successfully."));
    QCOMPARE(Fixtures::PictureSize(m_harness->Path("a_small.webp")), QSize(32, 24));

    // Lossless, chosen in the dialog.
    m_harness->ui.onModal = [](QDialog *d) {
        auto *dialog = qobject_cast<TfmOption *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->cboFormat->setCurrentIndex(int(OutputFormat::Jpeg));
        dialog->chkLossless->setChecked(true);
        dialog->btnOKClick();
        return dialog->result();
    };
    QTest::mouseClick(w->btnMoreOption, Qt::LeftButton);
    QVERIFY(AppSettings.Lossless);
    QVERIFY(!w->edtWidth->isEnabled() && !w->edtHeight->isEnabled());
    w->edtWidth->setText(QStringLiteral("5"));
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(m_harness->ui.last().text, QStringLiteral("1 picture converted successfully."));
    QCOMPARE(Fixtures::PictureSize(m_harness->Path("a_small.jpg")), QSize(64, 48));
    QCOMPARE(AppSettings.Width, 32);  // the greyed field is not stored
}

// The single picture's new name takes the format's extension, made for the
// picture or typed, and goes back to .jpg with JPEG.
void TestOutputFormats::theNewNameFollowsTheFormat()
{
    TfmMain *w = m_harness->Open();
    const QString a = m_harness->Picture("beach.JPG", 40, 30, Qt::blue);
    AppSettings.Format = OutputFormat::Avif;
    m_harness->BrowsePicture(a);
    QCOMPARE(w->edtNewPic->text(), QStringLiteral("beach_small.avif"));

    const auto choose = [&](OutputFormat nFormat) {
        m_harness->ui.onModal = [nFormat](QDialog *d) {
            auto *dialog = qobject_cast<TfmOption *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->cboFormat->setCurrentIndex(int(nFormat));
            dialog->btnOKClick();
            return dialog->result();
        };
        QTest::mouseClick(w->btnMoreOption2, Qt::LeftButton);
    };
    choose(OutputFormat::Jpeg);
    QCOMPARE(w->edtNewPic->text(), QStringLiteral("beach_small.jpg"));
    w->edtNewPic->setText(QStringLiteral("holiday.png"));
    choose(OutputFormat::Jxl);
    QCOMPARE(w->edtNewPic->text(), QStringLiteral("holiday.jxl"));
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    QCOMPARE(m_harness->ui.last().text, QStringLiteral("Congratulations, picture conversion completed successfully."));
    QVERIFY(QFile::exists(m_harness->Path("holiday.jxl")));
}

// Add Directory lists *.jpg alone, as always, unless "All picture types" is
// ticked; then every type the library reads, and the box is kept.
void TestOutputFormats::allPictureTypesListsMoreThanJpg()
{
    TfmMain *w = m_harness->Open();
    QVERIFY(QDir().mkpath(m_harness->Path("pics")));
    const QString jpg = m_harness->Picture("pics/a.jpg", 20, 20, Qt::red);
    QImage png(20, 10, QImage::Format_RGB32);
    png.fill(Qt::green);
    QVERIFY(png.save(m_harness->Path("pics/b.PNG")));
    QVERIFY(Fixtures::MakeJunk(m_harness->Path("pics/notes.txt"), 10));
    QVERIFY(!w->chkAllTypes->isChecked());
    QVERIFY(w->chkAllTypes->isEnabled());

    m_harness->ui.folderAnswers.enqueue(m_harness->Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(m_harness->RowPaths(), QStringList({jpg}));

    QTest::mouseClick(w->chkAllTypes, Qt::LeftButton);
    m_harness->ui.folderAnswers.enqueue(m_harness->Path("pics"));
    QTest::mouseClick(w->btnAddDir, Qt::LeftButton);
    QCOMPARE(m_harness->RowPaths(), QStringList({jpg, m_harness->Path("pics/b.PNG")}));

    m_harness->Close();
    AppSettingsRecord saved;
    Fixtures::ReadSettingsFile(m_harness->SettingsPath(), &saved);
    QVERIFY(saved.AllPictureTypes);
    w = m_harness->Open();
    QVERIFY(w->chkAllTypes->isChecked());
}

QTEST_MAIN(TestOutputFormats)
#include "test_OutputFormats.moc"
