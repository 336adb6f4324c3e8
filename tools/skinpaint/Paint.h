#pragma once
// What every skin drawing shares: the palette, the bold face, canvases, gradients, rounded
// outlines, centred capitals and the key colour's handling.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <initializer_list>
#include <utility>

#include "Art.h"

namespace skinpaint {

// One light-blue/blue palette for every window.
namespace ink {
inline const QColor frameTop(0xe9, 0xf4, 0xff), frameBottom(0xb4, 0xd6, 0xf6);
inline const QColor stripTop(0xee, 0xf7, 0xff), stripBottom(0xc2, 0xdf, 0xf9);
inline const QColor frameLine(0x5b, 0x90, 0xcb);
inline const QColor fieldLine(0x88, 0xb5, 0xe4);
inline const QColor blueTop(0x5c, 0xa8, 0xf2), blueMid(0x2f, 0x7d, 0xdb), blueBottom(0x1c, 0x5c, 0xbc);
inline const QColor blueLine(0x17, 0x4a, 0x96);
inline const QColor paleTop(0xf7, 0xfb, 0xff), paleBottom(0xc6, 0xe2, 0xfb);
inline const QColor paleLine(0x4f, 0x8c, 0xd2);
inline const QColor navy(0x0e, 0x24, 0x56);
inline const QColor glyph(0x1a, 0x4b, 0x98), glyphDark(0x12, 0x36, 0x74);
inline const QColor red(0xe0, 0x26, 0x26), redDark(0x9e, 0x12, 0x12);
inline const QColor white(0xff, 0xff, 0xff);
}  // namespace ink

// The skin's bold face (DejaVu Sans Bold) at a pixel size, hinted fully.
QFont Bold(int pixelSize, qreal spacing = 0);

QImage Canvas(int w, int h, QColor fill = Qt::transparent);
void Smooth(QPainter& p);
QLinearGradient Vertical(qreal y0, qreal y1, std::initializer_list<std::pair<qreal, QColor>> stops);
QPainterPath Rounded(const QRectF& r, qreal radius);

// A 1-pixel line along the inside edge of the pixel rectangle r, on pixel centres.
void Outline(QPainter& p, const QRect& r, qreal radius, const QColor& colour, qreal width = 1);

// Text centred in box on whole pixels, so the hinted capitals stay crisp.
void Letter(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
            const QColor& shadow = Qt::transparent);

// Flattens an image with alpha onto the face colour, and gives every pixel the painting did
// not touch the key colour, so that only those show the window's face.
QImage KeyedOnFace(const QImage& layer);

QImage Opaque(const QImage& img);

// The part of a keyed picture that another picture covers, with the key shown as the face.
QImage Backdrop(const QImage& keyed, const QRect& r);

}  // namespace skinpaint
