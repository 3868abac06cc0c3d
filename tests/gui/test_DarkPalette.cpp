// Under a dark colour scheme the window keeps its own light look, and what
// it leaves to the platform (message boxes) follows the scheme: every text
// stands out from its background, and a chosen radio button looks chosen.
#include "AppSettings.h"
#include "Fixtures.h"
#include "Option.h"
#include "WindowHarness.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    return p;
}

int lightness(QRgb pixel)
{
    return qGray(pixel);
}

// The spread between the image's background (its most common lightness)
// and the pixel farthest from it: text on its own background spreads wide.
int contrast(const QImage &image)
{
    int histogram[256] = {};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++histogram[lightness(image.pixel(x, y))];
    const int background = int(std::max_element(histogram, histogram + 256) - histogram);
    int farthest = 0;
    for (int level = 0; level < 256; ++level)
        if (histogram[level] > 0)
            farthest = std::max(farthest, std::abs(level - background));
    return farthest;
}

// Part of a window as the window shows it: a control alone would be
// grabbed on its own palette's background, not on the window's.
QImage shown(QWidget *control, const QRect &part)
{
    QWidget *window = control->window();
    return window->grab(part.translated(control->mapTo(window, QPoint(0, 0)))).toImage();
}

QImage indicator(QRadioButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    return shown(button, button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button));
}

// Pixels that differ clearly between two images of one size.
int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (std::abs(lightness(a.pixel(x, y)) - lightness(b.pixel(x, y))) > 60)
                ++count;
    return count;
}

} // namespace

class TestDarkPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxTextStandsOut();
    void chosenRadioButtonLooksChosen();
};

void TestDarkPalette::initTestCase()
{
    QApplication::setPalette(darkPalette());
}

void TestDarkPalette::messageBoxTextStandsOut()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    // The message box the program shows, owned by the main window.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Pelorin"),
                    QStringLiteral("3 pictures converted successfully."), QMessageBox::Ok, w);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QVERIFY2(contrast(shown(label, label->rect())) > 120, "the message's text does not stand out");
    for (QAbstractButton *button : box.buttons())
        QVERIFY2(contrast(shown(button, button->rect().adjusted(4, 4, -4, -4))) > 120,
                 "a button's caption does not stand out");
    QVERIFY(!Fixtures::SaveScreenshot(&box, QStringLiteral("dark-message-box")).isEmpty());
}

void TestDarkPalette::chosenRadioButtonLooksChosen()
{
    WindowHarness harness;
    TfmMain *w = harness.Open();
    TfmOption dialog(w);
    dialog.ExchangeOptions(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.rbtnSame->isChecked() && !dialog.rbtnOutput->isChecked());
    QVERIFY2(differingPixels(indicator(dialog.rbtnSame), indicator(dialog.rbtnOutput)) >= 4,
             "the chosen radio button looks like the other");
    // The captions, without the radio marks.
    QVERIFY2(contrast(shown(dialog.lblQuality, dialog.lblQuality->rect())) > 120,
             "a label does not stand out");
    QVERIFY2(contrast(shown(dialog.rbtnSame, dialog.rbtnSame->rect().adjusted(20, 0, 0, 0))) > 120,
             "a radio button's caption does not stand out");
    QVERIFY(!Fixtures::SaveScreenshot(&dialog, QStringLiteral("dark-options-dialog")).isEmpty());
}

QTEST_MAIN(TestDarkPalette)
#include "test_DarkPalette.moc"
