#pragma once
// The pictures inside a cursor file (PNG and device-independent bitmaps), read as hostile
// input: every size is checked against the bytes present and paid from one budget per file.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/CursorFile.h"

namespace platform::cursor {

inline constexpr int kMaxSide = 256;  // largest image a directory entry can name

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

// A PNG picture, at most kMaxSide square, as ARGB32; nothing when damaged or over budget.
std::optional<QImage> DecodePng(View v, DecodeBudget& budget);

// A device-independent bitmap as icons and cursors store it: the header's height counts
// the colour image and the 1-bit AND mask below it, both bottom-up, rows padded to 4 bytes.
std::optional<QImage> DecodeDib(View v, DecodeBudget& budget);

}  // namespace platform::cursor
