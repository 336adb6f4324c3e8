#include "Strip.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Paint.h"
#include "player/MainWindowLayout.h"

namespace skinpaint {

QImage Strip() {
    using player::kBands;
    constexpr int kW = ui::Find(player::kMainWindowLayout, "Image18").stored.width(), kH = player::kBandHeight;
    QImage img = Canvas(kW, kBands * kH);
    QPainter p(&img);
    Smooth(p);
    const QRect track(2, 2, 64, 7);
    for (int n = 1; n <= kBands; ++n) {
        p.save();
        p.translate(0, (n - 1) * kH);
        p.setClipRect(QRect(0, 0, kW, kH));
        p.fillRect(QRect(0, 0, kW, kH), Vertical(0, kH, {{0, QColor(0xf7, 0xfb, 0xff)}, {1, QColor(0xe4, 0xf0, 0xfc)}}));
        // The track, then its filled part: n/28 of the inside, from the left.
        p.fillPath(Rounded(track, 3.5), Vertical(track.top(), track.bottom() + 1,
                                                 {{0, QColor(0xd3, 0xe6, 0xf9)}, {1, Qt::white}}));
        const qreal inner = track.width() - 2;
        const qreal end = track.left() + 1 + std::round(inner * n / kBands);
        const QRectF fill(track.left() + 1, track.top() + 1, end - track.left() - 1, track.height() - 2);
        p.save();
        p.setClipPath(Rounded(QRectF(track).adjusted(1, 1, -1, -1), 2.5));
        p.fillRect(fill, Vertical(fill.top(), fill.bottom(), {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
        p.fillRect(QRectF(fill.left(), fill.top(), fill.width(), 1.5), QColor(255, 255, 255, 70));
        p.restore();
        Outline(p, track, 3.5, ink::fieldLine);
        // The marker: a red wedge under the filled end, pointing up at it.
        const qreal x = std::clamp(end - 0.5, 3.5, kW - 3.5);
        QPainterPath wedge;
        wedge.moveTo(x, 9.2);
        wedge.lineTo(x + 3.5, 14);
        wedge.lineTo(x - 3.5, 14);
        wedge.closeSubpath();
        p.fillPath(wedge, Vertical(9.2, 14, {{0, ink::red}, {1, ink::redDark}}));
        p.restore();
    }
    return Opaque(img);
}

}  // namespace skinpaint
