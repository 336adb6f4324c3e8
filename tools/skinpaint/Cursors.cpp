// The arrow, its small form and the animated link cursor with its turning globe.
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "Art.h"
#include "Paint.h"

namespace skinpaint {
namespace {

// The arrow's outline with its tip at the origin, one unit a pixel of the large cursor.
QPolygonF ArrowShape() {
    return QPolygonF({{0, 0}, {0, 21.2}, {4.8, 16.6}, {8.2, 24.4}, {13.0, 22.4}, {9.6, 15.0}, {15.6, 15.0}});
}

// Moves every edge of a simple polygon inwards by d (its vertices are where the moved
// edges meet), for the blue body inside the white rim.
QPolygonF Inset(const QPolygonF& poly, qreal d) {
    const int n = poly.size();
    qreal area = 0;
    for (int i = 0; i < n; ++i) area += poly[i].x() * poly[(i + 1) % n].y() - poly[(i + 1) % n].x() * poly[i].y();
    const qreal side = area > 0 ? 1 : -1;
    auto offsetLine = [&](int i) {
        const QPointF a = poly[i], b = poly[(i + 1) % n];
        const QPointF dir = b - a;
        const qreal len = std::hypot(dir.x(), dir.y());
        const QPointF normal(-dir.y() / len * side, dir.x() / len * side);  // points inwards
        return std::pair{a + normal * d, dir};
    };
    QPolygonF out;
    for (int i = 0; i < n; ++i) {
        const auto [p1, d1] = offsetLine((i + n - 1) % n);
        const auto [p2, d2] = offsetLine(i);
        const qreal cross = d1.x() * d2.y() - d1.y() * d2.x();
        const QPointF diff = p2 - p1;
        const qreal t = (diff.x() * d2.y() - diff.y() * d2.x()) / cross;
        out << p1 + d1 * t;
    }
    return out;
}

// A blue arrow with a white rim and a soft shadow; its tip is pixel (1, 1).
QImage Arrow(qreal scale, const QColor& top, const QColor& bottom) {
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    Smooth(p);
    QTransform t;
    t.translate(1, 1);
    t.scale(scale, scale);
    const QPolygonF rim = t.map(ArrowShape());
    const QPolygonF body = t.map(Inset(ArrowShape(), 1.25 / scale));
    // A soft shadow hugging the shape, then a dark hairline outside the white rim so the
    // arrow keeps its edge on the white windows.
    p.setPen(Qt::NoPen);
    for (const auto& [dx, dy, a] : {std::tuple{1.0, 1.0, 34}, {1.6, 1.8, 22}, {2.2, 2.6, 12}}) {
        p.setBrush(QColor(0, 20, 60, a));
        p.drawPolygon(rim.translated(dx, dy));
    }
    p.setPen(QPen(QColor(0x0b, 0x22, 0x55, 120), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(rim);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(rim);
    const QRectF box = body.boundingRect();
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.drawPolygon(body);
    // A light line along the body's left edge.
    p.setPen(QPen(QColor(255, 255, 255, 90), 0.8));
    p.drawLine(body[0] + QPointF(0.9, 2.2), body[1] + QPointF(0.9, -2.2));
    p.end();
    img = img.convertToFormat(QImage::Format_ARGB32);
    img.setPixel(1, 1, qRgba(255, 255, 255, 255));  // a crisp tip where the hot spot is
    return img;
}

// A globe turned by `turn` (0..1 of a revolution): ocean, two continents, light from the
// upper left, drawn by sampling the sphere.
void Globe(QImage& img, QPointF centre, qreal radius, qreal turn) {
    struct Blob {
        qreal lat, lon, size;
    };
    static const Blob land[] = {{0.55, 0.2, 0.55}, {0.15, 0.55, 0.45}, {-0.35, 0.4, 0.5},  // one continent
                                {0.45, 3.0, 0.5},  {-0.1, 3.4, 0.4},  {-0.6, 2.7, 0.35},  // another
                                {0.1, 1.9, 0.22},  {-0.2, 5.0, 0.3}};
    constexpr int kSamples = 4;
    const QImage before = img.convertToFormat(QImage::Format_ARGB32);
    QImage out = before;
    const int x0 = int(std::floor(centre.x() - radius - 1)), x1 = int(std::ceil(centre.x() + radius + 1));
    const int y0 = int(std::floor(centre.y() - radius - 1)), y1 = int(std::ceil(centre.y() + radius + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!img.rect().contains(x, y)) continue;
            double r = 0, g = 0, b = 0, cover = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
                    const double u = (px - centre.x()) / radius, v = (py - centre.y()) / radius;
                    const double rr = u * u + v * v;
                    if (rr > 1) continue;
                    if (rr > 0.80) {  // white rim around the disc, as the arrow has
                        r += 255, g += 255, b += 255, cover += 1;
                        continue;
                    }
                    const double s = 1 / std::sqrt(0.80);
                    const double su = u * s, sv = v * s;
                    const double sz = std::sqrt(std::max(0.0, 1 - su * su - sv * sv));
                    const double lat = std::asin(-sv);
                    const double lon = std::atan2(su, sz) + turn * 2 * M_PI;
                    bool isLand = false;
                    for (const Blob& bl : land) {
                        const double d = std::acos(std::clamp(std::sin(lat) * std::sin(bl.lat) +
                                                                  std::cos(lat) * std::cos(bl.lat) * std::cos(lon - bl.lon),
                                                              -1.0, 1.0));
                        if (d < bl.size) isLand = true;
                    }
                    const double light = std::clamp(0.35 + 0.75 * (-0.45 * su - 0.55 * sv + 0.70 * sz), 0.25, 1.15);
                    QColor c = isLand ? QColor(0x58, 0xc0, 0x5a) : QColor(0x2c, 0x7c, 0xdc);
                    r += std::min(255.0, c.red() * light), g += std::min(255.0, c.green() * light),
                        b += std::min(255.0, c.blue() * light);
                    cover += 1;
                }
            if (cover == 0) continue;
            const double a = cover / (kSamples * kSamples);
            const QRgb under = before.pixel(x, y);
            const double ua = qAlpha(under) / 255.0;
            // "Over" with straight alpha.
            const double outA = a + ua * (1 - a);
            auto mix = [&](double top, int bottom) { return (top / cover * a + bottom * ua * (1 - a)) / outA; };
            out.setPixel(x, y, qRgba(int(std::round(mix(r, qRed(under)))), int(std::round(mix(g, qGreen(under)))),
                                     int(std::round(mix(b, qBlue(under)))), int(std::round(outA * 255))));
        }
    img = out;
}

}  // namespace

std::vector<SkinCursor> SkinCursors() {
    std::vector<SkinCursor> out;
    out.push_back({"cursor.cur", {{Arrow(1.0, QColor(0x5c, 0xaa, 0xf4), QColor(0x14, 0x4f, 0xb0)), {1, 1}, 0}}});
    out.push_back({"cursor_small.cur", {{Arrow(0.78, QColor(0x7c, 0xc4, 0xf8), QColor(0x22, 0x72, 0xcc)), {1, 1}, 0}}});
    SkinCursor link{"cursorwww.ani", {}};
    constexpr int kFrames = 8;
    for (int i = 0; i < kFrames; ++i) {
        QImage img = Arrow(0.85, QColor(0x5c, 0xaa, 0xf4), QColor(0x14, 0x4f, 0xb0));
        {
            QPainter p(&img);
            Smooth(p);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 20, 60, 30));
            p.drawEllipse(QPointF(23.3, 23.5), 8.6, 8.6);
            p.setPen(QPen(QColor(0x0b, 0x22, 0x55, 120), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(22.5, 22.5), 8.8, 8.8);
        }
        Globe(img, QPointF(22.5, 22.5), 8.6, qreal(i) / kFrames);
        link.frames.push_back({img, {1, 1}, 6});
    }
    out.push_back(link);
    return out;
}

}  // namespace skinpaint
