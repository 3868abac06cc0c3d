/*
 * Makes and reads back the files that tests of the windows work with. Pictures are painted in a
 * QImage and saved through the support JPEG encoder, and SetOrientation can then patch such a
 * file. PictureSize and DrawPicture go through the image library, loading and freeing it within
 * each call. CentreColour and Near then compare what was drawn with an expected colour, leaving
 * room for small differences.
 */
#include "Fixtures.h"

#include "AppSettings.h"
#include "ImageLibrary.h"
#include "ImageSurface.h"
#include "TestPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace Fixtures {

namespace {

// The image's pixels as a JPEG, written by the codec itself.
bool saveAsJpeg(const QImage &image, const QString &path)
{
    const support::Bytes jpeg = support::MakeJpeg(image.width(), image.height(), 3, 92,
                                                  [&image](int x, int y, uint8_t *out) {
                                                      const QRgb pixel = image.pixel(x, y);
                                                      out[0] = uint8_t(qRed(pixel));
                                                      out[1] = uint8_t(qGreen(pixel));
                                                      out[2] = uint8_t(qBlue(pixel));
                                                  });
    // An empty result means the encoder failed, and then no file is written.
    return !jpeg.empty() && support::WriteBytes(QFile::encodeName(path).toStdString(), jpeg);
}

} // namespace

bool MakeSplitPicture(const QString &path, int width, int height, const QColor &left,
                      const QColor &right)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(left);
    // The right part takes the odd column: width 5 gives 2 columns left and 3 right. The temporary
    // painter ends with this statement, so the image is finished before it is saved.
    QPainter(&image).fillRect(QRect(width / 2, 0, width - width / 2, height), right);
    return saveAsJpeg(image, path);
}

bool MakePicture(const QString &path, int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // Smaller pictures stay one flat colour. The painter lives inside this block so that it is
    // closed before the image is encoded.
    if (width >= 8 && height >= 8) {
        QPainter painter(&image);
        QLinearGradient shade(0, 0, 0, height);
        shade.setColorAt(0, QColor(255, 255, 255, 40));
        shade.setColorAt(1, QColor(0, 0, 0, 40));
        painter.fillRect(image.rect(), shade);
        painter.setPen(QColor(255, 255, 255, 70));
        for (int x = 0; x < width; x += 50)
            painter.drawLine(x, 0, x, height);
        for (int y = 0; y < height; y += 50)
            painter.drawLine(0, y, width, y);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour.lighter(160));
        painter.drawEllipse(QPointF(width * 0.75, height * 0.3), width * 0.1, width * 0.1);
        painter.setBrush(colour.darker(170));
        painter.drawRect(QRectF(width * 0.1, height * 0.6, width * 0.35, height * 0.3));
    }
    return saveAsJpeg(image, path);
}

bool SetOrientation(const QString &path, int orientation)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    // The length is given because the literal contains zero bytes. It holds the Exif mark, a
    // big-endian TIFF header and one directory entry up to its value, which the next lines add as
    // two bytes. The six zeros fill the 4-byte value field and end the directory list.
    QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray(6, '\0');
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the marker: 32 + 2 = 34, written as
    // 0x00 0x22.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    segment += exif;
    // Offset 2 is just past the start-of-image marker, ahead of the other segments.
    bytes.insert(2, segment);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}


QSize PictureSize(const QString &path)
{
    int32_t size[2] = {0, 0};
    if (!LoadImageLibrary())
        return {};
    const bool ok = ImageLibrary::GetImageSize(QFile::encodeName(path).constData(), size);
    FreeImageLibrary();
    return ok ? QSize(size[0], size[1]) : QSize();
}

QImage DrawPicture(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Parts the library leaves undrawn stay black.
    image.fill(Qt::black);
    DeviceContext dc = DeviceContextOver(image);
    bool ok = false;
    if (LoadImageLibrary()) {
        ok = ImageLibrary::DrawImageOnDCRect(QFile::encodeName(path).constData(), &dc,
                                             RECT{0, 0, width, height});
        FreeImageLibrary();
    }
    return ok ? image : QImage();
}

bool MakeJunk(const QString &path, int n)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes(n, 'x');
    return file.write(bytes) == n;
}

void UseSettingsFile(const QString &path)
{
    SetSettingsFilePath(QFile::encodeName(path).constData());
    LoadSettings();
}

void ReadSettingsFile(const QString &path, AppSettingsRecord *pSettings)
{
    LoadSettingsFrom(pSettings, QFile::encodeName(path).constData());
}

QString ScreenshotDir()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.mkpath(QStringLiteral("screenshots"));
    return dir.absoluteFilePath(QStringLiteral("screenshots"));
}

QString SaveScreenshot(QWidget *widget, const QString &name)
{
    const QString path = ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

QColor CentreColour(const QImage &image)
{
    if (image.isNull())
        return {};
    // Only the middle third is averaged, away from the edges. An image under 3 pixels wide or high
    // gives an empty rectangle, so n stays 0 and the colour returned is invalid.
    const QRect centre(image.width() / 3, image.height() / 3, image.width() / 3, image.height() / 3);
    long long r = 0, g = 0, b = 0, n = 0;
    for (int y = centre.top(); y <= centre.bottom(); ++y)
        for (int x = centre.left(); x <= centre.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++n;
        }
    if (n == 0)
        return {};
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool Near(const QColor &a, const QColor &b, int tolerance)
{
    // Each channel is checked by itself and the limit is inclusive; alpha is ignored.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace Fixtures
