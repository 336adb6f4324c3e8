#pragma once
// Writers for the file formats the skin uses: 24-bit BMP pictures, static cursors (.cur)
// and animated cursors (RIFF .ani).
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

namespace skinpaint {

// An uncompressed 24-bit bottom-up BMP; alpha is dropped, so the image must be opaque.
QByteArray Bmp24(const QImage& image);

// A cursor file with one 32-bit image (straight alpha) and the AND mask set where the
// image is fully transparent, so viewers without alpha still see the shape.
QByteArray CursorFile(const QImage& image, QPoint hotSpot);

struct AniFrame {
    QImage image;
    QPoint hotSpot;
    int jiffies = 6;  // 1/60 s
};
// An animated cursor: each frame once in order, with a rate chunk for the timing.
QByteArray AnimatedCursorFile(const std::vector<AniFrame>& frames, const QString& title, const QString& artist);

}  // namespace skinpaint
