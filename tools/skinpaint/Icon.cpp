// The desktop's icon: the window frame with a play button over the progress strip.
#include <QPainterPath>

#include "Art.h"
#include "Paint.h"

namespace skinpaint {

QImage AppIcon(int size) {
    QImage img = Canvas(size, size);
    QPainter p(&img);
    Smooth(p);
    // Drawn on a 256-unit grid; smaller sizes are the same drawing, not a scaled picture.
    p.scale(size / 256.0, size / 256.0);
    // The window frame: light-blue body, blue edge, white bevel, a white field.
    const QRectF body(14, 14, 228, 228);
    p.fillPath(Rounded(body.translated(0, 4), 44), QColor(0x10, 0x30, 0x70, 50));  // shadow
    p.fillPath(Rounded(body, 44), Vertical(body.top(), body.bottom(), {{0, ink::frameTop}, {1, ink::frameBottom}}));
    p.setPen(QPen(ink::frameLine, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(body.adjusted(2, 2, -2, -2), 42));
    p.setPen(QPen(QColor(255, 255, 255, 150), 3));
    p.drawPath(Rounded(body.adjusted(6.5, 6.5, -6.5, -6.5), 37.5));
    const QRectF field(34, 34, 188, 188);
    p.fillPath(Rounded(field, 28), Qt::white);
    p.setPen(QPen(ink::fieldLine, 3));
    p.drawPath(Rounded(field.adjusted(1.5, 1.5, -1.5, -1.5), 26.5));

    // The play button: a blue disc with gloss and a white sign.
    const QRectF disc(66, 48, 124, 124);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x30, 0x70, 45));
    p.drawEllipse(disc.translated(0, 4));
    p.setBrush(Vertical(disc.top(), disc.bottom(), {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    p.drawEllipse(disc);
    p.setBrush(Vertical(disc.top(), disc.center().y(), {{0, QColor(255, 255, 255, 110)}, {1, QColor(255, 255, 255, 20)}}));
    p.drawEllipse(QRectF(disc.left() + 14, disc.top() + 6, disc.width() - 28, disc.height() / 2 - 4));
    p.setPen(QPen(ink::blueLine, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
    const QPointF c = disc.center();
    QPainterPath tri;
    tri.moveTo(c.x() - 20, c.y() - 32);
    tri.lineTo(c.x() + 34, c.y());
    tri.lineTo(c.x() - 20, c.y() + 32);
    tri.closeSubpath();
    p.fillPath(tri.translated(0, 3), QColor(0x0a, 0x26, 0x5c, 110));
    p.fillPath(tri, Qt::white);

    // The progress strip beneath it, two thirds along, with its red marker.
    const QRectF track(54, 186, 148, 16);
    p.fillPath(Rounded(track, 8), Vertical(track.top(), track.bottom(), {{0, QColor(0xd3, 0xe6, 0xf9)}, {1, Qt::white}}));
    const QRectF fill(track.left() + 2, track.top() + 2, (track.width() - 4) * 2 / 3, track.height() - 4);
    p.fillPath(Rounded(fill, 6), Vertical(fill.top(), fill.bottom(), {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    p.setPen(QPen(ink::fieldLine, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(track.adjusted(1, 1, -1, -1), 7));
    QPainterPath wedge;
    const qreal x = fill.right();
    wedge.moveTo(x, track.bottom() + 1);
    wedge.lineTo(x + 9, track.bottom() + 14);
    wedge.lineTo(x - 9, track.bottom() + 14);
    wedge.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(wedge, Vertical(track.bottom() + 1, track.bottom() + 14, {{0, ink::red}, {1, ink::redDark}}));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace skinpaint
