#include "Backgrounds.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "Paint.h"

namespace skinpaint {
namespace {

constexpr int kTopStrip = 16;  // the field starts here in every window
constexpr qreal kCorner = 5;

QLinearGradient StripGradient() {
    return Vertical(0, kTopStrip, {{0, ink::stripTop}, {1, ink::stripBottom}});
}

// A window background: a light-blue frame with rounded outer corners, a white field, and
// a blue tab bearing the title at the top centre of the field.
QImage FrameLayer(int w, int h, const QString& title, int bottom, const std::function<void(QPainter&)>& extra = {}) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    const QPainterPath outer = Rounded(QRectF(0, 0, w, h), kCorner);
    p.fillPath(outer, Vertical(0, h, {{0, ink::frameTop}, {1, ink::frameBottom}}));
    p.save();
    p.setClipPath(outer);
    p.fillRect(QRectF(0, 0, w, kTopStrip), StripGradient());
    p.restore();

    // The white field, with a soft inner shade under its top edge.
    const QRect field(kSide, kTopStrip, w - 2 * kSide, h - kTopStrip - bottom);
    p.fillPath(Rounded(field, 2), Qt::white);
    p.fillRect(QRect(field.left() + 1, field.top() + 1, field.width() - 2, 3),
               Vertical(field.top() + 1, field.top() + 4, {{0, QColor(0xdd, 0xec, 0xfb)}, {1, Qt::white}}));
    Outline(p, field, 2, ink::fieldLine);

    if (extra) extra(p);

    // Frame edge: a blue line outside, a white bevel line inside it.
    p.setPen(QPen(ink::frameLine, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), kCorner - 0.5, kCorner - 0.5);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), kCorner - 1.5, kCorner - 1.5);

    // The tab: rounded at the top, open at the bottom where it meets the field.
    const QFont font = Bold(8, 1);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(title) - 1;
    const int tabW = int(std::ceil(textWidth)) + 18 + ((int(std::ceil(textWidth)) + w) % 2);
    const QRect tab((w - tabW) / 2, 2, tabW, kTopStrip - 1);
    QPainterPath tabPath;
    tabPath.addRoundedRect(QRectF(tab).adjusted(0, 0, 0, 6), 4, 4);
    QPainterPath cut;
    cut.addRect(QRectF(tab.left() - 1, tab.top() - 1, tab.width() + 2, tab.height() + 1));
    tabPath = tabPath.intersected(cut);
    p.fillPath(tabPath, Vertical(tab.top(), tab.bottom() + 1, {{0, ink::blueTop}, {0.55, ink::blueMid}, {1, ink::blueBottom}}));
    p.save();
    p.setClipRect(QRect(tab.left(), tab.top(), tab.width(), tab.height() - 1));
    Outline(p, tab.adjusted(0, 0, 0, 6), 4, ink::blueLine);
    Outline(p, tab.adjusted(1, 1, -1, 6), 3, QColor(255, 255, 255, 60));
    p.restore();
    Letter(p, QRectF(tab.left(), tab.top(), tab.width(), tab.height() - 1), title, font, Qt::white,
           QColor(0x0c, 0x2c, 0x66, 150));
    return img;
}

}  // namespace

QImage TopStrip(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.fillRect(img.rect(), StripGradient());
    return img;
}

QImage MainBackground() {
    auto extra = [](QPainter& p) {
        // The transport bar across the middle.
        const QRectF bar(14, 86, 247, 30);
        p.fillPath(Rounded(bar.translated(0, 1), 15), QColor(0x10, 0x30, 0x70, 40));
        p.fillPath(Rounded(bar, 15), Vertical(bar.top(), bar.bottom(),
                                              {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
        p.fillPath(Rounded(QRectF(bar.left() + 6, bar.top() + 1.5, bar.width() - 12, 11), 5.5),
                   Vertical(bar.top() + 1, bar.top() + 13, {{0, QColor(255, 255, 255, 90)}, {1, QColor(255, 255, 255, 15)}}));
        Outline(p, bar.toRect(), 15, ink::blueLine);
        // Sockets: a dark ring just around each transport button.
        for (const QRect& r : {kStop, kPlay, kPause})
            p.fillPath(Rounded(QRectF(r).adjusted(-1.5, -1.5, 1.5, 1.5), 4.5), QColor(0x0b, 0x2a, 0x64, 90));
        // The strip's window: a pale frame around the viewport, open to the strip below.
        const QRect frame = kViewport.adjusted(-1, -1, 1, 1);
        Outline(p, frame, 1.5, ink::fieldLine);
        // Bottom strip: a light-blue band with the program's name at its right.
        const int top = kMainSize.height() - kMainBottom;
        p.fillRect(QRect(1, top, kMainSize.width() - 2, kMainBottom - 1),
                   Vertical(top, kMainSize.height(), {{0, QColor(0xd2, 0xe7, 0xfb)}, {1, ink::frameBottom}}));
        p.fillRect(QRect(kSide, top - 1, kMainSize.width() - 2 * kSide, 1), ink::fieldLine);
        Letter(p, QRectF(180, top + 1, 88, kMainBottom - 3), QStringLiteral("DROVIX PLAYER"), Bold(7, 1),
               QColor(0x3d, 0x77, 0xbf), QColor(255, 255, 255, 160));
    };
    return KeyedOnFace(FrameLayer(kMainSize.width(), kMainSize.height(), QStringLiteral("PLAYER"), kMainBottom - 1, extra));
}

QImage PlainBackground(int w, int h, const QString& title, int bottom, const std::function<void(QPainter&)>& extra) {
    QImage out = Canvas(w, h, QColor::fromRgb(kFace));
    QPainter p(&out);
    p.drawImage(0, 0, FrameLayer(w, h, title, bottom, extra));
    p.end();
    return Opaque(out);
}

void AboutEmblem(QPainter& p) {
    const QRectF disc(146, 140, 56, 56);
    QRadialGradient g(disc.center() - QPointF(8, 10), 44);
    g.setColorAt(0, QColor(0xf2, 0xf8, 0xff));
    g.setColorAt(1, QColor(0xcf, 0xe5, 0xfb));
    p.setBrush(g);
    p.setPen(QPen(QColor(0xa6, 0xcb, 0xf0), 1));
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath tri;
    const QPointF c = disc.center();
    tri.moveTo(c.x() - 8, c.y() - 13);
    tri.lineTo(c.x() + 14, c.y());
    tri.lineTo(c.x() - 8, c.y() + 13);
    tri.closeSubpath();
    p.fillPath(tri, QColor(255, 255, 255, 230));
    p.setPen(QPen(QColor(0xa6, 0xcb, 0xf0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tri);
}

}  // namespace skinpaint
