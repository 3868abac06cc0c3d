#include "SpinEdit.h"

#include "IniFile.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <climits>

SpinEdit::SpinEdit(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    // The base class would try to interpret the text as it is typed; this
    // field reads its text only when asked.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::changed);
    // Whether each arrow can step follows the text; the arrows are drawn
    // by this widget, not by its line edit, so it paints them again.
    connect(lineEdit(), &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
}

int SpinEdit::readInteger(const QString &text, bool *ok)
{
    // A character outside ASCII becomes bytes that are neither blank, sign
    // nor digit, so reading stops there as it would on the character.
    const QByteArray bytes = text.toUtf8();
    return ReadLeadingInteger(std::string_view(bytes.constData(), size_t(bytes.size())), ok);
}

int SpinEdit::clamp(int value) const
{
    if (!hasLimits())
        return value;
    if (value < m_nMinimum)
        return m_nMinimum;
    if (value > m_nMaximum)
        return m_nMaximum;
    return value;
}

int SpinEdit::value() const
{
    bool ok = false;
    const int read = readInteger(text(), &ok);
    return clamp(ok ? read : m_nMinimum);
}

void SpinEdit::setValue(int value)
{
    setText(QString::number(clamp(value)));
}

QString SpinEdit::text() const
{
    return lineEdit()->text();
}

void SpinEdit::setText(const QString &text)
{
    lineEdit()->setText(text);
}

void SpinEdit::setMinimum(int minimum)
{
    m_nMinimum = minimum;
    update();
}

void SpinEdit::setMaximum(int maximum)
{
    m_nMaximum = maximum;
    update();
}

void SpinEdit::setRange(int minimum, int maximum)
{
    m_nMinimum = minimum;
    m_nMaximum = maximum;
    update();
}

void SpinEdit::stepBy(int steps)
{
    const long long next = static_cast<long long>(value()) + steps;
    setValue(static_cast<int>(qBound<long long>(static_cast<long long>(INT_MIN), next, static_cast<long long>(INT_MAX))));
    lineEdit()->selectAll();
}

QValidator::State SpinEdit::validate(QString &, int &) const
{
    return QValidator::Acceptable;  // any text; value() decides what it means
}

QSize SpinEdit::sizeHint() const
{
    const QSize hint = QAbstractSpinBox::sizeHint();
    return QSize(qMax(hint.width(), 40), hint.height());
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    if (!isEnabled() || isReadOnly())
        return StepNone;
    if (!hasLimits())
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    const int current = value();
    if (current < m_nMaximum)
        enabled |= StepUpEnabled;
    if (current > m_nMinimum)
        enabled |= StepDownEnabled;
    return enabled;
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field brings an out-of-range value back within limits.
    if (hasLimits()) {
        bool ok = false;
        const int read = readInteger(text(), &ok);
        if (!ok || read != clamp(read))
            setValue(ok ? read : m_nMinimum);
    }
    QAbstractSpinBox::focusOutEvent(event);
}
