// The program's font: the narrow 11-pixel sans of the form's design, or
// the nearest this machine has.
#ifndef PELORIN_PELORINFONT_H
#define PELORIN_PELORINFONT_H

#include <QFont>
#include <QString>

QFont PelorinFont();

// The style sheet of the program's windows (resources/pelorin.qss) with
// PelorinFont() as every widget's font. Style sheets stop a font set on a
// window from reaching its children, so the font travels in the sheet.
QString PelorinStyleSheet();

#endif
