/*
 * Paints button faces and the check box as finished images. The button painters work on a copy of
 * a backdrop, which sets the picture's size and stays visible around the rounded corners, while
 * the check box starts from a white canvas sized by the settings layout. Face, edge and sign go on
 * in that order, and the result passes through Opaque last. The sign painters match the callback
 * that two of the button painters take, StopSign once its lit flag is bound.
 */
#include "Buttons.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include "Paint.h"
#include "settings/SettingsWindowLayout.h"

namespace skinpaint {
namespace {

// Only the top and bottom of r count, so callers may pass any x and width.
QBrush GlyphBrush(const QRectF& r) {
    return Vertical(r.top(), r.bottom(), {{0, ink::glyph}, {1, ink::glyphDark}});
}

}  // namespace

QImage BlueButton(const QImage& backdrop, const QString& text) {
    QImage img = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    Smooth(p);
    // The body stops one row short of the picture, leaving the last row for the shadow, which is
    // the same shape moved down by 1.
    const QRectF body(0, 0, w, h - 1);
    p.fillPath(Rounded(body.translated(0, 1), 6), QColor(0x10, 0x30, 0x70, 45));  // shadow
    p.fillPath(Rounded(body, 6), Vertical(0, h - 1, {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    // Gloss on the upper half.
    p.fillPath(Rounded(QRectF(1.5, 1.5, w - 3, (h - 1) / 2.0 - 1), 4.5),
               Vertical(1, h / 2.0, {{0, QColor(255, 255, 255, 95)}, {1, QColor(255, 255, 255, 25)}}));
    Outline(p, body.toRect(), 6, ink::blueLine);
    // Keeps the spacing argument at 1 only if the text then leaves 10 pixels of the width free,
    // otherwise drops it to 0. With w = 80, an advance of 71 still passes (71 - 1 <= 70), and 72
    // does not.
    const QFont font = Bold(9, QFontMetricsF(Bold(9, 1)).horizontalAdvance(text) - 1 <= w - 10 ? 1 : 0);
    Letter(p, body, text, font, Qt::white, QColor(0x0a, 0x26, 0x5c, 170));
    return Opaque(img);
}

// Only Frame::Navy gives the pressed look; every other value gets the pale face with a white inner
// line. The sign is called unconditionally, so it must hold a callable: an empty std::function
// throws.
QImage PaleSquare(const QImage& backdrop, Frame frame, const std::function<void(QPainter&, const QRectF&)>& sign) {
    QImage img = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    Smooth(p);
    const QRectF body(0, 0, w, h);
    const bool pressed = frame == Frame::Navy;
    // Both branches spell out the list type because a bare braced list can't be an operand of ?:.
    p.fillPath(Rounded(body, 3.5), Vertical(0, h, pressed ? std::initializer_list<std::pair<qreal, QColor>>{
                                                                {0, QColor(0xc3, 0xdf, 0xfa)}, {1, QColor(0xe6, 0xf2, 0xff)}}
                                                          : std::initializer_list<std::pair<qreal, QColor>>{
                                                                {0, ink::paleTop}, {1, ink::paleBottom}}));
    if (pressed) {
        Outline(p, img.rect(), 3.5, ink::navy, 1.6);
    } else {
        Outline(p, img.rect(), 3.5, ink::paleLine);
        Outline(p, img.rect().adjusted(1, 1, -1, -1), 2.5, QColor(255, 255, 255, 170));
    }
    sign(p, body);
    return Opaque(img);
}

// The tip reaches 4.5 right of the centre but the base only 3 left, which puts the triangle's
// centre of mass just 0.5 left of the middle.
void PlaySign(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    QPainterPath tri;
    tri.moveTo(c.x() - 3.0, c.y() - 5.0);
    tri.lineTo(c.x() + 4.5, c.y());
    tri.lineTo(c.x() - 3.0, c.y() + 5.0);
    tri.closeSubpath();
    p.fillPath(tri, GlyphBrush(QRectF(0, c.y() - 5, 1, 10)));
}

void PauseSign(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    // Each bar is 3 wide, spanning -4 to -1 and 1 to 4 about the centre, so the gap is 2.
    for (qreal left : {c.x() - 4.0, c.x() + 1.0})
        p.fillPath(Rounded(QRectF(left, c.y() - 4, 3, 8), 0.8), GlyphBrush(QRectF(0, c.y() - 4, 1, 8)));
}

void StopSign(QPainter& p, const QRectF& r, bool lit) {
    const QPointF c = r.center();
    // The edges land on whole pixels only when r has even sides: a width of 20 gives 6 to 14,
    // while 21 would give 6.5 to 14.5.
    const QRectF sq(c.x() - 4, c.y() - 4, 8, 8);  // on whole pixels, for crisp edges
    if (lit) {
        // After the first press: a brighter square with a glint, so the button shows it was used.
        p.fillPath(Rounded(sq, 1.2), Vertical(sq.top(), sq.bottom(), {{0, QColor(0x2f, 0x6c, 0xc4)}, {1, ink::glyph}}));
        p.fillRect(QRectF(sq.left() + 1, sq.top() + 1, sq.width() - 2, 1), QColor(255, 255, 255, 90));
    } else {
        p.fillPath(Rounded(sq, 1.2), GlyphBrush(sq));
    }
}

void EjectSign(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    QPainterPath tri;
    tri.moveTo(c.x() - 4.5, c.y() + 1.5);
    tri.lineTo(c.x(), c.y() - 4.5);
    tri.lineTo(c.x() + 4.5, c.y() + 1.5);
    tri.closeSubpath();
    p.fillPath(tri, GlyphBrush(QRectF(0, c.y() - 4.5, 1, 6)));
    // The bar starts 1.5 below the triangle and takes the flat colour in which the triangle's
    // gradient ends.
    p.fillRect(QRectF(c.x() - 4.5, c.y() + 3, 9, 2), ink::glyphDark);
}

// Unlike BlueButton, the body fills the full height and has no shadow row.
QImage SmallBlue(const QImage& backdrop, qreal radius, const std::function<void(QPainter&, const QRectF&)>& sign) {
    QImage img = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    Smooth(p);
    const QRectF body(0, 0, w, h);
    p.fillPath(Rounded(body, radius), Vertical(0, h, {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    // Inset by 1 with the radius reduced by 1, so the gloss's upper corners run parallel to the
    // button's edge.
    p.fillPath(Rounded(QRectF(1, 1, w - 2, h / 2.0 - 0.5), radius - 1),
               Vertical(1, h / 2.0, {{0, QColor(255, 255, 255, 80)}, {1, QColor(255, 255, 255, 20)}}));
    Outline(p, img.rect(), radius, ink::blueLine);
    sign(p, body);
    return Opaque(img);
}

QImage CheckBox(bool crossed) {
    const QSize size = ui::Find(settings::kSettingsWindowLayout, "ixi").stored.size();
    QImage img = Canvas(size.width(), size.height(), Qt::white);
    QPainter p(&img);
    Smooth(p);
    // The box has a fixed size, so the layout's picture must be at least 18 pixels each way to
    // hold it, and a little taller for the shadow.
    const QRect box(1, 1, 17, 17);
    p.fillPath(Rounded(QRectF(box).translated(0, 1.5), 3.5), QColor(0x10, 0x30, 0x70, 30));  // shadow
    p.fillPath(Rounded(box, 3.5), Vertical(box.top(), box.bottom() + 1,
                                           {{0, QColor(0xe4, 0xf1, 0xfe)}, {1, QColor(0xa9, 0xd0, 0xf5)}}));
    Outline(p, box, 3.5, QColor(0x25, 0x66, 0xc2));
    Outline(p, box.adjusted(1, 1, -1, -1), 2.5, QColor(255, 255, 255, 160));
    if (crossed) {
        QPen pen(ink::glyph, 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Both strokes cross at 9.5, the centre of the box (1 + 17 / 2).
        p.drawLine(QPointF(6, 6), QPointF(13, 13));
        p.drawLine(QPointF(13, 6), QPointF(6, 13));
    }
    return Opaque(img);
}

}  // namespace skinpaint
