/*
 * Turns a table of rows into the child widgets of a form, in two passes. Build takes each row
 * through its maker, setCaption, place and setState, then appends the widget to built, where
 * parentOf finds it for later rows. The second pass moves field labels clear of their fields. A
 * row that asks for what its widget cannot do ends the program through refuse.
 */
#include "FormTable.h"

#include "SpinEdit.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

#include <cstring>
#include <vector>

namespace FormTable {

namespace {

// Build also comes here for a row without a name, so a null name is replaced before it is printed.
[[noreturn]] void refuse(const QWidget &form, const Row &row, const char *what)
{
    qFatal("Form %s, row %s: %s", qPrintable(form.objectName()), row.name ? row.name : "(unnamed)",
           what);
}

QWidget *parentOf(QWidget &form, const Row *rows, const std::vector<QWidget *> &built,
                  const Row &row)
{
    if (!row.parent)
        return &form;
    // built holds only the rows finished so far, at the same indexes as in rows, so a row that
    // names itself or a later row finds nothing. Of two rows with one name, the first is taken.
    for (std::size_t i = 0; i < built.size(); ++i)
        if (std::strcmp(rows[i].name, row.parent) == 0)
            return built[i];
    refuse(form, row, "its parent is not a row above it");
}

void setCaption(QWidget &form, const QMetaObject &context, const Row &row, QWidget *widget)
{
    if (row.flags & ShowsTitle) {
        auto *label = qobject_cast<QLabel *>(widget);
        if (!label)
            refuse(form, row, "only a label shows the title");
        // Copies the title as it stands now, so the form sets its window title before it calls
        // Build.
        label->setText(form.windowTitle());
        return;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(widget->parentWidget())) {
        // Each page gets a tab, one without text if the row has no caption. addTab moves the page
        // into the tab widget's inner stack, so afterwards parentWidget() is no longer the tab
        // widget; place goes by the parent passed to it.
        tabs->addTab(widget, row.caption ? context.tr(row.caption, nullptr) : QString());
        return;
    }
    if (!row.caption)
        return;
    // A field's caption is a value, not a text to translate.
    if (auto *spin = qobject_cast<SpinEdit *>(widget)) {
        spin->setText(QString::fromLatin1(row.caption));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(QString::fromLatin1(row.caption));
        return;
    }
    const QString text = context.tr(row.caption, nullptr);
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        group->setTitle(text);
    else
        refuse(form, row, "its kind has no caption");
}

void place(const Row &row, QWidget *widget, QWidget *parent)
{
    if (qobject_cast<QTabWidget *>(parent))
        return;  // the tab widget sizes its pages
    if (auto *scroll = qobject_cast<QScrollArea *>(parent)) {
        scroll->setWidget(widget);  // its content, moved onto its viewport
        widget->resize(row.width, row.height);
        return;
    }
    // Both must be 0: a row of 0 x 20 keeps exactly that size. adjustSize measures the text, so
    // the caption has to be set before this.
    if (row.width == 0 && row.height == 0) {
        widget->adjustSize();
        widget->move(row.left, row.top);
    } else {
        widget->setGeometry(row.left, row.top, row.width, row.height);
    }
}

void setState(QWidget &form, const Row &row, QWidget *widget)
{
    if (auto *push = qobject_cast<QPushButton *>(widget)) {
        if (row.flags & DefaultButton)
            push->setDefault(true);
        else
            push->setAutoDefault(false);
    } else if (row.flags & DefaultButton) {
        refuse(form, row, "only a push button is the default button");
    }
    if (row.flags & Checked) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (!button || !button->isCheckable())
            refuse(form, row, "only a check or radio button is checked");
        // Radio buttons on one parent exclude each other, so of two rows marked Checked the later
        // one stays chosen.
        button->setChecked(true);
    }
    if (row.flags & Stretched) {
        auto *label = qobject_cast<QLabel *>(widget);
        if (!label)
            refuse(form, row, "only a picture label stretches");
        label->setScaledContents(true);
    }
    // A row that leaves both limits out has 0 and 0 and sets no range; 0 and 100 sets one.
    if (row.minimum != row.maximum) {
        auto *spin = qobject_cast<SpinEdit *>(widget);
        if (!spin)
            refuse(form, row, "only a spin field has limits");
        spin->setRange(row.minimum, row.maximum);
    }
    if (row.flags & Disabled)
        widget->setEnabled(false);
    if (row.flags & Hidden)
        widget->hide();
}

// A face wider than the form's own would otherwise run the label's caption
// into the field it names.
void keepClear(QWidget *label, const QWidget *field)
{
    // right() is the last pixel inside the label, hence the 1. A label at 23, 100 wide, has
    // right() 122; with its field at 125 the overlap is 122 + 1 + 3 - 125 = 1, and the label moves
    // to 22. Both positions count from the parent, so label and field need the same one. The left
    // edge stops at 0, even if that leaves some overlap.
    const int gap = 3;
    const int overlap = label->geometry().right() + 1 + gap - field->x();
    if (overlap > 0)
        label->move(qMax(0, label->x() - overlap), label->y());
}

} // namespace

void Build(QWidget &form, const QMetaObject &context, const Row *rows, std::size_t count)
{
    std::vector<QWidget *> built;
    built.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Row &row = rows[i];
        if (!row.make || !row.name)
            refuse(form, row, "a row needs a kind and a name");
        QWidget *parent = parentOf(form, rows, built, row);
        QWidget *widget = row.make(form, parent);
        widget->setObjectName(QLatin1String(row.name));
        setCaption(form, context, row, widget);
        place(row, widget, parent);
        setState(form, row, widget);
        built.push_back(widget);
    }
    // The labels move once every field stands where its row puts it.
    for (std::size_t i = 0; i < count; ++i) {
        if (!(rows[i].flags & FieldLabel))
            continue;
        // The test for the last row comes first, so built[i + 1] below stays in range.
        if (i + 1 == count || !qobject_cast<QLabel *>(built[i]))
            refuse(form, rows[i], "a field label is a label with its field in the next row");
        keepClear(built[i], built[i + 1]);
    }
}

// makeInto ends here when the form is not of the class that holds the member, before a widget is
// made or stored.
void wrongForm(const QWidget &form)
{
    qFatal("Form %s: its table was written for another form", qPrintable(form.objectName()));
}

} // namespace FormTable
