// "Convert One Picture": choosing the picture, the region fields and the
// outline that follows them, the checks and the question of "Convert Now!",
// the outline a drag turns into the region, and the picture a double click
// brings over from the batch list.
#include "AppSettings.h"
#include "Option.h"
#include "Fixtures.h"
#include "PicPanel.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

// QCOMPARE needs an equality test for RECT. It is called from inside Qt's templates and found
// through RECT's own scope, so this operator and toString() below stand outside the unnamed
// namespace, where that lookup would not see them.
static bool operator==(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives QCOMPARE the text for a failed comparison, such as "(0, 0, 50, 30)", in the order left,
// top, right, bottom. QTest::toString() allocates the array and the test library deletes it, so a
// pointer to static or local storage must not be returned here.
static char *toString(const RECT &r)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom));
}

namespace {

// Hashes the whole content, so two calls tell whether a file was rewritten between them, even at
// equal length. A file that cannot be opened gives an empty array, which differs from a real
// 32-byte digest.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Sends the text key by key, so the field's change handling runs on each partial value: "120"
// passes through "1" and "12". The old text is cleared first, or the keys would be added to it.
// The field must be enabled, since a disabled widget ignores keys; the region fields are so only
// once rbtnPart is chosen.
void typeInto(SpinEdit *field, const QString &text)
{
    field->setText(QString());
    QTest::keyClicks(field, text);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test builds its own WindowHarness, drives the real widgets, and reads the
// results from the fields, the panel's Selection(), the messages recorded in harness.ui and the
// files written. AppSettings is global state that the page stores into on "Convert Now!", so
// checks on it belong after that click.
class TestOnePicPage : public QObject
{
    Q_OBJECT

private slots:
    void browseMakesANewNameOnce_data();
    void browseMakesANewNameOnce();
    void regionFieldsAreLimitedToThePicture();
    void outlineFollowsTheFields();
    void fullPictureHidesTheOutline();
    void convertChecksThePage_data();
    void convertChecksThePage();
    void convertBeforeAnyRefreshFails();
    void overwriteIsAskedFirst_data();
    void overwriteIsAskedFirst();
    void refreshRefusesWhatIsNoPicture_data();
    void refreshRefusesWhatIsNoPicture();
    void doubleClickBringsThePictureOver();
    void doubleClickOnAVanishedPicture();
    void convertsTheOutlinedRegion();
    void draggingTheOutlineSetsTheRegion();
    void keysMoveAndResizeTheOutline_data();
    void keysMoveAndResizeTheOutline();
    void doubleClickShowsTheRegionToConvert();
    void autoOrientShowsThePhotoUprightAndCutsTheRegionThere();

private:
    // Browses to picture on the single page of w (a new window when null).
    TfmMain *openOnPicture(WindowHarness &harness, const QString &picture, TfmMain *w = nullptr);
    // The window on a 400 x 200 picture, red on the left, blue on the right.
    TfmMain *openOnSplitPicture(WindowHarness &harness);
};

// Passes a failure back as null, because QVERIFY returns without a value and cannot be used in a
// function that returns a pointer. Callers must check the result with QVERIFY before using it.
TfmMain *TestOnePicPage::openOnSplitPicture(WindowHarness &harness)
{
    const QString source = harness.Path("split.jpg");
    if (!Fixtures::MakeSplitPicture(source, 400, 200, Qt::red, Qt::blue))
        return nullptr;
    return openOnPicture(harness, source);
}

// Passing an open window lets a test fill fields before the picture arrives, as
// regionFieldsAreLimitedToThePicture() does. The browsing goes through the harness, so w has to be
// the window that same harness opened.
TfmMain *TestOnePicPage::openOnPicture(WindowHarness &harness, const QString &picture, TfmMain *w)
{
    if (!w)
        w = harness.Open();
    harness.BrowsePicture(picture);
    return w;
}

void TestOnePicPage::browseMakesANewNameOnce_data()
{
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("newName");
    // The text goes in before the extension, and the extension keeps its case.
    QTest::newRow("appended text") << "_web" << "beach.JPG" << "beach_web.JPG";
    // With nothing to append, "_small" is used, so the suggested name still differs from the
    // source.
    QTest::newRow("no appended text") << "" << "beach.jpg" << "beach_small.jpg";
    // Only the last dot starts the extension: "a.b.jpg" splits into "a.b" and ".jpg".
    QTest::newRow("several dots") << "_web" << "a.b.jpg" << "a.b_web.jpg";
}

void TestOnePicPage::browseMakesANewNameOnce()
{
    QFETCH(QString, appended);
    QFETCH(QString, picture);
    QFETCH(QString, newName);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    // qstrncpy stops at the size of the array and ends it with a zero byte, so a longer text would
    // be cut, not run over.
    qstrncpy(AppSettings.AppendText, appended.toUtf8().constData(), sizeof AppSettings.AppendText);
    const QString first = harness.Picture(picture, 40, 30, Qt::red);
    harness.BrowsePicture(first);
    // The JPEG filter first, then every type the library reads.
    QCOMPARE(harness.ui.fileFilters.last().split(";;").first(), QStringLiteral("Picture Files (*.jpg)"));
    QVERIFY(harness.ui.fileFilters.last().contains(QStringLiteral("*.heic")));
    QCOMPARE(w->edtPicName->text(), first);
    QCOMPARE(w->edtNewPic->text(), newName);
    QVERIFY(w->Panel()->HasPicture());

    // A second picture keeps the name made for the first.
    const QString second = harness.Picture("other.jpg", 50, 30, Qt::blue);
    // The sizes differ, 40 x 30 against 50 x 30, so PictureRect() proves that the second picture
    // is loaded although the new name stays the same.
    harness.BrowsePicture(second);
    QCOMPARE(w->edtPicName->text(), second);
    QCOMPARE(w->edtNewPic->text(), newName);
    QCOMPARE(w->Panel()->PictureRect(), (RECT{0, 0, 50, 30}));

    QTest::mouseClick(w->btnBrowse, Qt::LeftButton);  // cancelled
    QCOMPARE(w->edtPicName->text(), second);
}

void TestOnePicPage::regionFieldsAreLimitedToThePicture()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    // Both values go in before a picture is there to limit them, so the checks below show what the
    // arriving limits do to text already in the fields.
    w->edtConvWidth->setText(QStringLiteral("900"));  // above the coming limit
    w->edtConvTop->setText(QStringLiteral("100"));
    openOnPicture(harness, harness.Picture("p.jpg", 640, 480, Qt::gray), w);
    // Left and Top are positions counted from 0, so they end one below the size: 639 for a width
    // of 640. Width and Height are amounts and may reach the full size.
    QCOMPARE(w->edtConvLeft->maximum(), 639);
    QCOMPARE(w->edtConvTop->maximum(), 479);
    QCOMPARE(w->edtConvWidth->maximum(), 640);
    QCOMPARE(w->edtConvHeight->maximum(), 480);
    // 900 is cut to the new limit of 640, while Top at 100 and the untouched Height of 200 lie
    // within their limits and stay.
    QCOMPARE(w->edtConvWidth->text(), QStringLiteral("640"));
    QCOMPARE(w->edtConvTop->text(), QStringLiteral("100"));
    QCOMPARE(w->edtConvHeight->text(), QStringLiteral("200"));
}

void TestOnePicPage::outlineFollowsTheFields()
{
    WindowHarness harness;
    TfmMain *w = openOnPicture(harness, harness.Picture("p.jpg", 400, 300, Qt::darkGreen));
    PicPanel *panel = w->Panel();
    QVERIFY(!panel->IsSelectionShown());
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    QVERIFY(panel->IsSelectionShown());
    QVERIFY(w->edtConvLeft->isEnabled() && w->edtConvHeight->isEnabled());
    // The region a new window starts with. Right and bottom are exclusive, so right is Left +
    // Width: 0 + 300.
    QCOMPARE(panel->Selection(), (RECT{0, 0, 300, 200}));

    typeInto(w->edtConvLeft, QStringLiteral("50"));
    typeInto(w->edtConvWidth, QStringLiteral("120"));
    // Left 50 plus Width 120 gives right 170. Moving Left alone keeps the width, and the outline
    // follows without any button being pressed.
    QCOMPARE(panel->Selection(), (RECT{50, 0, 170, 200}));
    typeInto(w->edtConvWidth, QStringLiteral("0"));   // no width: the outline stays
    QCOMPARE(panel->Selection(), (RECT{50, 0, 170, 200}));
    w->edtConvWidth->setText(QString());
    QCOMPARE(panel->Selection(), (RECT{50, 0, 170, 200}));
    typeInto(w->edtConvWidth, QStringLiteral("390")); // past the right edge: clamped
    // 50 + 390 would be 440, so the outline ends at the picture's 400 columns. The field keeps
    // what was typed; correcting it during typing would disturb the user's entry.
    QCOMPARE(panel->Selection().right, 400);
    QCOMPARE(w->edtConvWidth->text(), QStringLiteral("390"));
    // Stepping must reach the outline in the same way as typing does.
    w->edtConvTop->stepBy(10);
    QCOMPARE(panel->Selection().top, 10);
}

void TestOnePicPage::fullPictureHidesTheOutline()
{
    WindowHarness harness;
    TfmMain *w = openOnPicture(harness, harness.Picture("p.jpg", 400, 300, Qt::darkGreen));
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    QTest::mouseClick(w->rbtnFull, Qt::LeftButton);
    QVERIFY(!w->Panel()->IsSelectionShown());
    // The fields are greyed out but keep their values, so choosing the part again can go on from
    // them.
    for (SpinEdit *field : {w->edtConvLeft, w->edtConvTop, w->edtConvWidth, w->edtConvHeight})
        QVERIFY(!field->isEnabled());
    // Selection() can still be read while the outline is hidden. setText() works on a disabled
    // field too, so the line below really changes Left, and neither the stored rectangle nor its
    // visibility may react.
    const RECT before = w->Panel()->Selection();
    w->edtConvLeft->setText(QStringLiteral("77"));
    QCOMPARE(w->Panel()->Selection(), before);
    QVERIFY(!w->Panel()->IsSelectionShown());
}

void TestOnePicPage::convertChecksThePage_data()
{
    QTest::addColumn<QString>("newWidth");
    QTest::addColumn<QString>("newHeight");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("message");
    // Both sizes are wrong here, which pins the order of the checks: the width is reported first
    // and the height is not mentioned.
    QTest::newRow("both sizes 0") << "0" << "0" << "x.jpg" << "Invalid new image width!";
    QTest::newRow("negative width") << "-4" << "50" << "x.jpg" << "Invalid new image width!";
    QTest::newRow("height 0") << "50" << "0" << "x.jpg" << "Invalid new image height!";
    QTest::newRow("no name") << "50" << "50" << "" << "Please specify a file name for the new picture!";
    // 300 one-byte characters exceed the 259 bytes allowed. The sizes in this row are valid, so
    // the name alone causes the refusal.
    QTest::newRow("name too long") << "50" << "50" << QString(300, QLatin1Char('n'))
                                   << "The new picture's name is too long; it may hold at most 259 bytes.";
}

void TestOnePicPage::convertChecksThePage()
{
    QFETCH(QString, newWidth);
    QFETCH(QString, newHeight);
    QFETCH(QString, newName);
    QFETCH(QString, message);
    WindowHarness harness;
    TfmMain *w = openOnPicture(harness, harness.Picture("p.jpg", 100, 80, Qt::red));
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    // A value other than the starting 0, so that the stored OneSelLeft can be told from one that
    // was never written.
    w->edtConvLeft->setText(QStringLiteral("5"));
    w->edtNewWidth2->setText(newWidth);
    w->edtNewHeight2->setText(newHeight);
    w->edtNewPic->setText(newName);
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    // Exactly one message: the checks stop at the first failure instead of reporting each in turn.
    QCOMPARE(harness.ui.messages.size(), 1);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("Error"));
    QCOMPARE(harness.ui.last().text, message);
    // The region was stored before the refusal; the new size was not.
    QCOMPARE(AppSettings.OneSelLeft, 5);
    QVERIFY(!AppSettings.OneFullPic);
    // No row enters 640 as the width, so this value shows that the refused size never reached the
    // settings.
    QCOMPARE(AppSettings.OneNewWidth, 640);
    // The source is still the only JPEG in the folder, so a refusal leaves no output file behind.
    QCOMPARE(QDir(harness.Path(QString())).entryList({"*.jpg"}), QStringList({"p.jpg"}));
}

// No picture has been chosen, but the page is otherwise filled in. The name is set so that the
// name check passes and the failure comes from the conversion itself, reported as "Information"
// and not as "Error".
void TestOnePicPage::convertBeforeAnyRefreshFails()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    w->pcMain->setCurrentWidget(w->tOne);
    w->edtNewPic->setText(QStringLiteral("x.jpg"));
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    QCOMPARE(harness.ui.last().caption, QStringLiteral("Information"));
    QCOMPARE(harness.ui.last().text, QStringLiteral("Sorry, picture conversion failed."));
    // The wait state has to be ended on the failing path as well; a depth above 0 would mean that
    // one was begun and left open.
    QCOMPARE(harness.ui.waitDepth, 0);
}

void TestOnePicPage::overwriteIsAskedFirst_data()
{
    QTest::addColumn<QString>("newName");     // "<source>" stands for the full path
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    // The answer travels as an int and is cast back to UiSeam::Answer in the test.
    QTest::newRow("full path, No") << "<source>" << true << int(UiSeam::Answer::No) << false;
    QTest::newRow("full path, Cancel") << "<source>" << true << int(UiSeam::Answer::Cancel) << false;
    QTest::newRow("full path, Yes") << "<source>" << true << int(UiSeam::Answer::Yes) << true;
    // A bare name is completed with the folder and extension before the check, so "beach" means
    // the source beach.jpg itself and has to raise the question.
    QTest::newRow("base name lands on it, No") << "beach" << true << int(UiSeam::Answer::No) << false;
    // An answer is queued here too, although no question is expected. Were one asked, No would be
    // given and the missing beach2.jpg would show it.
    QTest::newRow("other name") << "beach2.jpg" << false << int(UiSeam::Answer::No) << false;
}

void TestOnePicPage::overwriteIsAskedFirst()
{
    QFETCH(QString, newName);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    WindowHarness harness;
    const QString source = harness.Picture("beach.jpg", 120, 90, Qt::yellow);
    // Taken before the window touches the file, as the reference for whether the source was
    // replaced.
    const QByteArray before = digest(source);
    TfmMain *w = openOnPicture(harness, source);
    w->edtNewPic->setText(newName == "<source>" ? source : newName);
    // Half of 120 x 90, so a replaced source shows by its size as well as by its digest.
    w->edtNewWidth2->setText(QStringLiteral("60"));
    w->edtNewHeight2->setText(QStringLiteral("45"));
    // The question is asked and answered inside the click below, so the answer must be queued
    // before it.
    harness.ui.answers.enqueue(UiSeam::Answer(answer));
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);

    // The list is tested for emptiness before first() is called, which needs an element. The
    // question comes ahead of the closing message, so it is looked for in first place and not in
    // the last.
    const bool wasAsked = !harness.ui.messages.isEmpty()
                          && harness.ui.messages.first().caption == QStringLiteral("Confirmation");
    QCOMPARE(wasAsked, asked);
    if (asked) {
        const FakeUi::Message question = harness.ui.messages.first();
        QCOMPARE(question.icon, UiSeam::Icon::Question);
        QCOMPARE(question.buttons, UiSeam::Buttons::YesNoCancel);
        QCOMPARE(question.text, QStringLiteral("Are you sure to overwrite the existed picture: %1 ?").arg(source));
    }
    // Covers both directions: No and Cancel leave the source byte for byte as it was, and Yes
    // changes it.
    QCOMPARE(digest(source) != before, replaced);
    if (replaced)
        QCOMPARE(Fixtures::PictureSize(source), QSize(60, 45));
    if (!asked) {
        QCOMPARE(harness.ui.last().text,
                 QStringLiteral("Congratulations, picture conversion completed successfully."));
        QCOMPARE(Fixtures::PictureSize(harness.Path("beach2.jpg")), QSize(60, 45));
    }
}

void TestOnePicPage::refreshRefusesWhatIsNoPicture_data()
{
    QTest::addColumn<QString>("name");     // inside the temporary folder
    QTest::addColumn<QString>("message");  // "%1" is the full path; "" for none
    QTest::newRow("missing") << "gone.jpg" << "Picture file \"%1\" not found!";
    // The path exists in this row, but a directory does not count as a picture file and gets the
    // same message as a missing one.
    QTest::newRow("a directory") << "folder" << "Picture file \"%1\" not found!";
    // The file exists and has an acceptable name, but its content cannot be shown. The refusal is
    // silent, which the empty message stands for.
    QTest::newRow("not a picture") << "junk.jpg" << "";
    // The name alone is 270 bytes, above the limit of 259 before the folder is even added.
    QTest::newRow("too long") << QString(270, QLatin1Char('l'))
                              << "The picture file's path is too long; it may hold at most 259 bytes.";
}

void TestOnePicPage::refreshRefusesWhatIsNoPicture()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    WindowHarness harness;
    QDir().mkpath(harness.Path("folder"));
    Fixtures::MakeJunk(harness.Path("junk.jpg"), 2000);
    const QString shown = harness.Picture("shown.jpg", 70, 50, Qt::cyan);
    // A good picture is loaded first, so there is something for the failed refresh to leave
    // untouched.
    TfmMain *w = openOnPicture(harness, shown);
    // Differs from the name made while browsing, so a refresh that made a new name would be
    // noticed.
    w->edtNewPic->setText(QStringLiteral("kept.jpg"));
    const QString path = harness.Path(name);
    w->edtPicName->setText(path);
    QTest::mouseClick(w->btnRefresh, Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(harness.ui.messages.isEmpty());
    } else {
        QCOMPARE(harness.ui.last().caption, QStringLiteral("Error"));
        // arg() is used only where the text has a "%1"; without a place marker Qt would print a
        // warning.
        QCOMPARE(harness.ui.last().text, message.contains("%1") ? message.arg(path) : message);
    }
    // The panel and the fields keep the picture shown before.
    QCOMPARE(w->Panel()->PictureRect(), (RECT{0, 0, 70, 50}));
    QCOMPARE(w->edtNewPic->text(), QStringLiteral("kept.jpg"));
    QCOMPARE(w->edtConvWidth->maximum(), 70);

    w->edtPicName->clear();  // an empty name does nothing at all
    harness.ui.messages.clear();
    QTest::mouseClick(w->btnRefresh, Qt::LeftButton);
    QVERIFY(harness.ui.messages.isEmpty());
}

void TestOnePicPage::doubleClickBringsThePictureOver()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString first = harness.Picture("first.jpg", 90, 60, Qt::red);
    const QString second = harness.Picture("second.jpg", 160, 100, Qt::blue);
    harness.AddPictures({first, second});

    // Adding pictures leaves a row highlighted, so the highlight has to be removed to reach the
    // case without one.
    w->lvPic->clearSelection();
    w->lvPicDblClick();  // no highlighted row: nothing happens
    QCOMPARE(w->pcMain->currentWidget(), w->tMore);

    // Row 1 is the second picture. Opening it, and not the first, shows that the clicked row
    // decides which picture comes over.
    const QRect row = harness.Row(1).rect();
    const QPoint onName(row.left() + 120, row.center().y());
    // Qt's item views accept a double click only on the item pressed last, so a plain click on the
    // same spot has to go first.
    QTest::mouseClick(w->lvPic->viewport(), Qt::LeftButton, Qt::NoModifier, onName);
    QTest::mouseDClick(w->lvPic->viewport(), Qt::LeftButton, Qt::NoModifier, onName);
    QCOMPARE(w->pcMain->currentWidget(), w->tOne);
    // The pages are also enabled and disabled in turn, so controls on the page that is out of
    // sight cannot be operated.
    QVERIFY(w->tOne->isEnabled() && !w->tMore->isEnabled());
    QCOMPARE(w->edtPicName->text(), second);
    // The new name is made from the picture that came over, just as after browsing.
    QCOMPARE(w->edtNewPic->text(), QStringLiteral("second_small.jpg"));
    QCOMPARE(w->Panel()->PictureRect(), (RECT{0, 0, 160, 100}));
    QCOMPARE(w->edtConvWidth->maximum(), 160);

    // "Convert Now!" converts the picture that came over.
    w->edtNewWidth2->setText(QStringLiteral("32"));
    w->edtNewHeight2->setText(QStringLiteral("20"));
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text,
             QStringLiteral("Congratulations, picture conversion completed successfully."));
    QCOMPARE(Fixtures::PictureSize(harness.Path("second_small.jpg")), QSize(32, 20));
    // Blue tells the second picture from the red first one. Near() allows for the small colour
    // changes of JPEG compression.
    QVERIFY(Fixtures::Near(Fixtures::CentreColour(Fixtures::DrawPicture(harness.Path("second_small.jpg"), 32, 20)),
                           Qt::blue));

    // Back on the batch page the list is as it was.
    w->pcMain->setCurrentWidget(w->tMore);
    QCOMPARE(harness.RowPaths(), QStringList({first, second}));
}

void TestOnePicPage::doubleClickOnAVanishedPicture()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    const QString picture = harness.Picture("gone.jpg", 90, 60, Qt::red);
    harness.AddPictures({picture});
    // Removed only after it was added, so the list still holds a row for a file that is gone.
    QVERIFY(QFile::remove(picture));
    // Relies on the row that AddPictures() left highlighted; without one the call would do
    // nothing.
    w->lvPicDblClick();
    // The page changes and takes the name even though the picture cannot be loaded. The user
    // learns of it on converting or refreshing, each with its own message.
    QCOMPARE(w->pcMain->currentWidget(), w->tOne);
    QCOMPARE(w->edtPicName->text(), picture);
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, QStringLiteral("Sorry, picture conversion failed."));
    // The details name the step that failed and the system's reason, while the main text stays
    // general.
    QCOMPARE(harness.ui.last().details, QStringLiteral("read: No such file or directory"));
    QTest::mouseClick(w->btnRefresh, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, QStringLiteral("Picture file \"%1\" not found!").arg(picture));
}

void TestOnePicPage::convertsTheOutlinedRegion()
{
    WindowHarness harness;
    TfmMain *w = openOnSplitPicture(harness);
    QVERIFY(w);
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    // With Width still at 300 the outline is clamped for a moment, as 250 + 300 passes 400. The
    // final rectangle is right only because the later fields are applied to the Left that was
    // typed, not to a clamped one.
    typeInto(w->edtConvLeft, QStringLiteral("250"));
    typeInto(w->edtConvTop, QStringLiteral("20"));
    typeInto(w->edtConvWidth, QStringLiteral("100"));
    typeInto(w->edtConvHeight, QStringLiteral("150"));
    QCOMPARE(w->Panel()->Selection(), (RECT{250, 20, 350, 170}));
    w->edtNewWidth2->setText(QStringLiteral("50"));
    w->edtNewHeight2->setText(QStringLiteral("75"));
    // The extension is replaced: "right.png" is written as right.jpg, which is the name checked
    // below.
    w->edtNewPic->setText(QStringLiteral("right.png"));
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);

    QCOMPARE(harness.ui.last().text,
             QStringLiteral("Congratulations, picture conversion completed successfully."));
    const QString output = harness.Path("right.jpg");
    QCOMPARE(Fixtures::PictureSize(output), QSize(50, 75));
    // Columns 250 to 349 lie wholly in the blue half, which starts at 200. A conversion of the
    // full picture would have the colour border at its centre.
    QVERIFY(Fixtures::Near(Fixtures::CentreColour(Fixtures::DrawPicture(output, 50, 75)), Qt::blue));
    QCOMPARE(AppSettings.OneSelLeft, 250);
    QCOMPARE(AppSettings.OneSelHeight, 150);
    QCOMPARE(AppSettings.OneNewWidth, 50);

    // A later filling of the page puts back what Convert Now stored.
    w->edtNewWidth2->setText(QStringLiteral("999"));
    // 999 was never converted and so never stored; the refresh fills the field from the settings,
    // which hold 50.
    QTest::mouseClick(w->btnRefresh, Qt::LeftButton);
    QCOMPARE(w->edtNewWidth2->text(), QStringLiteral("50"));
}

namespace {

// Drags the outline's edge at picture point (px, py) of panel by delta.
void dragOutline(PicPanel *panel, int px, int py, const QPoint &delta)
{
    QWidget *viewport = panel->viewport();
    // Turns a picture point into a viewport point: the picture starts 32 pixels in, and scrolling
    // shifts it back. Unscrolled, (99, 50) becomes (131, 82).
    const QPoint from(px + 32 - panel->ScrollX(), py + 32 - panel->ScrollY());
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The drag needs its own move event before the release. Releasing at the same point leaves the
    // result to the move.
    QTest::mouseMove(viewport, from + delta);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + delta);
}

// Texts, not numbers, in the order Left, Top, Width, Height, so a comparison covers what the user
// sees in the fields.
QStringList regionTexts(TfmMain *w)
{
    return {w->edtConvLeft->text(), w->edtConvTop->text(), w->edtConvWidth->text(),
            w->edtConvHeight->text()};
}

// True when the screen shows widget as it paints itself now: nothing of it
// was left stale.
bool shownAsPainted(QWidget *widget)
{
    // The grab below is taken from the top-level window, so the widget's place inside that window
    // is needed.
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    const QImage shown = widget->screen()
                             ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // grab() paints the widget afresh, whatever is on the screen. Both images are brought to one
    // format first, so a mere difference in pixel format cannot make them unequal.
    const QImage painted = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown == painted;
}

} // namespace

void TestOnePicPage::draggingTheOutlineSetsTheRegion()
{
    WindowHarness harness;
    TfmMain *w = openOnSplitPicture(harness);
    QVERIFY(w);
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    typeInto(w->edtConvWidth, QStringLiteral("100"));
    typeInto(w->edtConvHeight, QStringLiteral("100"));
    PicPanel *panel = w->Panel();
    QCOMPARE(panel->Selection(), (RECT{0, 0, 100, 100}));

    // The right edge, then the left edge, into the blue half; the bottom
    // edge past the picture stops at its last row.
    dragOutline(panel, 99, 50, QPoint(250, 0));
    // The outline's right is 100 but its last column is 99, so the edge is taken at 99. Moved by
    // 250 it gives right 350, and Width follows.
    QCOMPARE(regionTexts(w), QStringList({"0", "0", "350", "100"}));
    // Left at 0 cannot step down; every change so far painted.
    QTest::qWait(50);
    QTRY_VERIFY(shownAsPainted(w->edtConvLeft));
    // Moving the left edge keeps the right one at 350, so both fields change: Left becomes 260 and
    // Width 350 - 260 = 90.
    dragOutline(panel, 0, 50, QPoint(260, 0));
    // Column 300 lies between the new edges 260 and 350, so the point meets the bottom edge away
    // from the corners. 99 + 400 is far past the picture, and the bottom stops at 200.
    dragOutline(panel, 300, 99, QPoint(0, 400));
    QCOMPARE(panel->Selection(), (RECT{260, 0, 350, 200}));
    QCOMPARE(regionTexts(w), QStringList({"260", "0", "90", "200"}));
    // Left can step down now, and its arrows are drawn so.
    QTRY_VERIFY(shownAsPainted(w->edtConvLeft));

    // Convert Now! converts and stores the dragged region: the blue half only.
    w->edtNewWidth2->setText(QStringLiteral("45"));
    w->edtNewHeight2->setText(QStringLiteral("100"));
    w->edtNewPic->setText(QStringLiteral("right.jpg"));
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text,
             QStringLiteral("Congratulations, picture conversion completed successfully."));
    const QImage written = Fixtures::DrawPicture(harness.Path("right.jpg"), 45, 100);
    // Blue at the centre shows that the region set by dragging was cut, as it is when the fields
    // are typed.
    QVERIFY(Fixtures::Near(Fixtures::CentreColour(written), Qt::blue));
    QCOMPARE(AppSettings.OneSelLeft, 260);
    QCOMPARE(AppSettings.OneSelWidth, 90);
    QCOMPARE(AppSettings.OneSelHeight, 200);
}

void TestOnePicPage::keysMoveAndResizeTheOutline_data()
{
    QTest::addColumn<QStringList>("region");      // Left, Top, Width, Height before
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("expected");
    const QStringList start = {"10", "10", "100", "80"};
    // Arrows alone move the outline by 1, Shift makes the step 10, and Ctrl moves the right or
    // bottom edge instead of the whole outline.
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("right by one") << start << int(Qt::Key_Right) << 0 << QStringList({"11", "10", "100", "80"});
    QTest::newRow("down by ten") << start << int(Qt::Key_Down) << shift << QStringList({"10", "20", "100", "80"});
    // 5 - 10 would be -5; the move ends at 0 and the width stays 100, so the outline is pushed,
    // not cut.
    QTest::newRow("stops at the left edge") << QStringList({"5", "10", "100", "80"}) << int(Qt::Key_Left) << shift
                                            << QStringList({"0", "10", "100", "80"});
    // 295 + 10 would put the right edge at 405. Left stops at 400 - 100 = 300.
    QTest::newRow("stops at the right edge") << QStringList({"295", "10", "100", "80"}) << int(Qt::Key_Right)
                                             << shift << QStringList({"300", "10", "100", "80"});
    QTest::newRow("wider by one") << start << int(Qt::Key_Right) << ctrl << QStringList({"10", "10", "101", "80"});
    // Ctrl with Up raises the bottom edge, so the height falls from 80 to 70 and Top stays.
    QTest::newRow("lower by ten") << start << int(Qt::Key_Up) << (ctrl | shift)
                                  << QStringList({"10", "10", "100", "70"});
    // 4 - 10 would leave no outline at all; the width stops at 3.
    QTest::newRow("no narrower than 3") << QStringList({"10", "10", "4", "80"}) << int(Qt::Key_Left)
                                        << (ctrl | shift) << QStringList({"10", "10", "3", "80"});
    // From Left 10 there is room for 400 - 10 = 390 columns, so 385 + 10 is cut to 390.
    QTest::newRow("no wider than the picture") << QStringList({"10", "10", "385", "80"}) << int(Qt::Key_Right)
                                               << (ctrl | shift) << QStringList({"10", "10", "390", "80"});
}

void TestOnePicPage::keysMoveAndResizeTheOutline()
{
    QFETCH(QStringList, region);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, expected);
    WindowHarness harness;
    TfmMain *w = openOnPicture(harness, harness.Picture("p.jpg", 400, 300, Qt::darkGreen));
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    SpinEdit *fields[] = {w->edtConvLeft, w->edtConvTop, w->edtConvWidth, w->edtConvHeight};
    // The array above has the same order as the region column. Left 295 goes in while Width is
    // still 300, and its text has to survive until Width 100 makes the region fit.
    for (int i = 0; i < 4; ++i)
        fields[i]->setText(region[i]);
    // A click on the picture, clear of the outline, gives the panel the keys.
    PicPanel *panel = w->Panel();
    // A widget has focus only in the active window, so without this wait the hasFocus() check
    // could fail whatever the panel does.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Picture point (250, 200) is below the outline in every row, since each has its bottom at 10
    // + 80 = 90. The click therefore gives focus without starting a drag.
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(32 + 250, 32 + 200));
    QVERIFY(panel->hasFocus());
    QTest::keyClick(panel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(regionTexts(w), expected);
    // The outline has to agree with the fields: "11", "10", "100", "80" means (11, 10, 111, 90).
    const int left = expected[0].toInt(), top = expected[1].toInt();
    QCOMPARE(panel->Selection(),
             (RECT{left, top, left + expected[2].toInt(), top + expected[3].toInt()}));

    // With the whole picture chosen the keys leave the region alone.
    QTest::mouseClick(w->rbtnFull, Qt::LeftButton);
    // Focus is given back to the panel after the click on the radio button, so the key reaches it
    // and is ignored because of the chosen mode, not for lack of focus.
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(regionTexts(w), expected);
}

void TestOnePicPage::doubleClickShowsTheRegionToConvert()
{
    WindowHarness harness;
    const QString wide = harness.Path("wide.jpg");
    QVERIFY(Fixtures::MakeSplitPicture(wide, 400, 200, Qt::red, Qt::blue));
    const QString small = harness.Picture("small.jpg", 120, 80, Qt::green);
    TfmMain *w = openOnPicture(harness, wide);
    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    // The starting region is 300 wide, so moving its left edge from 0 to 250 leaves a width of 50.
    dragOutline(w->Panel(), 0, 50, QPoint(250, 0));   // left edge to 250
    QCOMPARE(regionTexts(w), QStringList({"250", "0", "50", "200"}));

    // A smaller picture limits the fields; Left then lies too near the
    // right edge for an outline, and the fields take the outline shown.
    w->pcMain->setCurrentWidget(w->tMore);
    harness.AddPictures({small});
    harness.Highlight(0);
    w->lvPicDblClick();
    // In a picture 120 wide Left can be at most 119, which leaves one column, but an outline is at
    // least 3 wide. It is moved back to 120 - 3 = 117, and Height falls from 200 to the picture's
    // 80.
    QCOMPARE(regionTexts(w), QStringList({"117", "0", "3", "80"}));
    QCOMPARE(w->Panel()->PictureRect(), (RECT{0, 0, 120, 80}));
    QCOMPARE(w->Panel()->Selection(), (RECT{117, 0, 120, 80}));
}

// A phone photo stored on its side (orientation 6: red left, blue right as
// stored, red top and blue bottom upright). With "Turn photos upright" the
// panel and the region fields take the upright picture, and the region is
// cut from it; switched off in the options, the panel shows it as stored.
void TestOnePicPage::autoOrientShowsThePhotoUprightAndCutsTheRegionThere()
{
    WindowHarness harness;
    const QString source = harness.Path("phone.jpg");
    QVERIFY(Fixtures::MakeSplitPicture(source, 400, 200, Qt::red, Qt::blue));
    QVERIFY(Fixtures::SetOrientation(source, 6));
    // Written before the window opens, so that the page starts with the option on.
    QFile ini(harness.SettingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Options]\nAutoOrient=1\n");
    // Closing flushes the text to disk; the window could otherwise find an incomplete file.
    ini.close();
    TfmMain *w = openOnPicture(harness, source);
    QVERIFY(AppSettings.AutoOrient);
    // Stored as 400 x 200, turned to 200 x 400. The limits of the fields below follow the upright
    // sides.
    QCOMPARE(w->Panel()->PictureRect(), (RECT{0, 0, 200, 400}));
    QCOMPARE(w->edtConvLeft->maximum(), 199);
    QCOMPARE(w->edtConvHeight->maximum(), 400);

    // What the panel draws: red above, blue below.
    const QImage drawn = w->Panel()->viewport()->grab().toImage();
    // Makes sure that the lowest pixel read below lies inside the grabbed image.
    QVERIFY(drawn.height() > 32 + 150);
    QVERIFY(Fixtures::Near(drawn.pixelColor(32 + 100, 32 + 20), Qt::red));
    // Row 150 is still red, as red fills the upper 200 of the 400 rows. As in dragOutline(), 32 is
    // the distance from the viewport's edge to the picture.
    QVERIFY(Fixtures::Near(drawn.pixelColor(32 + 100, 32 + 150), Qt::red));
    // Column 300 exists only in the picture as stored, where it is blue; the upright one ends at
    // 200.
    QVERIFY(!Fixtures::Near(drawn.pixelColor(32 + 300, 32 + 20), Qt::blue));  // no stored right half

    QTest::mouseClick(w->rbtnPart, Qt::LeftButton);
    typeInto(w->edtConvLeft, QStringLiteral("0"));
    // Rows 250 to 349 exist only in the upright picture, since the stored one has 200 rows. Blue
    // in the output therefore proves that the turning comes before the cutting.
    typeInto(w->edtConvTop, QStringLiteral("250"));
    typeInto(w->edtConvWidth, QStringLiteral("200"));
    typeInto(w->edtConvHeight, QStringLiteral("100"));
    QCOMPARE(w->Panel()->Selection(), (RECT{0, 250, 200, 350}));
    w->edtNewWidth2->setText(QStringLiteral("40"));
    w->edtNewHeight2->setText(QStringLiteral("20"));
    w->edtNewPic->setText(QStringLiteral("bottom.jpg"));
    QTest::mouseClick(w->btnConvert2, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text,
             QStringLiteral("Congratulations, picture conversion completed successfully."));
    const QString output = harness.Path("bottom.jpg");
    QCOMPARE(Fixtures::PictureSize(output), QSize(40, 20));
    QVERIFY(Fixtures::Near(Fixtures::CentreColour(Fixtures::DrawPicture(output, 40, 20)), Qt::blue));

    // Switched off, the picture is shown again as stored.
    harness.ui.onModal = [](QDialog *dialog) {
        auto *options = qobject_cast<TfmOption *>(dialog);
        if (!options)
            return int(QDialog::Rejected);
        options->show();
        options->chkAutoOrient->setChecked(false);
        // Accepting the dialog closes it at once, and its result is handed back as if the user had
        // ended it.
        options->btnOK->click();
        return options->result();
    };
    QTest::mouseClick(w->btnMoreOption2, Qt::LeftButton);
    QVERIFY(!AppSettings.AutoOrient);
    // The panel and the limits change without a click on btnRefresh: accepting the options is
    // enough to load the picture again.
    QCOMPARE(w->Panel()->PictureRect(), (RECT{0, 0, 400, 200}));
    QCOMPARE(w->edtConvLeft->maximum(), 399);
}

// Supplies main() with the application object that widgets need and runs all the slots. The class
// is declared in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestOnePicPage)
#include "test_OnePicPage.moc"
