#include "ClickableImage.h"

#include <QMouseEvent>
#include <QPainter>

ClickableImage::ClickableImage(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableImage::mousePressEvent(QMouseEvent *event)
{
    m_bPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickableImage::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release over the picture, as with a button.
    const bool click = m_bPressed && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    m_bPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void ClickableImage::paintEvent(QPaintEvent *event)
{
    // The style's disabled picture is grey on grey, the picture's own white
    // background turned into a box on the white panel; faded, it stays the
    // logo, plainly out of use.
    if (isEnabled() || pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setOpacity(0.35);
    painter.drawPixmap(contentsRect().topLeft(), pixmap());
}
