#pragma once
// A video picture's shape on screen: its stored size with its pixel aspect ratio applied,
// and where it goes in a surface (fitted, centred). Header-only: the surface and the
// device's sinks both use it.
#include <QImage>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cstdint>

namespace media {

// The picture's pixels are `parN` : `parD` (width : height). A picture carries that shape
// in its dots per metre, x : y, as an image file's physical pixel size does (PNG's pHYs).
inline void SetPixelAspect(QImage& picture, int parN, int parD) {
    if (parN <= 0 || parD <= 0 || parN == parD) return;
    // Density is the inverse of size: wide pixels are few to the metre across.
    picture.setDotsPerMeterX(parD);
    picture.setDotsPerMeterY(parN);
}

// Width scaled by the pixel aspect ratio, height as stored; empty for an empty size.
inline QSize DisplaySize(QSize stored, int parN, int parD) {
    if (stored.isEmpty() || parN <= 0 || parD <= 0) return stored;
    const std::int64_t w = (std::int64_t(stored.width()) * parN + parD / 2) / parD;
    return QSize(int(std::clamp<std::int64_t>(w, 1, 1 << 20)), stored.height());
}

inline QSize DisplaySize(const QImage& picture) {
    return DisplaySize(picture.size(), picture.dotsPerMeterY(), picture.dotsPerMeterX());
}

// A picture of this display size fitted into `area` with its aspect kept and centred;
// even one of extreme shape keeps a line of at least one pixel. Empty for nothing to show.
inline QRect FitPicture(QSize display, QSize area) {
    if (display.isEmpty() || area.isEmpty()) return {};
    const QSize fitted = display.scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
}

}  // namespace media
