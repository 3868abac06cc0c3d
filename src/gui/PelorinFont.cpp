#include "PelorinFont.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

QFont PelorinFont()
{
    // The captions were laid out for a narrow face; a condensed one keeps
    // them inside their controls at the design's size, the common sans
    // only a pixel smaller.
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Condensed"))) {
        font.setFamily(QStringLiteral("DejaVu Sans Condensed"));
        font.setPixelSize(11);
    } else {
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
    }
    return font;
}

QString PelorinStyleSheet()
{
    const QFont font = PelorinFont();
    QString sheet = QStringLiteral("QWidget { font-family: \"%1\"; font-size: %2px; }\n")
                        .arg(font.family())
                        .arg(font.pixelSize());
    QFile file(QStringLiteral(":/pelorin/pelorin.qss"));
    if (file.open(QIODevice::ReadOnly))
        sheet += QString::fromUtf8(file.readAll());
    return sheet;
}

QPalette PelorinPalette()
{
    const QColor page(0xE7, 0xE7, 0xE7), black(Qt::black), white(Qt::white);
    const QColor greyText(0x8a, 0x8a, 0x8a), selection(0x31, 0x6a, 0xc5);
    QPalette palette(page);  // buttons and window in the page's grey, shades made from it
    palette.setColor(QPalette::Window, page);
    palette.setColor(QPalette::WindowText, black);
    palette.setColor(QPalette::Base, white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf4, 0xf4));
    palette.setColor(QPalette::Text, black);
    palette.setColor(QPalette::ButtonText, black);
    palette.setColor(QPalette::BrightText, white);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
    palette.setColor(QPalette::ToolTipText, black);
    palette.setColor(QPalette::PlaceholderText, greyText);
    palette.setColor(QPalette::Link, selection);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, greyText);
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf0, 0xf0, 0xf0));
    return palette;
}

void ApplyPelorinLook(QWidget *window)
{
    window->setFont(PelorinFont());
    window->setPalette(PelorinPalette());
    window->setStyleSheet(PelorinStyleSheet());
    // Under a style sheet a control takes the application's palette for its
    // class, not its window's. Radio buttons and check boxes paint their
    // marks from the palette, and all of the program's sit on its light
    // pages; the message boxes and file dialogs have none.
    QApplication::setPalette(PelorinPalette(), "QRadioButton");
    QApplication::setPalette(PelorinPalette(), "QCheckBox");
}
