#pragma once
// Cursor files that are cheap to write and dear to read, made at run time so that no such
// file lies in the tree: PNG pictures whose side chunks inflate to gigabytes, and animations
// whose every picture fails to decode only at its last row.
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>
#include <zlib.h>

#include "support/CursorBytes.h"

namespace cursorbombs {

inline void PutBe32(QByteArray& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.append(char(v >> shift & 0xff));
}

inline QByteArray PngChunk(const char* tag, const QByteArray& body) {
    QByteArray b;
    PutBe32(b, uint32_t(body.size()));
    const QByteArray typed = QByteArray(tag, 4) + body;
    b += typed;
    PutBe32(b, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
    return b;
}

inline QByteArray PngSignature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

inline QByteArray Ihdr(uint32_t w, uint32_t h) {
    QByteArray b;
    PutBe32(b, w);
    PutBe32(b, h);
    b += QByteArray("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, adaptive filters, no interlace
    return PngChunk("IHDR", b);
}

inline QByteArray Zlib(const QByteArray& raw, int level = 6) {
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), level);
    out.resize(qsizetype(size));
    return out;
}

// An RGBA PNG of `img`, every row with filter type `filter`; the last row's filter byte may
// be made invalid, which a decoder only finds once it has inflated everything above it.
inline QByteArray RgbaPng(const QImage& source, bool badLastRow = false,
                          const QByteArray& beforePixels = {}, const QByteArray& afterPixels = {}) {
    const QImage img = source.convertToFormat(QImage::Format_RGBA8888);
    QByteArray raw;
    for (int y = 0; y < img.height(); ++y) {
        raw.append(char(badLastRow && y == img.height() - 1 ? 7 : 0));
        raw.append(reinterpret_cast<const char*>(img.constScanLine(y)), img.width() * 4);
    }
    return PngSignature() + Ihdr(uint32_t(img.width()), uint32_t(img.height())) + beforePixels +
           PngChunk("IDAT", Zlib(raw)) + afterPixels + PngChunk("IEND", {});
}

// A zlib stream of `mebibytes` MiB of zeros in about 1 KiB per MiB: one flushed block of a
// MiB, repeated (each starts afresh, so every copy inflates alike).
inline QByteArray ZeroStream(int mebibytes) {
    const std::vector<Bytef> zeros(1 << 20, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> out(deflateBound(&z, uLong(zeros.size())) + 64);
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    const QByteArray block(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
    deflateEnd(&z);
    QByteArray s("\x78\xda", 2);
    uLong adler = adler32(0, nullptr, 0);
    const uLong one = adler32(adler, zeros.data(), uInt(zeros.size()));
    for (int i = 0; i < mebibytes; ++i) {
        s += block;
        adler = adler32_combine(adler, one, z_off_t(zeros.size()));
    }
    s += QByteArray("\x03\x00", 2);  // a last, empty block
    PutBe32(s, uint32_t(adler));
    return s;
}

// The picture every bomb carries, so a reader that survives can be checked for it.
inline QImage BombPicture() {
    QImage img(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) img.setPixel(x, y, qRgba(x * 8, y * 8, 90, x < y ? 255 : 0));
    return img;
}

// A .cur of about 3 MiB whose one PNG picture carries side chunks that inflate to about
// 3 GiB: compressed and international text in chunks of 7 MiB each (under the limit a
// decoder may set on one chunk, so each is inflated and kept), a colour profile, plain text.
inline QByteArray TextBombCursor() {
    const QByteArray zeros = ZeroStream(7);
    QByteArray before = PngChunk("iCCP", QByteArray("icc\0\0", 5) + zeros) +
                        PngChunk("tEXt", QByteArray("Title\0", 6) + QByteArray(64 << 10, 'x'));
    QByteArray after;
    for (int i = 0; i < 200; ++i) {
        const QByteArray key = "Comment" + QByteArray::number(i);
        before += PngChunk("zTXt", key + QByteArray("\0\0", 2) + zeros);
        after += PngChunk("iTXt", key + QByteArray("\0\1\0cs\0\0", 7) + zeros);
    }
    return cursorbytes::IconDirectory({{RgbaPng(BombPicture(), false, before, after), 32, 32, 3, 4}});
}

// The bomb picture as a PNG whose one pixel stream goes on after the picture's last row:
// `mebibytes` MiB of deflated zeros (about 1 KiB each) in the same zlib stream, so a
// decoder that reads the stream to its end inflates them all.
inline QByteArray TrailingIdatPng(int mebibytes) {
    const QImage img = BombPicture().convertToFormat(QImage::Format_RGBA8888);
    QByteArray raw;
    for (int y = 0; y < img.height(); ++y) {
        raw.append('\0');
        raw.append(reinterpret_cast<const char*>(img.constScanLine(y)), img.width() * 4);
    }
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> out(deflateBound(&z, uLong(raw.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);  // the picture ends on a byte boundary; the zeros follow
    QByteArray stream(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
    deflateEnd(&z);
    const QByteArray zeros = ZeroStream(mebibytes);  // header, blocks, last block, adler
    stream += zeros.mid(2, zeros.size() - 2 - 4);
    const std::vector<Bytef> mib(1 << 20, 0);
    uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size()));
    const uLong one = adler32(adler32(0, nullptr, 0), mib.data(), uInt(mib.size()));
    for (int i = 0; i < mebibytes; ++i) adler = adler32_combine(adler, one, z_off_t(mib.size()));
    PutBe32(stream, uint32_t(adler));
    return PngSignature() + Ihdr(32, 32) + PngChunk("IDAT", stream) + PngChunk("IEND", {});
}

// That picture as a .cur of about 4 MB whose stream inflates to about 3.9 GiB.
inline QByteArray TrailingIdatCursor(int mebibytes = 4000) {
    return cursorbytes::IconDirectory({{TrailingIdatPng(mebibytes), 32, 32, 3, 4}});
}

// The same picture as the one frame of an animation.
inline QByteArray TrailingIdatAnimation(int mebibytes = 4000) {
    using namespace cursorbytes;
    return Riff(Chunk("anih", Anih(1, 1, 6)) + Frames({TrailingIdatCursor(mebibytes)}));
}

// A 1 x 256 picture that decodes: the farthest from the cursor size of any entry below.
inline QByteArray ThinGoodPng() {
    QImage img(1, 256, QImage::Format_ARGB32);
    img.fill(qRgb(10, 200, 10));
    return RgbaPng(img);
}

// A cursor directory of `failing` 150 x 150 PNG pictures (all the same bytes) that fail to
// decode at their last row, and last, the thin good picture. The failing ones lie nearer the
// cursor size, so a reader tries every one of them before the good one. Rows of one colour
// keep the file small, while a decoder still inflates every row.
inline QByteArray LateFailingCursor(int failing = 63) {
    QImage img(150, 150, QImage::Format_ARGB32);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x) img.setPixel(x, y, qRgba(y, 255 - y, 60, 255));
    const QByteArray bad = RgbaPng(img, true), good = ThinGoodPng();
    std::vector<cursorbytes::Entry> dir(size_t(failing) + 1);
    dir[0] = {bad, 150, 150, 0, 0};
    dir.back() = {good, 1, 0, 0, 0};
    QByteArray icon = cursorbytes::IconDirectory(dir);
    const uint32_t badOffset = uint32_t(6 + 16 * dir.size());
    for (int i = 0; i < failing; ++i) {  // every failing entry points at the one copy
        icon[6 + 16 * i] = char(150);
        icon[6 + 16 * i + 1] = char(150);
        cursorbytes::Set32(icon, 6 + 16 * i + 8, uint32_t(bad.size()));
        cursorbytes::Set32(icon, 6 + 16 * i + 12, badOffset);
    }
    return icon;
}

// An animation of `frames` frames, each a LateFailingCursor.
inline QByteArray LateFailingAnimation(uint32_t frames = 256) {
    using namespace cursorbytes;
    return Riff(Chunk("anih", Anih(frames, frames, 6)) + Frames(std::vector<QByteArray>(frames, LateFailingCursor())));
}

}  // namespace cursorbombs
