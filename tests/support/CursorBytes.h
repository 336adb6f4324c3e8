#pragma once
// Writers for the cursor file formats, so tests can make good files of every kind and
// then damage them on purpose.
#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <cstdint>
#include <vector>

namespace cursorbytes {

inline void Put16(QByteArray& b, uint32_t v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8 & 0xff));
}
inline void Put32(QByteArray& b, uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
inline void Set32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i) & 0xff);
}

// One image as a cursor directory stores it.
struct Dib {
    int width = 0, height = 0, bpp = 32;
    uint32_t compression = 0;     // 0: none, as every good cursor
    std::vector<QRgb> palette;    // bpp <= 8
    std::vector<uint32_t> pixels; // top row first: palette index, or 0xAARRGGBB
    std::vector<bool> mask;       // top row first; true = AND bit set
};

inline QByteArray DibBytes(const Dib& d) {
    QByteArray b;
    Put32(b, 40);
    Put32(b, uint32_t(d.width));
    Put32(b, uint32_t(d.height * 2));
    Put16(b, 1);
    Put16(b, uint32_t(d.bpp));
    Put32(b, d.compression);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, d.bpp <= 8 ? uint32_t(d.palette.size()) : 0);
    Put32(b, 0);
    for (QRgb c : d.palette) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append(char(0));
    }
    const int colourStride = (d.width * d.bpp + 31) / 32 * 4;
    for (int row = d.height - 1; row >= 0; --row) {
        QByteArray line(colourStride, '\0');
        for (int x = 0; x < d.width; ++x) {
            const uint32_t p = d.pixels[size_t(row * d.width + x)];
            switch (d.bpp) {
            case 1: line[x / 8] = char(uint8_t(line[x / 8]) | (p & 1) << (7 - x % 8)); break;
            case 4: line[x / 2] = char(uint8_t(line[x / 2]) | (p & 0xf) << (x % 2 ? 0 : 4)); break;
            case 8: line[x] = char(p); break;
            case 24:
                line[x * 3] = char(qBlue(p));
                line[x * 3 + 1] = char(qGreen(p));
                line[x * 3 + 2] = char(qRed(p));
                break;
            default:
                line[x * 4] = char(qBlue(p));
                line[x * 4 + 1] = char(qGreen(p));
                line[x * 4 + 2] = char(qRed(p));
                line[x * 4 + 3] = char(qAlpha(p));
            }
        }
        b += line;
    }
    const int maskStride = (d.width + 31) / 32 * 4;
    for (int row = d.height - 1; row >= 0; --row) {
        QByteArray line(maskStride, '\0');
        for (int x = 0; x < d.width; ++x)
            if (!d.mask.empty() && d.mask[size_t(row * d.width + x)])
                line[x / 8] = char(uint8_t(line[x / 8]) | 1 << (7 - x % 8));
        b += line;
    }
    return b;
}

// A 32-bit image with its own alpha, the AND mask set where it is fully transparent.
inline QByteArray DibFromImage(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    Dib d;
    d.width = img.width();
    d.height = img.height();
    d.bpp = 32;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            d.pixels.push_back(img.pixel(x, y));
            d.mask.push_back(qAlpha(img.pixel(x, y)) == 0);
        }
    return DibBytes(d);
}

struct Entry {
    QByteArray image;  // DIB or PNG bytes
    int width = 32, height = 32;
    int hotX = 0, hotY = 0;
};

// A .cur (type 2) or .ico (type 1) file.
inline QByteArray IconDirectory(const std::vector<Entry>& entries, uint32_t type = 2) {
    QByteArray b;
    Put16(b, 0);
    Put16(b, type);
    Put16(b, uint32_t(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const Entry& e : entries) {
        b.append(char(e.width & 0xff));
        b.append(char(e.height & 0xff));
        b.append(char(0));
        b.append(char(0));
        Put16(b, uint32_t(e.hotX));
        Put16(b, uint32_t(e.hotY));
        Put32(b, uint32_t(e.image.size()));
        Put32(b, offset);
        offset += uint32_t(e.image.size());
    }
    for (const Entry& e : entries) b += e.image;
    return b;
}

inline QByteArray Chunk(const char* tag, const QByteArray& body) {
    QByteArray b(tag, 4);
    Put32(b, uint32_t(body.size()));
    b += body;
    if (body.size() % 2) b.append(char(0));
    return b;
}
inline QByteArray List(const char* type, const QByteArray& chunks) { return Chunk("LIST", QByteArray(type, 4) + chunks); }
inline QByteArray Riff(const QByteArray& chunks, const char* form = "ACON") {
    QByteArray b("RIFF");
    Put32(b, uint32_t(4 + chunks.size()));
    return b + QByteArray(form, 4) + chunks;
}
inline QByteArray Anih(uint32_t frames, uint32_t steps, uint32_t jiffies, uint32_t flags = 1) {
    QByteArray b;
    for (uint32_t v : {36u, frames, steps, 0u, 0u, 0u, 0u, jiffies, flags}) Put32(b, v);
    return b;
}
inline QByteArray Dwords(const std::vector<uint32_t>& values) {
    QByteArray b;
    for (uint32_t v : values) Put32(b, v);
    return b;
}
inline QByteArray Frames(const std::vector<QByteArray>& icons) {
    QByteArray chunks;
    for (const QByteArray& icon : icons) chunks += Chunk("icon", icon);
    return List("fram", chunks);
}

// A small cursor of one flat colour, for telling animation frames apart.
inline QByteArray SolidCursor(QRgb colour, int side = 8, int hotX = 1, int hotY = 2) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(colour);
    return IconDirectory({{DibFromImage(img), side, side, hotX, hotY}});
}

}  // namespace cursorbytes
