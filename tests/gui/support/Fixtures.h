// Fixtures for the window tests: pictures made at test time, a private
// settings file, screenshots beside the build.
#ifndef PELORIN_TESTS_FIXTURES_H
#define PELORIN_TESTS_FIXTURES_H

#include <QColor>
#include <QSize>
#include <QString>

class QImage;
class QWidget;
struct AppSettingsRecord;

namespace Fixtures {

// Writes a JPEG of width x height at path: a colour field with a gradient,
// a grid and a few shapes, so previews and screenshots show something.
// Drawn by Qt, encoded by libjpeg (TestPictures.h). false on failure.
bool MakePicture(const QString &path, int width, int height, const QColor &colour);

// A JPEG whose left half is one colour and right half another.
bool MakeSplitPicture(const QString &path, int width, int height, const QColor &left,
                      const QColor &right);

// Puts an EXIF block holding only the orientation (1 to 8) right after the
// JPEG's start marker. false when the file cannot be rewritten.
bool SetOrientation(const QString &path, int orientation);

// The picture's size as the library measures it; empty when unreadable.
QSize PictureSize(const QString &path);

// The picture drawn by the library over a width x height image.
QImage DrawPicture(const QString &path, int width, int height);

// A file of n bytes that is not a picture.
bool MakeJunk(const QString &path, int n);

// Uses a settings file at path (which need not exist) from now on, and
// loads it; the next window reads it.
void UseSettingsFile(const QString &path);

// Reads the settings file at path into *pSettings.
void ReadSettingsFile(const QString &path, AppSettingsRecord *pSettings);

// <build>/screenshots, made when missing; the build folder is the parent of
// the test program's own folder.
QString ScreenshotDir();

// Saves the widget as <ScreenshotDir>/<name>.png; returns the path or "".
QString SaveScreenshot(QWidget *widget, const QString &name);

// The average colour of an image's central area.
QColor CentreColour(const QImage &image);

// True when two colours are within tolerance on every channel.
bool Near(const QColor &a, const QColor &b, int tolerance = 40);

} // namespace Fixtures

#endif
