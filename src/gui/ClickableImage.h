// ClickableImage: a picture that acts as a link (the logo of the top panel).
// Disabled, it shows its picture faded.
#ifndef PELORIN_CLICKABLEIMAGE_H
#define PELORIN_CLICKABLEIMAGE_H

#include <QLabel>

class ClickableImage : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableImage(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bPressed = false;
};

#endif
