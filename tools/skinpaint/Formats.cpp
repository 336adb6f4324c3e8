#include "Formats.h"

namespace skinpaint {
namespace {

void Put16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void Put32(QByteArray& b, quint32 v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

QByteArray Chunk(const char* tag, const QByteArray& body) {
    QByteArray b(tag, 4);
    Put32(b, quint32(body.size()));
    b += body;
    if (body.size() % 2) b.append('\0');
    return b;
}

// BITMAPINFOHEADER-style image of a cursor: colour rows then AND-mask rows, both bottom-up,
// the height field counting both.
QByteArray CursorDib(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    const int maskStride = (w + 31) / 32 * 4;
    QByteArray b;
    Put32(b, 40);
    Put32(b, quint32(w));
    Put32(b, quint32(2 * h));
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 0);
    Put32(b, quint32(w * h * 4 + maskStride * h));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            b.append(char(qBlue(c)));
            b.append(char(qGreen(c)));
            b.append(char(qRed(c)));
            b.append(char(qAlpha(c)));
        }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray line(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(img.pixel(x, y)) == 0) line[x / 8] = char(quint8(line[x / 8]) | (0x80 >> (x % 8)));
        b += line;
    }
    return b;
}

}  // namespace

QByteArray Bmp24(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const int stride = (w * 3 + 3) / 4 * 4;
    const quint32 pixels = quint32(stride * h);
    QByteArray b("BM");
    Put32(b, 14 + 40 + pixels);
    Put32(b, 0);
    Put32(b, 14 + 40);
    Put32(b, 40);
    Put32(b, quint32(w));
    Put32(b, quint32(h));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, pixels);
    Put32(b, 2835);  // 72 dpi
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray line(stride, '\0');
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x * 3] = char(qBlue(src[x]));
            line[x * 3 + 1] = char(qGreen(src[x]));
            line[x * 3 + 2] = char(qRed(src[x]));
        }
        b += line;
    }
    return b;
}

QByteArray CursorFile(const QImage& image, QPoint hotSpot) {
    const QByteArray dib = CursorDib(image);
    QByteArray b;
    Put16(b, 0);
    Put16(b, 2);  // cursor
    Put16(b, 1);
    b.append(char(image.width() & 0xff));
    b.append(char(image.height() & 0xff));
    b.append('\0');
    b.append('\0');
    Put16(b, quint32(hotSpot.x()));
    Put16(b, quint32(hotSpot.y()));
    Put32(b, quint32(dib.size()));
    Put32(b, 6 + 16);
    return b + dib;
}

QByteArray AnimatedCursorFile(const std::vector<AniFrame>& frames, const QString& title, const QString& artist) {
    const quint32 n = quint32(frames.size());
    QByteArray header;
    Put32(header, 36);
    Put32(header, n);  // frames
    Put32(header, n);  // steps: each frame once, in order
    for (int i = 0; i < 4; ++i) Put32(header, 0);
    Put32(header, quint32(frames.empty() ? 6 : frames.front().jiffies));
    Put32(header, 1);  // frames are icon/cursor resources
    QByteArray rate, icons;
    for (const AniFrame& f : frames) {
        Put32(rate, quint32(f.jiffies));
        icons += Chunk("icon", CursorFile(f.image, f.hotSpot));
    }
    const QByteArray info = Chunk("INAM", title.toLatin1() + '\0') + Chunk("IART", artist.toLatin1() + '\0');
    const QByteArray body = QByteArray("ACON") + Chunk("LIST", "INFO" + info) + Chunk("anih", header) +
                            Chunk("rate", rate) + Chunk("LIST", "fram" + icons);
    QByteArray b("RIFF");
    Put32(b, quint32(body.size()));
    return b + body;
}

}  // namespace skinpaint
