// FormTable: a form's controls as data, one row a control: its kind, object
// name, parent, caption, place and initial state. A form's code keeps only
// what a row cannot say and the wiring of the events, so a new control is
// one row where it should stand in the tab order, plus its wiring.
//
// Rows are built in table order, which is the tab order and the stacking
// order; a row's parent is the form or a row above it. A row whose parent
// is a scroll area is that area's content, of the row's size. A table that names a
// parent it does not hold, or asks a kind for a state it cannot have, is a
// fault of the program and stops it at the form's first construction.
#ifndef PELORIN_FORMTABLE_H
#define PELORIN_FORMTABLE_H

#include <QWidget>

#include <cstddef>

namespace FormTable {

// Initial states a row may ask for; every other state is the kind's default,
// except that a push button is not auto-default unless it is the form's
// default button, so Enter in a field presses only that one.
enum Flag : unsigned {
    Checked = 1u << 0,        // a check or radio button starts chosen
    Disabled = 1u << 1,
    Hidden = 1u << 2,
    DefaultButton = 1u << 3,  // the push button Enter presses
    Stretched = 1u << 4,      // a picture label scales its picture to its size
    ShowsTitle = 1u << 5,     // a label that shows the form's window title
    FieldLabel = 1u << 6,     // a label of the field in the next row: its text
                              // ends clear of that field, moved left if need be
};

// Creates a row's widget on its parent and, for a control the form names,
// stores it in the form's member.
using Maker = QWidget *(*)(QWidget &form, QWidget *parent);

struct Row {
    Maker make = nullptr;
    const char *name = nullptr;     // object name
    const char *parent = nullptr;   // object name of a row above; nullptr: the form
    // The caption, untranslated: mark it with QT_TRANSLATE_NOOP under the
    // class name of the form, which translates it as its own tr() would. A
    // spin or edit field's caption is its initial text, shown as given; a
    // page of a tab widget has its caption on its tab.
    const char *caption = nullptr;
    // Within the parent. No size (0 x 0) sizes the control to its contents,
    // with its top-left here; a page of a tab widget has no place of its own.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    unsigned flags = 0;             // Flag values
    int minimum = 0;                // a spin field's limits; equal: none
    int maximum = 0;
};

// Builds every row on form. context is the form's class, whose tr() context
// translates the captions.
void Build(QWidget &form, const QMetaObject &context, const Row *rows, std::size_t count);

template <std::size_t N>
void Build(QWidget &form, const QMetaObject &context, const Row (&rows)[N])
{
    Build(form, context, rows, N);
}

// A widget the form keeps no member for.
template <class Widget>
QWidget *make(QWidget &, QWidget *parent)
{
    return new Widget(parent);
}

template <class Member>
struct MemberOf;

template <class Form, class Widget>
struct MemberOf<Widget *Form::*> {
    using FormType = Form;
    using WidgetType = Widget;
};

[[noreturn]] void wrongForm(const QWidget &form);

// A widget of the kind of the form's member, stored there.
template <auto member>
QWidget *makeInto(QWidget &form, QWidget *parent)
{
    using Traits = MemberOf<decltype(member)>;
    auto *owner = qobject_cast<typename Traits::FormType *>(&form);
    if (!owner)
        wrongForm(form);
    auto *widget = new typename Traits::WidgetType(parent);
    owner->*member = widget;
    return widget;
}

} // namespace FormTable

// The head of a row for the form's member: its maker and, as the object
// name, the member's own name, so the two cannot drift apart.
#define FORM_CONTROL(Form, member) &FormTable::makeInto<&Form::member>, #member

#endif
