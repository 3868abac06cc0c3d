#include "PelorinFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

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
