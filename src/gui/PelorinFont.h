// The program's font: the narrow 11-pixel sans of the form's design, or
// the nearest this machine has.
#ifndef PELORIN_PELORINFONT_H
#define PELORIN_PELORINFONT_H

#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

QFont PelorinFont();

// The style sheet of the program's windows (resources/pelorin.qss) with
// PelorinFont() as every widget's font. Style sheets stop a font set on a
// window from reaching its children, so the font travels in the sheet.
QString PelorinStyleSheet();

// The palette the style sheet was drawn for: light, whatever the desktop's
// colour scheme, so that what the style paints itself (radio and check
// marks, list rows, focus frames) matches the sheet's light backgrounds.
QPalette PelorinPalette();

// Gives one of the program's own windows its font, style sheet and palette.
// Dialogs it owns that the platform draws (message boxes, file dialogs) keep
// the desktop's palette: windows do not inherit their owner's.
void ApplyPelorinLook(QWidget *window);

#endif
