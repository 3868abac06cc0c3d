// "More Conversion Options ...": the output directory, the quality,
// progressive files, the largest file size and the resizing and photo
// choices, loaded from and stored into the settings.
#include "AppSettings.h"
#include "Fixtures.h"
#include "ImageLibrary.h"
#include "Option.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Stores path in the file system's encoding. An empty path leaves an empty string, which the
// dialog loads as "same directory". qstrncpy cuts at the array's size and ends the text with a
// zero, so a longer path would be shortened here without a word.
void setOutputPath(const QString &path)
{
    // The array from encodeName is a temporary that lives to the end of this statement, long
    // enough for the copy.
    qstrncpy(AppSettings.OutputPath, QFile::encodeName(path).constData(), sizeof AppSettings.OutputPath);
}

} // namespace

// The tests share the global AppSettings, so a test sets the values it depends on and then builds
// its own TfmOption. ExchangeOptions(false) moves the settings into the controls; a click on OK or
// Cancel decides whether they travel back. Messages and folder questions go to the harness's fake,
// where the tests read what was said and queue the answers.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loadsTheSettings_data();
    void loadsTheSettings();
    void okChecksTheDirectory_data();
    void okChecksTheDirectory();
    void directoryTooLongIsRefusedNotCut();
    void qualityIsKeptWithinRange_data();
    void qualityIsKeptWithinRange();
    void sameDirectoryDropsTheTypedOne();
    void cancelKeepsBoth();
    void browseFillsTheField();
    void bothPagesOpenIt();
    void fileChoicesLoadAndStore_data();
    void fileChoicesLoadAndStore();
    void fileChoicesAreOffWithoutTheLibrary();
    void lookChoicesLoadAndStore_data();
    void lookChoicesLoadAndStore();
    void lookChoicesNeedTheLibrary();

private:
    std::unique_ptr<WindowHarness> m_harness;
};

void TestOptionsDialog::init()
{
    // The old harness must be gone before the new one starts. With the assignment alone the new
    // one would be built first, and the old one's destructor would then run over its fresh state.
    m_harness.reset();
    m_harness = std::make_unique<WindowHarness>();  // defaults, a fake for dialogs
}

void TestOptionsDialog::loadsTheSettings_data()
{
    QTest::addColumn<bool>("withDirectory");
    QTest::newRow("no output directory") << false;
    QTest::newRow("a stored directory") << true;
}

void TestOptionsDialog::loadsTheSettings()
{
    QFETCH(bool, withDirectory);
    // An empty name gives the harness's own folder, a directory that exists.
    const QString dir = m_harness->Path(QString());
    setOutputPath(withDirectory ? dir : QString());
    AppSettings.Quality = 65;
    TfmOption dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("More Conversion Options ..."));
    // Neither button is checked after construction, so a checked one further down can be credited
    // to ExchangeOptions. bothPagesOpenIt relies on this too.
    QVERIFY(!dialog.rbtnSame->isChecked() && !dialog.rbtnOutput->isChecked());
    QVERIFY(dialog.ExchangeOptions(false));
    // The stored path alone picks the button: empty checks rbtnSame, anything else rbtnOutput, and
    // the field and its Browse button are open just with the latter.
    QCOMPARE(dialog.rbtnSame->isChecked(), !withDirectory);
    QCOMPARE(dialog.rbtnOutput->isChecked(), withDirectory);
    QCOMPARE(dialog.edtOutputDir->isEnabled(), withDirectory);
    QCOMPARE(dialog.btnBrowse->isEnabled(), withDirectory);
    QCOMPARE(dialog.edtOutputDir->text(), withDirectory ? dir : QString());
    QCOMPARE(dialog.edtQuality->text(), QStringLiteral("65"));
}

void TestOptionsDialog::okChecksTheDirectory_data()
{
    QTest::addColumn<QString>("name");   // inside the temporary folder; "" for an empty field
    QTest::addColumn<bool>("accepted");
    QTest::newRow("existing directory") << "out" << true;
    // This row tells "exists" from "is a directory": a check for existence alone would let the
    // file through.
    QTest::newRow("existing file") << "file.txt" << false;
    QTest::newRow("missing") << "nowhere" << false;
    QTest::newRow("empty field") << "" << false;
}

void TestOptionsDialog::okChecksTheDirectory()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    // Makes what the rows name: "out" as a directory and "file.txt" as an empty file. "nowhere" is
    // left out on purpose, for the row that needs it missing.
    QDir().mkpath(m_harness->Path("out"));
    QFile file(m_harness->Path("file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // 80 is stored and 50 is typed below, so the number found afterwards tells whether OK stored
    // anything.
    AppSettings.Quality = 80;
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.rbtnOutput, Qt::LeftButton);
    QVERIFY(dialog.edtOutputDir->isEnabled() && dialog.btnBrowse->isEnabled());
    // The empty row needs its own case: Path of an empty name would be the temporary folder
    // itself, which exists and would be accepted.
    const QString text = name.isEmpty() ? QString() : m_harness->Path(name);
    dialog.edtOutputDir->setText(text);
    dialog.edtQuality->setText(QStringLiteral("50"));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);

    if (accepted) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(QFile::decodeName(AppSettings.OutputPath), text);
        QCOMPARE(AppSettings.Quality, 50);
        QVERIFY(m_harness->ui.messages.isEmpty());
    } else {
        // A refusal leaves the dialog open with the typed text still in the field, so that it can
        // be corrected.
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_harness->ui.last().caption, QStringLiteral("Error"));
        QCOMPARE(m_harness->ui.last().text,
                 QStringLiteral("Invalid output directory, please specify an existed directory."));
        // init starts from the defaults, where the path is empty, so an empty array here means it
        // was not touched. QByteArray treats empty and null as equal.
        QCOMPARE(QByteArray(AppSettings.OutputPath), QByteArray());
        QCOMPARE(AppSettings.Quality, 80);  // nothing is stored
        QCOMPARE(dialog.edtOutputDir->text(), text);
    }
}

void TestOptionsDialog::directoryTooLongIsRefusedNotCut()
{
    // A real directory whose path does not fit the 255 bytes of the setting:
    // cut, it would name another (its parent's) directory.
    const QString segment(90, QLatin1Char('d'));
    // Three segments of 90 and two slashes make 272 bytes before the folder's own path is added,
    // so 255 is exceeded wherever that folder lies. One long name would not do: file systems
    // commonly limit a single name to 255 bytes.
    const QString longDir = m_harness->Path(segment + '/' + segment + '/' + segment);
    QVERIFY(QDir().mkpath(longDir));
    QVERIFY(QFile::encodeName(longDir).size() > 255);
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    dialog.show();
    dialog.rbtnOutput->setChecked(true);
    dialog.edtOutputDir->setText(longDir);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(m_harness->ui.last().caption, QStringLiteral("Error"));
    // The directory exists, so the "Invalid output directory" message would also be an error but
    // the wrong one; the words looked for tell the two apart.
    QVERIFY(m_harness->ui.last().text.contains(QStringLiteral("too long")));
    QCOMPARE(QByteArray(AppSettings.OutputPath), QByteArray());
}

// Numbers outside 0 to 100 are moved to the nearer end, text without a leading number counts as 0,
// and what follows a number is dropped, so "75%" gives 75.
void TestOptionsDialog::qualityIsKeptWithinRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("150") << "150" << 100;
    QTest::newRow("-5") << "-5" << 0;
    QTest::newRow("letters") << "good" << 0;
    QTest::newRow("75%") << "75%" << 75;
}

void TestOptionsDialog::qualityIsKeptWithinRange()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.edtQuality->setText(typed);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(AppSettings.Quality, stored);
    // The corrected number is written back into the field as well, so the field and the setting
    // agree after OK. Unlike a bad directory, a bad quality is not refused.
    QCOMPARE(dialog.edtQuality->text(), QString::number(stored));
}

void TestOptionsDialog::sameDirectoryDropsTheTypedOne()
{
    setOutputPath(m_harness->Path(QString()));
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    dialog.show();
    QTest::mouseClick(dialog.rbtnSame, Qt::LeftButton);
    QVERIFY(!dialog.edtOutputDir->isEnabled() && !dialog.btnBrowse->isEnabled());
    // The text stays in the greyed field. The empty path stored below therefore comes from the
    // chosen button and not from an empty field.
    QVERIFY(!dialog.edtOutputDir->text().isEmpty());
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QByteArray(AppSettings.OutputPath), QByteArray());
}

void TestOptionsDialog::cancelKeepsBoth()
{
    const QString dir = m_harness->Path(QString());
    setOutputPath(dir);
    AppSettings.Quality = 70;
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    dialog.show();
    // Both controls are changed from what was loaded, so a Cancel that stored either of them would
    // show in the last two checks.
    QTest::mouseClick(dialog.rbtnSame, Qt::LeftButton);
    dialog.edtQuality->setText(QStringLiteral("20"));
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(QFile::decodeName(AppSettings.OutputPath), dir);
    QCOMPARE(AppSettings.Quality, 70);
}

void TestOptionsDialog::browseFillsTheField()
{
    setOutputPath(m_harness->Path(QString()));
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    dialog.show();
    // One answer is queued for two clicks. The first click takes it; the second finds the queue
    // empty, which the fake treats as a cancelled question, and the field must keep its text.
    m_harness->ui.folderAnswers.enqueue(QStringLiteral("/tmp"));
    QTest::mouseClick(dialog.btnBrowse, Qt::LeftButton);
    QCOMPARE(m_harness->ui.folderTitles.last(), QStringLiteral("Add Picture Directory"));
    QCOMPARE(dialog.edtOutputDir->text(), QStringLiteral("/tmp"));
    QTest::mouseClick(dialog.btnBrowse, Qt::LeftButton);  // cancelled
    QCOMPARE(dialog.edtOutputDir->text(), QStringLiteral("/tmp"));
}

void TestOptionsDialog::bothPagesOpenIt()
{
    TfmMain *w = m_harness->Open();
    const QString out = m_harness->Path("out");
    QDir().mkpath(out);
    QList<QPushButton *> openers{w->btnMoreOption, w->btnMoreOption2};
    for (QPushButton *opener : openers) {
        bool loaded = false;
        // Takes the place of the user while the dialog is open: it is called with the dialog, and
        // what it returns is the dialog's result. It captures loaded by reference, so it is set
        // again on each pass of the loop.
        m_harness->ui.onModal = [&](QDialog *d) {
            auto *dialog = qobject_cast<TfmOption *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            // A new TfmOption has neither button checked, so one that is checked here shows that
            // the opener loaded the settings before showing the dialog.
            loaded = dialog->rbtnSame->isChecked() || dialog->rbtnOutput->isChecked();
            dialog->rbtnOutput->setChecked(true);
            dialog->edtOutputDir->setText(out);
            dialog->edtQuality->setText(QStringLiteral("90"));
            dialog->btnOKClick();
            return dialog->result();
        };
        // Emptied on both passes; otherwise the path stored through the first button would still
        // be there and satisfy the check for the second.
        setOutputPath(QString());
        // The two buttons sit on different pages, and a page must be in front for its button to
        // take the click.
        w->pcMain->setCurrentWidget(opener == w->btnMoreOption ? w->tMore : w->tOne);
        QTest::mouseClick(opener, Qt::LeftButton);
        QVERIFY(loaded);
        QCOMPARE(QFile::decodeName(AppSettings.OutputPath), out);
        QCOMPARE(AppSettings.Quality, 90);
    }
}

// K counts 1024 bytes and M 1048576, in either case of letter: "200K" is 204800 and "2m" is
// 2097152. 40960 divides evenly by 1024 and is shown as "40K"; 50000 does not and is shown in
// bytes. 0 stands for no limit and is shown as an empty field. 3000M would be 3145728000, beyond
// an int, while 2047M, or 2146435072, still fits.
void TestOptionsDialog::fileChoicesLoadAndStore_data()
{
    QTest::addColumn<int>("storedBefore");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("storedAfter");
    QTest::newRow("none, 200K typed") << 0 << "" << "200K" << true << 204800;
    QTest::newRow("40K shown, emptied") << 40960 << "40K" << "" << true << 0;
    QTest::newRow("bytes shown as bytes") << 50000 << "50000" << "2m" << true << 2097152;
    QTest::newRow("a unit word is refused") << 40960 << "40K" << "40KB" << false << 40960;
    QTest::newRow("too large is refused") << 0 << "" << "3000M" << false << 0;
}

void TestOptionsDialog::fileChoicesLoadAndStore()
{
    QFETCH(int, storedBefore);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(int, storedAfter);
    // Must come before the dialog loads its settings: without the library the two controls under
    // test are disabled, and the click below would do nothing.
    QVERIFY(LoadImageLibrary());
    AppSettings.MaxSize = storedBefore;
    AppSettings.Progressive = false;
    AppSettings.Quality = 70;
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    QVERIFY(dialog.chkProgressive->isEnabled());
    QVERIFY(dialog.edtMaxSize->isEnabled());
    QVERIFY(!dialog.chkProgressive->isChecked());
    QCOMPARE(dialog.edtMaxSize->text(), shown);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.chkProgressive, Qt::LeftButton);
    dialog.edtMaxSize->setText(typed);
    dialog.edtQuality->setText(QStringLiteral("60"));
    // Counted just before OK, so that exactly one new message is expected for a refusal and none
    // for an accepted size.
    const int nMessages = m_harness->ui.messages.size();
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(AppSettings.MaxSize, storedAfter);
    // The click turned the box from off to on, so the expected setting equals accepted: on when
    // stored, still off when refused.
    QCOMPARE(AppSettings.Progressive, accepted);
    QCOMPARE(AppSettings.Quality, accepted ? 60 : 70);  // a refusal stores nothing
    QCOMPARE(m_harness->ui.messages.size(), nMessages + (accepted ? 0 : 1));
    // The message names the units as the field's label does.
    if (!accepted)
        QCOMPARE(m_harness->ui.last().text,
                 QStringLiteral("Invalid largest file size: give a number of bytes, or a number with K or M "
                                "after it (at most 2047M)."));
    FreeImageLibrary();
}

void TestOptionsDialog::fileChoicesAreOffWithoutTheLibrary()
{
    // The library counts its users, and one call gives back one of them. The loop runs until none
    // is left, since a single call might leave it loaded.
    while (ImageLibraryUserCount() > 0)
        FreeImageLibrary();
    // Both are set to something other than off and 0, so a store from the greyed controls that
    // cleared them would be noticed.
    AppSettings.Progressive = true;
    AppSettings.MaxSize = 40960;
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    QVERIFY(!dialog.chkProgressive->isEnabled());
    QVERIFY(!dialog.edtMaxSize->isEnabled());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(AppSettings.Progressive);  // kept for a library that has it
    QCOMPARE(AppSettings.MaxSize, 40960);
}

// Each resizing and photo choice as its check box, its setting and its key.
namespace {

struct LookChoice {
    const char *key;
    // A pointer to a member, not to a box: dialog.*c.box picks this choice's box out of whichever
    // dialog is at hand, so the table can be built before a dialog exists.
    QCheckBox *TfmOption::*box;
};

// A new entry needs a branch in lookValue, a line that sets it in lookChoicesLoadAndStore, and a
// change to the 5 that wraps the index there.
const LookChoice kLookChoices[] = {
    {"Resample", &TfmOption::chkSmooth},       {"Fit", &TfmOption::chkFitWithin},
    {"NoEnlarge", &TfmOption::chkNoEnlarge},   {"AutoOrient", &TfmOption::chkAutoOrient},
    {"KeepMetadata", &TfmOption::chkKeepMetadata},
};

// The choice's setting in s as 0 or 1.
int lookValue(const AppSettingsRecord &s, const char *key)
{
    // Wrapped in a QByteArray so that == compares the characters; between two plain pointers it
    // would compare addresses.
    const QByteArray k(key);
    if (k == "Resample")
        return s.Resample == ResampleSmooth;
    if (k == "Fit")
        return s.Fit == FitWithin;
    if (k == "NoEnlarge")
        return s.NoEnlarge;
    if (k == "AutoOrient")
        return s.AutoOrient;
    // The fall-through for the last key. A key without a branch above would also end here and read
    // KeepMetadata.
    return s.KeepMetadata;
}

} // namespace

void TestOptionsDialog::lookChoicesLoadAndStore_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(sizeof kLookChoices / sizeof kLookChoices[0]); ++i)
        QTest::newRow(kLookChoices[i].key) << i;
}

// One choice on in the settings shows checked alone; a click turns it off
// and another on, OK stores both and the file gets their keys.
void TestOptionsDialog::lookChoicesLoadAndStore()
{
    QFETCH(int, index);
    const LookChoice &choice = kLookChoices[index];
    // The choice after this one, wrapping round: index 4 gives (4 + 1) % 5 = 0, so the last row
    // turns on "Resample".
    const LookChoice &next = kLookChoices[(index + 1) % 5];
    QVERIFY(LoadImageLibrary());
    // All five settings are written from the one key, so exactly one is on whatever the defaults
    // are.
    AppSettings.Resample = QByteArray(choice.key) == "Resample" ? ResampleSmooth : ResampleNearest;
    AppSettings.Fit = QByteArray(choice.key) == "Fit" ? FitWithin : FitExact;
    AppSettings.NoEnlarge = QByteArray(choice.key) == "NoEnlarge";
    AppSettings.AutoOrient = QByteArray(choice.key) == "AutoOrient";
    AppSettings.KeepMetadata = QByteArray(choice.key) == "KeepMetadata";
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    for (const LookChoice &c : kLookChoices) {
        QVERIFY2((dialog.*c.box)->isEnabled(), c.key);
        // Compares addresses, which works because the loop and choice both refer to the entries of
        // the table itself and not to copies.
        QCOMPARE((dialog.*c.box)->isChecked(), &c == &choice);
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.*choice.box, Qt::LeftButton);
    QTest::mouseClick(dialog.*next.box, Qt::LeftButton);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    for (const LookChoice &c : kLookChoices)
        QCOMPARE(lookValue(AppSettings, c.key), int(&c == &next));

    // The checks so far read the settings in memory. From here the same values are looked for in
    // the file, first read back into a fresh record and then as plain text.
    QVERIFY(SaveSettings());
    AppSettingsRecord stored;
    Fixtures::ReadSettingsFile(m_harness->SettingsPath(), &stored);
    for (const LookChoice &c : kLookChoices)
        QCOMPARE(lookValue(stored, c.key), int(&c == &next));
    QFile file(m_harness->SettingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The line end is part of the match, so that "=1" is the whole value. The next check needs the
    // switched-off choice to be written as 0, not merely left out.
    QVERIFY(text.contains(QByteArray(next.key) + "=1\n"));
    QVERIFY(text.contains(QByteArray(choice.key) + "=0\n"));
    FreeImageLibrary();
}

// A library without the smooth stretch, the orientation and the metadata
// disables their boxes and leaves their settings as stored; the fit boxes
// stay.
void TestOptionsDialog::lookChoicesNeedTheLibrary()
{
    // Unloaded before the path is changed; with a user left, the load below could just join the
    // library already in memory.
    while (ImageLibraryUserCount() > 0)
        FreeImageLibrary();
    SetImageLibraryPath(GUI_TEST_NO_CHOICES_LIBRARY);
    QVERIFY(LoadImageLibrary());
    // One setting is off and two are on, so neither a store that clears greyed boxes nor one that
    // ticks them would go unnoticed.
    AppSettings.Resample = ResampleSmooth;
    AppSettings.AutoOrient = true;
    AppSettings.KeepMetadata = false;
    TfmOption dialog;
    dialog.ExchangeOptions(false);
    QVERIFY(!dialog.chkSmooth->isEnabled());
    QVERIFY(!dialog.chkAutoOrient->isEnabled());
    QVERIFY(!dialog.chkKeepMetadata->isEnabled());
    QVERIFY(dialog.chkFitWithin->isEnabled());
    QVERIFY(dialog.chkNoEnlarge->isEnabled());
    QVERIFY(dialog.chkSmooth->isChecked());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Changes a box that is still enabled. Its new value below shows that OK did store, so the
    // others were kept deliberately and not because nothing was written.
    QTest::mouseClick(dialog.chkFitWithin, Qt::LeftButton);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    QCOMPARE(AppSettings.Fit, FitWithin);
    QCOMPARE(AppSettings.Resample, ResampleSmooth);  // kept for a library that has it
    QVERIFY(AppSettings.AutoOrient);
    QVERIFY(!AppSettings.KeepMetadata);
    // Unloads this library before its path is dropped, so that a later load does not find it
    // again.
    while (ImageLibraryUserCount() > 0)
        FreeImageLibrary();
    SetImageLibraryPath(nullptr);
}

QTEST_MAIN(TestOptionsDialog)
#include "test_OptionsDialog.moc"
