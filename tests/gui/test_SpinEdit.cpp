// The spin field reads its text the way the window's checks do.
#include "SpinEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <functional>

// Checks SpinEdit from its text parser up to its signals. The first two tests are tables: one for
// readInteger and a field without limits, one for value() under setRange. The others cover
// stepping, the clamping when focus leaves, and the changed signal. Each test makes its own field,
// so no state passes between them.
class TestSpinEdit : public QObject
{
    Q_OBJECT

private slots:
    void readsTextAsInteger_data();
    void readsTextAsInteger();
    void valueKeepsWithinLimits_data();
    void valueKeepsWithinLimits();
    void stepsFollowLimits();
    void leavingTheFieldClampsTheText();
    void everyTextChangeIsReported();
};

void TestSpinEdit::readsTextAsInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("hasDigits");
    QTest::newRow("plain") << "640" << 640 << true;
    QTest::newRow("digits then letters") << "640px" << 640 << true;
    QTest::newRow("letters") << "abc" << 0 << false;
    QTest::newRow("empty") << "" << 0 << false;
    QTest::newRow("blanks and sign") << "  -12" << -12 << true;
    QTest::newRow("plus sign") << "+7" << 7 << true;
    // A sign without digits is no number: the value is 0 and ok is false, unlike a typed "0".
    QTest::newRow("sign alone") << "-" << 0 << false;
    QTest::newRow("inner blank stops") << "1 2" << 1 << true;
    // Twenty digits exceed even 64 bits, so the reader must stop at the int limit rather than
    // convert first and clamp later.
    QTest::newRow("saturates high") << "99999999999999999999" << INT_MAX << true;
    QTest::newRow("saturates low") << "-99999999999999999999" << INT_MIN << true;
}

void TestSpinEdit::readsTextAsInteger()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(bool, hasDigits);
    // Starts as the opposite of the expected answer, so readInteger has to write it in both cases.
    bool ok = !hasDigits;
    QCOMPARE(SpinEdit::readInteger(text, &ok), value);
    QCOMPARE(ok, hasDigits);

    SpinEdit spin;  // no limits: the value is what the text reads as
    spin.setText(text);
    QCOMPARE(spin.value(), value);
    // Reading the value leaves the text alone: "640px" gives 640 and stays "640px".
    QCOMPARE(spin.text(), text);
}

void TestSpinEdit::valueKeepsWithinLimits_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("above") << 0 << 100 << "150" << 100;
    QTest::newRow("below") << 10 << 100 << "3" << 10;
    // Letters read as 0, which the minimum then raises to 10.
    QTest::newRow("letters read the minimum") << 10 << 100 << "x" << 10;
    QTest::newRow("inside") << 0 << 100 << "80" << 80;
    // With minimum and maximum both 0 there is no limit, so 150 stays 150 instead of becoming 0.
    QTest::newRow("equal limits are none") << 0 << 0 << "150" << 150;
}

void TestSpinEdit::valueKeepsWithinLimits()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, text);
    QFETCH(int, value);
    SpinEdit spin;
    spin.setRange(minimum, maximum);
    spin.setText(text);
    QCOMPARE(spin.value(), value);
}

void TestSpinEdit::stepsFollowLimits()
{
    SpinEdit spin;
    spin.setRange(0, 3);
    spin.setValue(2);
    spin.stepBy(1);
    QCOMPARE(spin.text(), QStringLiteral("3"));
    // 3 + 1 would pass the maximum, so the text stays at 3.
    spin.stepBy(1);
    QCOMPARE(spin.text(), QStringLiteral("3"));
    // Lifts the limits, so the next step reaches 3 + 5 = 8.
    spin.setRange(0, 0);
    spin.stepBy(5);
    QCOMPARE(spin.text(), QStringLiteral("8"));
    spin.setText(QStringLiteral("2147483647"));
    spin.stepBy(1);  // no wrap to a negative number
    QCOMPARE(spin.value(), INT_MAX);
}

void TestSpinEdit::leavingTheFieldClampsTheText()
{
    QWidget window;
    auto *spin = new SpinEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    spin->setRange(0, 100);
    window.show();
    window.activateWindow();
    // Focus changes reach the widgets reliably just in an active window, so this has to come
    // before setFocus().
    QVERIFY(QTest::qWaitForWindowActive(&window));
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    spin->setText(QStringLiteral("150"));
    // Moving the focus away is what turns the typed 150 into 100 in the text.
    other->setFocus();
    QTRY_COMPARE(spin->text(), QStringLiteral("100"));
}

void TestSpinEdit::everyTextChangeIsReported()
{
    SpinEdit spin;
    QSignalSpy changed(&spin, &SpinEdit::changed);
    // Four ways to change the text: directly, by value, by step and by key. Each lambda has its
    // own type, so std::function is needed to hold them in one array.
    const std::function<void()> edits[] = {
        [&] { spin.setText(QStringLiteral("12")); },
        [&] { spin.setValue(13); },
        [&] { spin.stepBy(1); },
        [&] { QTest::keyClick(&spin, Qt::Key_5); },
    };
    for (const auto &edit : edits) {
        // Drops the signals of the previous edit, so each one must report on its own. At least one
        // signal is required, not exactly one.
        changed.clear();
        edit();
        QVERIFY(!changed.isEmpty());
    }
}

QTEST_MAIN(TestSpinEdit)
#include "test_SpinEdit.moc"
