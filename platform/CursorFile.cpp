#include "platform/CursorFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CursorImages.h"

namespace platform {
namespace {

using cursor::DecodeBudget;
using cursor::DecodeDib;
using cursor::DecodePng;
using cursor::kMaxSide;
using cursor::View;

// The file comes from a path anyone may write, so every count and size it states is
// checked against these limits and against the bytes actually present before use.
constexpr qsizetype kMaxFileBytes = 4 << 20;
constexpr size_t kMaxEntries = 64;                 // images in one .cur/.ico directory
constexpr uint32_t kMaxFrames = 256;               // distinct images of an animation
constexpr uint32_t kMaxSteps = 1024;               // steps of an animation's sequence
constexpr uint32_t kMaxJiffies = 60 * 60 * 60;     // one hour per step
constexpr int kPreferredSide = 32;                 // the platform's cursor size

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
