// SpinEdit: a spin box whose value is whatever its text reads as.
//
// QSpinBox refuses text that is not a number, so "640px" could never be
// typed; the window's fields instead read their text the way atoi() does
// ("640px" is 640, "abc" is the minimum). Equal minimum and maximum mean no
// limits; otherwise the value is kept within them when the user spins or
// leaves the field. Every change of the text, by the user or by the program,
// emits changed().
#ifndef PELORIN_SPINEDIT_H
#define PELORIN_SPINEDIT_H

#include <QAbstractSpinBox>
#include <QString>

class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    // Read as the settings file reads integers (ReadLeadingInteger,
    // IniFile.h): leading spaces and tabs and a sign, then digits; reading
    // stops at the first other character. No digit reads as 0 with *ok
    // false. Values beyond int saturate.
    static int readInteger(const QString &text, bool *ok = nullptr);

    // The text read as an integer, or minimum() when it holds no digits;
    // kept within the limits when they differ.
    int value() const;
    void setValue(int value);         // shows value as "%d" (kept within limits)

    QString text() const;
    void setText(const QString &text);  // shown as given, no clamping

    int minimum() const { return m_nMinimum; }
    int maximum() const { return m_nMaximum; }
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);
    bool hasLimits() const { return m_nMinimum != m_nMaximum; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    QSize sizeHint() const override;

signals:
    void changed();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int clamp(int value) const;

    int m_nMinimum = 0;
    int m_nMaximum = 0;
};

#endif
