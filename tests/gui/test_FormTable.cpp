// A form built from its table: every row's widget where the row puts it,
// with its caption through the form's translations and its initial state;
// both of the program's forms translate every caption they show; and a
// faulty table stops the program instead of building a wrong form.
#include "FormTable.h"
#include "Option.h"
#include "SpinEdit.h"
#include "WindowHarness.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <iterator>

#include <sys/resource.h>

class SampleForm : public QWidget
{
    Q_OBJECT

public:
    QTabWidget *tabs = nullptr;
    QWidget *pageOne = nullptr;
    QWidget *pageTwo = nullptr;
    QGroupBox *group = nullptr;
    QRadioButton *radioOn = nullptr;
    QRadioButton *radioOff = nullptr;
    QLabel *lblSize = nullptr;
    SpinEdit *edtSize = nullptr;
    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QLabel *lblEdge = nullptr;
    QLineEdit *edtEdge = nullptr;
    QLabel *picture = nullptr;
    QPushButton *btnGo = nullptr;
    QPushButton *btnStop = nullptr;
};

// A form of another class, whose rows the sample form cannot take.
class OtherForm : public QWidget
{
    Q_OBJECT

public:
    QPushButton *btnOther = nullptr;
};

namespace {

using namespace FormTable;

#define CONTROL(member) FORM_CONTROL(SampleForm, member)

const Row kSampleForm[] = {
    {&make<QLabel>, "lblTitle", nullptr, nullptr, 5, 0, 200, 20, ShowsTitle},
    {CONTROL(tabs), nullptr, nullptr, 0, 20, 400, 300},
    {CONTROL(pageOne), "tabs", QT_TRANSLATE_NOOP("SampleForm", "First")},
    {CONTROL(pageTwo), "tabs", QT_TRANSLATE_NOOP("SampleForm", "Second")},
    {CONTROL(group), "pageOne", QT_TRANSLATE_NOOP("SampleForm", " Group "), 10, 10, 300, 200},
    {CONTROL(radioOn), "group", QT_TRANSLATE_NOOP("SampleForm", "On"), 10, 20, 80, 19, Checked},
    {CONTROL(radioOff), "group", QT_TRANSLATE_NOOP("SampleForm", "Off"), 10, 45, 80, 19},
    // Its text runs past the field: the label moves left.
    {CONTROL(lblSize), "group", QT_TRANSLATE_NOOP("SampleForm", "Size:"), 40, 80, 0, 0, FieldLabel},
    {CONTROL(edtSize), "group", "42", 60, 78, 50, 19, Disabled, 1, 99},
    // Room to spare: the label stays.
    {CONTROL(lblName), "group", QT_TRANSLATE_NOOP("SampleForm", "Name:"), 20, 110, 0, 0, FieldLabel},
    {CONTROL(edtName), "group", "start", 200, 108, 80, 19},
    // Too long for any room on the left: the label stops at the edge.
    {CONTROL(lblEdge), "group", QT_TRANSLATE_NOOP("SampleForm", "A caption longer than its room:"), 4, 140,
     0, 0, FieldLabel},
    {CONTROL(edtEdge), "group", nullptr, 30, 138, 80, 19},
    {CONTROL(picture), "pageTwo", nullptr, 5, 5, 160, 120, Stretched | Hidden},
    {CONTROL(btnGo), nullptr, QT_TRANSLATE_NOOP("SampleForm", "&Go"), 200, 330, 80, 27, DefaultButton},
    {CONTROL(btnStop), nullptr, QT_TRANSLATE_NOOP("SampleForm", "&Stop"), 300, 330, 80, 27},
};

// Tables with one fault each, built in a child process: each must stop the
// program with a message that names the faulty row, not build a wrong form.
const Row kParentMisnamed[] = {
    {CONTROL(group), nullptr, nullptr, 0, 0, 100, 100},
    {CONTROL(btnGo), "grop", QT_TRANSLATE_NOOP("SampleForm", "&Go"), 0, 0, 80, 27},
};
const Row kParentBelow[] = {
    {CONTROL(btnGo), "group", QT_TRANSLATE_NOOP("SampleForm", "&Go"), 0, 0, 80, 27},
    {CONTROL(group), nullptr, nullptr, 0, 0, 100, 100},
};
const Row kCaptionOnATabWidget[] = {
    {CONTROL(tabs), nullptr, QT_TRANSLATE_NOOP("SampleForm", "Tabs"), 0, 0, 100, 100},
};
const Row kFieldChecked[] = {
    {CONTROL(edtName), nullptr, nullptr, 0, 0, 100, 19, Checked},
};
const Row kLabelAsDefault[] = {
    {CONTROL(lblName), nullptr, nullptr, 0, 0, 100, 19, DefaultButton},
};
const Row kLabelWithoutField[] = {
    {CONTROL(lblName), nullptr, QT_TRANSLATE_NOOP("SampleForm", "Name:"), 0, 0, 0, 0, FieldLabel},
};
const Row kLimitsOnAnEdit[] = {
    {CONTROL(edtName), nullptr, nullptr, 0, 0, 100, 19, 0, 1, 9},
};

const Row kAnotherFormsRow[] = {
    {FORM_CONTROL(OtherForm, btnOther), nullptr, nullptr, 0, 0, 80, 27},
};

struct FaultyTable {
    const char *name;
    const Row *rows;
    std::size_t count;
    const char *message;  // the start of what the program says
};

#define FAULTY(table, message) {#table, table, std::size(table), message}

const FaultyTable kFaultyTables[] = {
    FAULTY(kParentMisnamed, "Form sample, row btnGo: its parent"),
    FAULTY(kParentBelow, "Form sample, row btnGo: its parent"),
    FAULTY(kCaptionOnATabWidget, "Form sample, row tabs: its kind has no caption"),
    FAULTY(kFieldChecked, "Form sample, row edtName: only a check or radio"),
    FAULTY(kLabelAsDefault, "Form sample, row lblName: only a push button"),
    FAULTY(kLabelWithoutField, "Form sample, row lblName: a field label"),
    FAULTY(kLimitsOnAnEdit, "Form sample, row edtName: only a spin field"),
    FAULTY(kAnotherFormsRow, "Form sample: its table was written for another form"),
};

#undef FAULTY
#undef CONTROL

const char kBuildFaulty[] = "--build-faulty";

// Puts brackets round every text of one context, so a caption shows
// whether it went through that context's translation.
class MarkingTranslator : public QTranslator
{
public:
    explicit MarkingTranslator(const char *context) : m_context(context) {}

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *,
                      int) const override
    {
        if (qstrcmp(context, m_context) != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }

private:
    const char *m_context;
};

bool marked(const QString &text)
{
    return text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'));
}

// Every caption the form shows: the texts of its buttons, labels, group
// boxes, tabs and list headers, named by their widget.
QList<QPair<QString, QString>> captionsOf(QWidget *form)
{
    QList<QPair<QString, QString>> captions;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        QString text;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            text = label->text();
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            text = group->title();
        if (!text.isEmpty())
            captions.append({widget->objectName(), text});
        if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                captions.append({tabs->widget(i)->objectName(), tabs->tabText(i)});
        if (auto *tree = qobject_cast<QTreeView *>(widget))
            for (int i = 0; i < tree->model()->columnCount(); ++i)
                captions.append({tree->objectName(), tree->model()->headerData(i, Qt::Horizontal).toString()});
    }
    return captions;
}

} // namespace

class TestFormTable : public QObject
{
    Q_OBJECT

private slots:
    void rowsBecomeTheForm();
    void captionsGoThroughTheFormsTranslation();
    void labelsEndClearOfTheirFields();
    void theProgramsFormsTranslateEveryCaption();
    void aFaultyTableStopsTheProgram_data();
    void aFaultyTableStopsTheProgram();
};

void TestFormTable::rowsBecomeTheForm()
{
    SampleForm form;
    form.setWindowTitle(QStringLiteral("Sample"));
    FormTable::Build(form, SampleForm::staticMetaObject, kSampleForm);

    auto *title = form.findChild<QLabel *>(QStringLiteral("lblTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Sample"));
    QCOMPARE(title->geometry(), QRect(5, 0, 200, 20));

    QCOMPARE(form.tabs->count(), 2);
    QCOMPARE(form.tabs->widget(0), form.pageOne);
    QCOMPARE(form.tabs->widget(1), form.pageTwo);
    QCOMPARE(form.tabs->tabText(1), QStringLiteral("Second"));
    QCOMPARE(form.group->parentWidget(), form.pageOne);
    QCOMPARE(form.group->title(), QStringLiteral(" Group "));
    QCOMPARE(form.group->geometry(), QRect(10, 10, 300, 200));
    QCOMPARE(form.radioOff->objectName(), QStringLiteral("radioOff"));
    QCOMPARE(form.radioOff->parentWidget(), form.group);
    QCOMPARE(form.radioOff->geometry(), QRect(10, 45, 80, 19));

    QVERIFY(form.radioOn->isChecked());
    QVERIFY(!form.radioOff->isChecked());
    QVERIFY(!form.edtSize->isEnabled());
    QCOMPARE(form.edtSize->text(), QStringLiteral("42"));
    QCOMPARE(form.edtSize->minimum(), 1);
    QCOMPARE(form.edtSize->maximum(), 99);
    QCOMPARE(form.edtName->text(), QStringLiteral("start"));
    QVERIFY(form.edtName->isEnabled());
    QVERIFY(form.picture->hasScaledContents());
    QVERIFY(form.picture->isHidden());
    QVERIFY(!form.btnStop->isHidden());
    QVERIFY(form.btnGo->isDefault());
    QVERIFY(!form.btnStop->isDefault());
    QVERIFY(!form.btnStop->autoDefault());

    // Table order is the tab order.
    QWidget *next = form.btnGo->nextInFocusChain();
    while (next && next != form.btnStop && !next->focusPolicy())
        next = next->nextInFocusChain();
    QCOMPARE(next, form.btnStop);
}

void TestFormTable::captionsGoThroughTheFormsTranslation()
{
    MarkingTranslator translator("SampleForm");
    QCoreApplication::installTranslator(&translator);
    SampleForm form;
    FormTable::Build(form, SampleForm::staticMetaObject, kSampleForm);
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(form.btnGo->text(), QStringLiteral("[&Go]"));
    QCOMPARE(form.radioOn->text(), QStringLiteral("[On]"));
    QCOMPARE(form.group->title(), QStringLiteral("[ Group ]"));
    QCOMPARE(form.lblName->text(), QStringLiteral("[Name:]"));
    QCOMPARE(form.tabs->tabText(0), QStringLiteral("[First]"));
    // A field's text is a value.
    QCOMPARE(form.edtSize->text(), QStringLiteral("42"));
    QCOMPARE(form.edtName->text(), QStringLiteral("start"));
}

void TestFormTable::labelsEndClearOfTheirFields()
{
    SampleForm form;
    FormTable::Build(form, SampleForm::staticMetaObject, kSampleForm);

    // Sized to its text, then moved so that 3 pixels stay before the field.
    QCOMPARE(form.lblSize->size(), form.lblSize->sizeHint());
    QVERIFY(form.lblSize->x() < 40);
    QCOMPARE(form.lblSize->geometry().right() + 1 + 3, form.edtSize->x());
    QCOMPARE(form.lblSize->y(), 80);

    QCOMPARE(form.lblName->pos(), QPoint(20, 110));

    QCOMPARE(form.lblEdge->pos(), QPoint(0, 140));
}

void TestFormTable::theProgramsFormsTranslateEveryCaption()
{
    // A caption set without its form's tr() shows untranslated.
    MarkingTranslator mainTranslator("TfmMain");
    MarkingTranslator optionTranslator("TfmOption");
    QCoreApplication::installTranslator(&mainTranslator);
    QCoreApplication::installTranslator(&optionTranslator);
    WindowHarness harness;
    TfmMain *w = harness.Open();
    TfmOption dialog(w);
    QCoreApplication::removeTranslator(&optionTranslator);
    QCoreApplication::removeTranslator(&mainTranslator);

    QList<QPair<QString, QString>> captions = captionsOf(w) + captionsOf(&dialog);
    QVERIFY(captions.contains({QStringLiteral("btnConvert2"), QStringLiteral("[Convert Now!]")}));
    QVERIFY(captions.contains({QStringLiteral("btnOK"), QStringLiteral("[&OK]")}));
    for (const auto &[name, text] : captions) {
        // The window's caption is the program's name.
        if (name == QLatin1String("lblTitleBand") && text == w->windowTitle())
            continue;
        QVERIFY2(marked(text), qPrintable(name + QStringLiteral(": ") + text));
    }
}

void TestFormTable::aFaultyTableStopsTheProgram_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");
    for (const FaultyTable &faulty : kFaultyTables)
        QTest::newRow(faulty.name) << QString::fromLatin1(faulty.name)
                                   << QString::fromLatin1(faulty.message);
}

void TestFormTable::aFaultyTableStopsTheProgram()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);
    QProcess child;
    // The child ends by abort(); it leaves no core file behind.
    child.setChildProcessModifier([] {
        const rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
    });
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBuildFaulty), table});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString message = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(message.contains(expected), qPrintable(message));
}

// With kBuildFaulty and a table's name, builds that table and says whether
// the build came back; otherwise runs the tests.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kBuildFaulty) == 0) {
        for (const FaultyTable &faulty : kFaultyTables) {
            if (qstrcmp(argv[2], faulty.name) != 0)
                continue;
            SampleForm form;
            form.setObjectName(QStringLiteral("sample"));
            FormTable::Build(form, SampleForm::staticMetaObject, faulty.rows, faulty.count);
            return 0;
        }
        return 2;
    }
    TestFormTable test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_FormTable.moc"
