/*
 * Builds the window icon by painting one vector drawing, laid out on a 64-unit grid, into square
 * pixmaps of seven sizes and gathering them in one QIcon. AppIcon owns the size loop and the
 * scaling. PaintIcon only draws, and it expects the painter to be scaled already so that 64 units
 * fill the pixmap.
 */
#include "shell/uAppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The drawing on a 64 by 64 grid, the same shapes as desktop/velomar.svg.
void PaintIcon(QPainter& p) {
    const QColor blue(0x4c, 0x64, 0x88);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    QPainterPath below;
    below.addRect(QRectF(2, 48, 60, 14));
    p.setBrush(QColor(0x7d, 0xa2, 0xbd));
    // The lower band is the rounded square intersected with the strip from y 48 to y 62. It
    // therefore keeps the two rounded bottom corners instead of filling them square.
    p.drawPath(ground.intersected(below));

    p.setBrush(Qt::white);
    p.drawRect(QRectF(12, 16, 18, 32));
    p.setBrush(blue);
    for (const double y : {19.0, 26.0, 33.0})
        for (const double x : {15.0, 23.0})
            p.drawRect(QRectF(x, y, 4, 4));
    p.drawRect(QRectF(18, 41, 6, 7));

    p.setBrush(QColor(0xe6, 0xc8, 0x78));
    p.drawRect(QRectF(33, 28, 13, 20));
    p.setBrush(QColor(0xa0, 0x52, 0x2d));
    for (const double y : {31.0, 37.0})
        for (const double x : {36.0, 41.0})
            p.drawRect(QRectF(x, y, 3, 3));

    const QColor yellow(0xff, 0xd2, 0x4a);
    // The round cap rounds the ends of the three thick lines that follow.
    p.setPen(QPen(yellow, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(52, 48), QPointF(52, 9));
    p.drawLine(QPointF(30, 11), QPointF(58, 11));
    p.drawLine(QPointF(52, 9), QPointF(36, 11));
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(36, 11), QPointF(36, 22));
    // The pen is cleared so that the last rectangle is filled with no outline.
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawRect(QRectF(33.5, 22, 5, 3));
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The scale maps the 64-unit drawing onto the pixmap. For size 16 the factor is 0.25, so
        // the 60-unit square becomes 15 pixels.
        p.scale(size / 64.0, size / 64.0);
        PaintIcon(p);
        // The painter is ended so that drawing on the pixmap is finished before the pixmap goes
        // into the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
