/*
 * Paints the logo and the window icon, both built on drawPhoto. MakeLogoPixmap lays out two
 * photos, an arrow and two lines of text from left to right in fractions of its height; its width
 * only bounds the text. MakeIconPixmap draws a single photo across a square.
 */
#include "Logo.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// One photo: a white-bordered card with a sky, a sun and two hills.
void drawPhoto(QPainter &painter, const QRectF &card)
{
    // Pen, brush and clip change below. Without the matching restore the clip would stay on the
    // painter and hide what the logo draws after its first photo.
    painter.save();
    painter.setPen(QPen(QColor(0x7f, 0x7f, 0x7f), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 2, 2);

    // A card 105 wide gets a border of 7.5; below 28 the minimum of 2 holds.
    const qreal border = qMax<qreal>(2, card.width() / 14);
    const QRectF view = card.adjusted(border, border, -border, -border);
    QLinearGradient sky(view.topLeft(), view.bottomLeft());
    sky.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
    sky.setColorAt(1, QColor(0xa9, 0xd2, 0xf5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRect(view);

    // Cuts off the near hill's right corner, which is placed one pixel beyond the view.
    painter.setClipRect(view);
    painter.setBrush(QColor(0xff, 0xc8, 0x3d));
    // The sun's diameter; the ellipse takes half of it as each radius.
    const qreal sun = view.height() * 0.28;
    painter.drawEllipse(QPointF(view.right() - sun * 1.3, view.top() + sun * 1.2), sun / 2, sun / 2);

    // The far hill spans 0 to 0.7 of the width and the near one starts at 0.3, so the far one must
    // be painted first to lie behind.
    QPainterPath far;
    far.moveTo(view.left(), view.bottom());
    far.lineTo(view.left() + view.width() * 0.35, view.top() + view.height() * 0.45);
    far.lineTo(view.left() + view.width() * 0.7, view.bottom());
    far.closeSubpath();
    painter.setBrush(QColor(0x4f, 0x8a, 0x4a));
    painter.drawPath(far);

    QPainterPath near;
    near.moveTo(view.left() + view.width() * 0.3, view.bottom());
    near.lineTo(view.left() + view.width() * 0.68, view.top() + view.height() * 0.58);
    near.lineTo(view.right() + 1, view.bottom());
    near.closeSubpath();
    painter.setBrush(QColor(0x2f, 0x6b, 0x35));
    painter.drawPath(near);
    painter.restore();
}

} // namespace

QPixmap MakeLogoPixmap(const QSize &size)
{
    QPixmap pixmap(size);
    // A new pixmap's pixels are undefined until filled.
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // With h = 100 the large photo runs from 2.5 to 107.5, the arrow from 112 to 135, the small
    // photo from 138.5 to 190.5, and the text starts at 205.
    const qreal h = size.height();
    // The large photo, and the small one it becomes.
    drawPhoto(painter, QRectF(2.5, h * 0.10 + 0.5, h * 1.05, h * 0.80));
    drawPhoto(painter, QRectF(h * 1.38 + 0.5, h * 0.42 + 0.5, h * 0.52, h * 0.40));

    // The arrow from the one to the other.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd8, 0x3b, 0x2b));
    QPainterPath arrow;
    // ay is the small photo's middle, 0.42 + 0.40 / 2 = 0.62 of the height, so the arrow points at
    // its centre.
    const qreal ax = h * 1.12, ay = h * 0.62;
    arrow.moveTo(ax, ay - h * 0.05);
    arrow.lineTo(ax + h * 0.10, ay - h * 0.05);
    arrow.lineTo(ax + h * 0.10, ay - h * 0.12);
    arrow.lineTo(ax + h * 0.23, ay);
    arrow.lineTo(ax + h * 0.10, ay + h * 0.12);
    arrow.lineTo(ax + h * 0.10, ay + h * 0.05);
    arrow.lineTo(ax, ay + h * 0.05);
    arrow.closeSubpath();
    painter.drawPath(arrow);

    const qreal textLeft = h * 2.05;
    QFont name(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text in proportion to the logo whatever the screen's resolution.
    name.setPixelSize(qRound(h * 0.50));
    name.setBold(true);
    name.setLetterSpacing(QFont::PercentageSpacing, 96);
    painter.setFont(name);
    painter.setPen(QColor(0x1d, 0x4f, 0x91));
    // Aligned to the bottom at 0.64 of the height, while the line below hangs from 0.66, so the
    // two meet there whatever the font's height.
    painter.drawText(QRectF(textLeft, 0, size.width() - textLeft, h * 0.64),
                     Qt::AlignLeft | Qt::AlignBottom, QCoreApplication::translate("Logo", "Pelorin"));

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(qRound(h * 0.20));
    painter.setFont(line);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    painter.drawText(QRectF(textLeft + 1, h * 0.66, size.width() - textLeft, h * 0.30),
                     Qt::AlignLeft | Qt::AlignTop,
                     QCoreApplication::translate("Logo", "Make the Pictures Smaller"));
    return pixmap;
}

QPixmap MakeIconPixmap(int nSize)
{
    QPixmap pixmap(nSize, nSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = nSize;
    // At 32 pixels the card runs from 0.5 to 31.5 across and from about 5 to 28 down, leaving
    // clear bands above and below.
    drawPhoto(painter, QRectF(0.5, s * 0.14 + 0.5, s - 1, s * 0.72));
    return pixmap;
}
