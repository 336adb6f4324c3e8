#include "platform/CursorFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace platform {
namespace {

// The file comes from a path anyone may write, so every count and size it states is
// checked against these limits and against the bytes actually present before use.
constexpr qsizetype kMaxFileBytes = 4 << 20;
constexpr int kMaxSide = 256;                      // largest image a directory entry can name
constexpr size_t kMaxEntries = 64;                 // images in one .cur/.ico directory
constexpr uint32_t kMaxFrames = 256;               // distinct images of an animation
constexpr uint32_t kMaxSteps = 1024;               // steps of an animation's sequence
constexpr uint32_t kMaxJiffies = 60 * 60 * 60;     // one hour per step
constexpr int kPreferredSide = 32;                 // the platform's cursor size

// A read-only view that answers only for bytes it holds.
class View {
public:
    View() = default;
    View(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t size() const { return size_; }
    bool has(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
    // The callers check has() first; these never read outside the view.
    uint8_t u8(size_t o) const { return data_[o]; }
    uint16_t u16(size_t o) const { return uint16_t(data_[o] | data_[o + 1] << 8); }
    uint32_t u32(size_t o) const {
        return uint32_t(data_[o]) | uint32_t(data_[o + 1]) << 8 | uint32_t(data_[o + 2]) << 16 |
               uint32_t(data_[o + 3]) << 24;
    }
    int32_t s32(size_t o) const { return static_cast<int32_t>(u32(o)); }
    uint32_t be32(size_t o) const {
        return uint32_t(data_[o]) << 24 | uint32_t(data_[o + 1]) << 16 | uint32_t(data_[o + 2]) << 8 |
               uint32_t(data_[o + 3]);
    }
    bool tagIs(size_t o, const char (&tag)[5]) const {
        return has(o, 4) && data_[o] == uint8_t(tag[0]) && data_[o + 1] == uint8_t(tag[1]) &&
               data_[o + 2] == uint8_t(tag[2]) && data_[o + 3] == uint8_t(tag[3]);
    }
    View sub(size_t offset, size_t length) const { return View(data_ + offset, length); }
    const uint8_t* data() const { return data_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// One budget per file, paid before each decode attempt runs, whether the attempt then
// succeeds or not: neither many pictures that fail late nor a few large ones can make one
// file cost more than a few milliseconds or megabytes.
class DecodeBudget {
public:
    explicit DecodeBudget(CursorReadCost* cost) : cost_(cost) {}
    bool take(int64_t pixels, int64_t bytes) {
        if (pixels > pixelsLeft_ || bytes > bytesLeft_) return false;
        pixelsLeft_ -= pixels;
        bytesLeft_ -= bytes;
        return true;
    }
    // Counted where the decoder is entered, so what it is shown is what really ran.
    void decoded(int64_t pixels, int64_t bytes, int64_t inflated = 0) {
        if (!cost_) return;
        ++cost_->decodes;
        cost_->pixels += pixels;
        cost_->bytes += bytes;
        cost_->inflated += inflated;
    }

private:
    int64_t pixelsLeft_ = kCursorPixelBudget;
    int64_t bytesLeft_ = kCursorByteBudget;
    CursorReadCost* cost_;
};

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

// A device-independent bitmap as icons and cursors store it: the header's height counts
// the colour image and the 1-bit AND mask below it, both bottom-up, rows padded to 4 bytes.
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

// A .cur (type 2) or .ico (type 1) file: a directory of images, of which the one closest
// to the platform's cursor size is used.
std::optional<CursorFrame> ParseIconDirectory(View v, DecodeBudget& budget) {
    if (!v.has(0, 6)) return std::nullopt;
    const uint16_t reserved = v.u16(0), type = v.u16(2), count = v.u16(4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0 || count > kMaxEntries) return std::nullopt;
    if (!v.has(6, size_t(count) * 16)) return std::nullopt;

    struct Entry {
        int width, height;
        uint16_t hotX, hotY;
        uint32_t size, offset;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        const size_t e = 6 + i * 16;
        entries.push_back({v.u8(e) ? v.u8(e) : 256, v.u8(e + 1) ? v.u8(e + 1) : 256, v.u16(e + 4), v.u16(e + 6),
                           v.u32(e + 8), v.u32(e + 12)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        auto distance = [](const Entry& e) {
            return std::abs(e.width - kPreferredSide) + std::abs(e.height - kPreferredSide);
        };
        return distance(a) < distance(b);
    });
    for (const Entry& e : entries) {
        if (e.size == 0 || !v.has(e.offset, e.size)) continue;
        const View image = v.sub(e.offset, e.size);
        std::optional<QImage> img = image.has(0, 4) && image.u32(0) == 0x474e5089u  // "\x89PNG"
                                        ? DecodePng(image, budget)
                                        : DecodeDib(image, budget);
        if (!img) continue;
        CursorFrame frame;
        frame.image = *img;
        if (type == 2)
            frame.hotSpot = QPoint(std::min<int>(e.hotX, img->width() - 1), std::min<int>(e.hotY, img->height() - 1));
        else
            frame.hotSpot = QPoint(img->width() / 2, img->height() / 2);  // an icon used as a cursor
        return frame;
    }
    return std::nullopt;
}

int JiffiesToMs(uint32_t jiffies) {
    const uint64_t j = std::min(jiffies, kMaxJiffies);
    return int((j * 1000 + 30) / 60);
}

// RIFF 'ACON': chunks in any order, each padded to an even size. Nothing nests deeper than
// the one LIST 'fram' level the format has, so no input can make the reader recurse.
std::optional<CursorData> ParseAnimated(View v, CursorReadCost* cost) {
    if (!v.has(0, 12) || !v.tagIs(0, "RIFF") || !v.tagIs(8, "ACON")) return std::nullopt;
    // A RIFF size past the end of the file is taken as "to the end"; one too small to hold
    // even the form type is damage.
    const size_t end = size_t(std::min<uint64_t>(uint64_t(v.u32(4)) + 8, v.size()));
    if (end < 12) return std::nullopt;

    bool haveHeader = false;
    uint32_t frameCount = 0, stepCount = 0, defaultJiffies = 0;
    std::optional<View> rate, sequence;
    std::vector<View> icons;

    // Calls each chunk in [begin, stop); false when a chunk runs past stop.
    auto forEachChunk = [&v](size_t begin, size_t stop, auto&& onChunk) {
        size_t pos = begin;
        while (pos <= stop && stop - pos >= 8) {
            const uint32_t size = v.u32(pos + 4);
            if (size > stop - pos - 8) return false;
            if (!onChunk(pos, v.sub(pos + 8, size))) return false;
            pos += 8 + size_t(size);
            if (size % 2 && pos < stop) ++pos;
        }
        return true;
    };

    const bool wellFormed = forEachChunk(12, end, [&](size_t pos, View body) {
        if (v.tagIs(pos, "anih")) {
            if (haveHeader || !body.has(0, 36)) return false;
            haveHeader = true;
            frameCount = body.u32(4);
            stepCount = body.u32(8);
            defaultJiffies = body.u32(28);
        } else if (v.tagIs(pos, "rate")) {
            if (rate) return false;
            rate = body;
        } else if (v.tagIs(pos, "seq ")) {
            if (sequence) return false;
            sequence = body;
        } else if (v.tagIs(pos, "LIST") && body.has(0, 4) && body.tagIs(0, "fram")) {
            const size_t listStart = size_t(body.data() - v.data());
            return forEachChunk(listStart + 4, listStart + body.size(), [&](size_t at, View icon) {
                if (!v.tagIs(at, "icon")) return true;  // anything else in the list is skipped, not entered
                if (icons.size() >= kMaxFrames) return false;
                icons.push_back(icon);
                return true;
            });
        }
        return true;
    });
    if (!wellFormed || !haveHeader) return std::nullopt;
    if (frameCount == 0 || frameCount > kMaxFrames || icons.size() < frameCount) return std::nullopt;
    // Without a sequence every frame shows once, in order.
    const uint32_t steps = sequence ? stepCount : frameCount;
    if (steps == 0 || steps > kMaxSteps) return std::nullopt;
    if (rate && !rate->has(0, size_t(steps) * 4)) return std::nullopt;
    if (sequence && !sequence->has(0, size_t(steps) * 4)) return std::nullopt;

    DecodeBudget budget(cost);
    std::vector<CursorFrame> frames;
    for (uint32_t i = 0; i < frameCount; ++i) {
        std::optional<CursorFrame> f = ParseIconDirectory(icons[i], budget);
        if (!f) return std::nullopt;
        frames.push_back(std::move(*f));
    }
    CursorData data;
    for (uint32_t s = 0; s < steps; ++s) {
        const uint32_t index = sequence ? sequence->u32(size_t(s) * 4) : s;
        if (index >= frameCount) return std::nullopt;
        CursorFrame step = frames[index];  // images are shared, not copied
        step.durationMs = JiffiesToMs(rate ? rate->u32(size_t(s) * 4) : defaultJiffies);
        data.frames.push_back(std::move(step));
    }
    return data;
}

}  // namespace

std::optional<CursorData> ParseCursorFile(const QByteArray& bytes, CursorReadCost* cost) {
    if (cost) *cost = {};
    if (bytes.size() > kMaxFileBytes) return std::nullopt;
    const View v(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    if (v.tagIs(0, "RIFF")) return ParseAnimated(v, cost);
    DecodeBudget budget(cost);
    std::optional<CursorFrame> frame = ParseIconDirectory(v, budget);
    if (!frame) return std::nullopt;
    CursorData data;
    data.frames.push_back(std::move(*frame));
    return data;
}

std::optional<CursorData> LoadCursorFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // Opened without blocking and checked on the open descriptor: a FIFO or device put at
    // the path at any moment, also between a check and the open, is refused at once instead
    // of waiting for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return std::nullopt;
    // One byte more than fstat said, to see a file that grows while it is read; the limit
    // holds for what is read, not for what fstat said.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > kMaxFileBytes) return std::nullopt;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kMaxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    return ParseCursorFile(bytes);
}

}  // namespace platform
