#include "platform/CursorImages.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace platform::cursor {
namespace {

// The bytes of zlib data that a PNG's rows take once inflated (a filter byte per row),
// over the seven passes of an interlaced picture; 0 for a header no decoder accepts.
int64_t PngRawSize(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType, uint8_t interlace) {
    int channels = 0;
    switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; if (depth != 8 && depth != 16) return 0; break;
    case 3: channels = 1; if (depth > 8) return 0; break;
    case 4: channels = 2; if (depth != 8 && depth != 16) return 0; break;
    case 6: channels = 4; if (depth != 8 && depth != 16) return 0; break;
    default: return 0;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return 0;
    const int64_t bits = int64_t(channels) * depth;
    auto rows = [&](int64_t pw, int64_t ph) { return pw && ph ? ph * (1 + (pw * bits + 7) / 8) : 0; };
    if (interlace == 0) return rows(w, h);
    if (interlace != 1) return 0;
    static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    int64_t total = 0;
    for (const auto& p : kPass) {
        const int64_t pw = w > uint32_t(p[0]) ? (w - p[0] + p[2] - 1) / p[2] : 0;
        const int64_t ph = h > uint32_t(p[1]) ? (h - p[1] + p[3] - 1) / p[3] : 0;
        total += rows(pw, ph);
    }
    return total;
}

void PutBe32(QByteArray& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.append(char(v >> shift & 0xff));
}

void AppendPngChunk(QByteArray& out, const char* tag, const uint8_t* body, size_t length) {
    PutBe32(out, uint32_t(length));
    const qsizetype typeAt = out.size();
    out.append(tag, 4);
    out.append(reinterpret_cast<const char*>(body), qsizetype(length));
    PutBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + typeAt), uInt(length + 4))));
}

// Inflates exactly `want` bytes of the zlib stream spread over `parts` and stops there:
// whatever the stream holds after the picture's rows is never inflated, so a few
// megabytes of data cannot make the reader inflate gigabytes. Nothing when the stream
// is damaged or ends short of `want`.
std::optional<QByteArray> InflateExactly(const std::vector<View>& parts, int64_t want, int64_t& consumed) {
    QByteArray out(qsizetype(want), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(want);
    for (const View& part : parts) {
        z.next_in = const_cast<Bytef*>(part.data());
        z.avail_in = uInt(part.size());
        while (z.avail_out > 0 && z.avail_in > 0) {
            const uInt before = z.avail_in;
            const int rc = inflate(&z, Z_NO_FLUSH);
            consumed += before - z.avail_in;
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
            if (rc == Z_BUF_ERROR && before == z.avail_in) break;
        }
        if (z.avail_out == 0) return out;
    }
    return std::nullopt;
}

// A PNG cut down to what a cursor shows: the header, palette and transparency (tRNS is
// pixel data), then the rows inflated here to their exact size in one fresh IDAT. The
// decoder thus never sees text, colour profiles (which change no pixel a cursor shows)
// or stream data past the last row, any of which may inflate to gigabytes. Empty when
// the chunks are damaged or a chunk this reader does not know is marked as needed.
QByteArray PixelPng(View v, int64_t rawSize, int64_t& consumed, int64_t& inflated) {
    QByteArray out(reinterpret_cast<const char*>(v.data()), 8);
    std::vector<View> idat;
    bool idatEnded = false;  // a chunk has come after the IDATs: no more may follow
    size_t pos = 8;
    for (;;) {
        if (!v.has(pos, 12)) return {};  // no IEND
        const uint32_t length = v.be32(pos);
        if (length > 0x7fffffffu || !v.has(pos + 12, length)) return {};
        const bool isIdat = v.tagIs(pos + 4, "IDAT"), isEnd = v.tagIs(pos + 4, "IEND");
        const bool isHeader = v.tagIs(pos + 4, "IHDR"), isPalette = v.tagIs(pos + 4, "PLTE");
        const bool isAlpha = v.tagIs(pos + 4, "tRNS") && length <= 256;
        const bool used = isIdat || isHeader || isPalette || isAlpha;
        // Only the chunks used are checked, as a decoder would; a damaged side chunk is skipped.
        const bool intact = !used || crc32(0, v.data() + pos + 4, uInt(length + 4)) == v.be32(pos + 8 + length);
        const View body = v.sub(pos + 8, length);
        if (isEnd) break;
        if (isIdat) {
            if (idatEnded || !intact) return {};
            idat.push_back(body);
        } else {
            if (!idat.empty()) idatEnded = true;
            if (isHeader || isPalette) {
                if (!idat.empty() || !intact) return {};  // needed, and before the rows
                consumed += int64_t(length);
                AppendPngChunk(out, isHeader ? "IHDR" : "PLTE", body.data(), length);
            } else if (isAlpha) {
                if (!idat.empty()) return {};
                consumed += int64_t(length);
                if (intact) AppendPngChunk(out, "tRNS", body.data(), length);
            } else if (!(v.u8(pos + 4) & 0x20)) {
                return {};  // an unknown critical chunk: the picture cannot be shown right
            }
        }
        pos += 12 + size_t(length);
    }
    if (idat.empty()) return {};
    const std::optional<QByteArray> raw = InflateExactly(idat, rawSize, consumed);
    if (!raw) return {};
    inflated += raw->size();
    // Stored, not compressed again: the rows are small, and storing costs next to nothing.
    uLongf streamSize = compressBound(uLong(raw->size()));
    QByteArray stream(qsizetype(streamSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(stream.data()), &streamSize, reinterpret_cast<const Bytef*>(raw->constData()),
                  uLong(raw->size()), Z_NO_COMPRESSION) != Z_OK)
        return {};
    AppendPngChunk(out, "IDAT", reinterpret_cast<const uint8_t*>(stream.constData()), size_t(streamSize));
    AppendPngChunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace

std::optional<QImage> DecodePng(View v, DecodeBudget& budget) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type,
    // compression, filter, interlace.
    if (!v.has(0, 33) || !std::equal(kSignature, kSignature + 8, v.data()) || !v.tagIs(12, "IHDR") ||
        v.be32(8) != 13)
        return std::nullopt;
    const uint32_t w = v.be32(16), h = v.be32(20);
    // Checked before decoding, so a small file cannot make the decoder allocate a huge image.
    if (w < 1 || h < 1 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide)) return std::nullopt;
    const int64_t rawSize = PngRawSize(w, h, v.u8(24), v.u8(25), v.u8(28));
    if (rawSize == 0 || v.u8(26) != 0 || v.u8(27) != 0) return std::nullopt;
    if (!budget.take(int64_t(w) * h, int64_t(v.size()))) return std::nullopt;
    int64_t consumed = 0, inflated = 0;
    const QByteArray png = PixelPng(v, rawSize, consumed, inflated);
    budget.decoded(int64_t(w) * h, consumed, inflated);
    if (png.isEmpty()) return std::nullopt;
    QImage img;
    if (!img.loadFromData(png, "PNG")) return std::nullopt;
    if (img.width() != int(w) || img.height() != int(h)) return std::nullopt;
    img = img.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) return std::nullopt;
    return img;
}

std::optional<QImage> DecodeDib(View v, DecodeBudget& budget) {
    if (!v.has(0, 40)) return std::nullopt;
    const uint32_t headerSize = v.u32(0);
    const int32_t width = v.s32(4);
    const int32_t doubledHeight = v.s32(8);
    const uint16_t bpp = v.u16(14);
    const uint32_t compression = v.u32(16);
    const uint32_t coloursUsed = v.u32(32);
    if (headerSize < 40 || !v.has(0, headerSize)) return std::nullopt;
    if (width < 1 || width > kMaxSide || doubledHeight < 2 || doubledHeight > 2 * kMaxSide) return std::nullopt;
    if (compression != 0) return std::nullopt;  // only uncompressed pixels occur in cursors
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;
    const int w = width;
    const int h = doubledHeight / 2;

    size_t offset = headerSize;
    std::array<QRgb, 256> palette{};
    if (bpp <= 8) {
        const uint32_t full = 1u << bpp;
        const uint32_t count = coloursUsed ? coloursUsed : full;
        if (count > full || !v.has(offset, size_t(count) * 4)) return std::nullopt;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t p = offset + size_t(i) * 4;
            palette[i] = qRgb(v.u8(p + 2), v.u8(p + 1), v.u8(p));
        }
        offset += size_t(count) * 4;  // entries past count stay black
    }
    const size_t colourStride = (size_t(w) * bpp + 31) / 32 * 4;
    const size_t maskStride = (size_t(w) + 31) / 32 * 4;
    if (!v.has(offset, colourStride * size_t(h))) return std::nullopt;
    const size_t maskOffset = offset + colourStride * size_t(h);
    if (!v.has(maskOffset, maskStride * size_t(h))) return std::nullopt;
    const int64_t bytes = int64_t(maskOffset + maskStride * size_t(h));
    if (!budget.take(int64_t(w) * h, bytes)) return std::nullopt;
    budget.decoded(int64_t(w) * h, bytes);

    QImage img(w, h, QImage::Format_ARGB32);
    if (img.isNull()) return std::nullopt;
    auto colourAt = [&](int x, int row) -> QRgb {
        const size_t line = offset + size_t(row) * colourStride;
        switch (bpp) {
        case 1: return palette[(v.u8(line + size_t(x) / 8) >> (7 - x % 8)) & 1];
        case 4: return palette[(v.u8(line + size_t(x) / 2) >> (x % 2 ? 0 : 4)) & 0xf];
        case 8: return palette[v.u8(line + size_t(x))];
        case 24: {
            const size_t p = line + size_t(x) * 3;
            return qRgb(v.u8(p + 2), v.u8(p + 1), v.u8(p));
        }
        default: return v.u32(line + size_t(x) * 4);  // BGRA in memory is 0xAARRGGBB
        }
    };
    // A 32-bit image with any alpha carries its own transparency; otherwise the mask does.
    bool ownAlpha = false;
    if (bpp == 32) {
        for (int row = 0; row < h && !ownAlpha; ++row)
            for (int x = 0; x < w && !ownAlpha; ++x) ownAlpha = qAlpha(colourAt(x, row)) != 0;
    }
    for (int row = 0; row < h; ++row) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - row));
        const size_t maskLine = maskOffset + size_t(row) * maskStride;
        for (int x = 0; x < w; ++x) {
            const QRgb c = colourAt(x, row);
            if (ownAlpha) {
                out[x] = c;
                continue;
            }
            const bool masked = (v.u8(maskLine + size_t(x) / 8) >> (7 - x % 8)) & 1;
            if (!masked)
                out[x] = c | 0xff000000u;
            else if ((c & 0xffffffu) == 0)
                out[x] = 0;  // transparent
            else
                out[x] = qRgb(0, 0, 0);  // inverts the screen; black is what that shows on our light skins
        }
    }
    return img;
}

}  // namespace platform::cursor
