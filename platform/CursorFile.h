#pragma once
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CursorFrame {
    QImage image;      // ARGB32, with the cursor's mask applied as alpha
    QPoint hotSpot;
    int durationMs = 0;  // how long the frame shows in an animated cursor; 0 for a static one
};

// A cursor as shown: one frame for a static cursor, the animation's steps in order
// for an animated one.
struct CursorData {
    std::vector<CursorFrame> frames;
    bool animated() const { return frames.size() > 1; }
};

// What reading one file may cost, summed over every picture the reader tries to decode,
// whether the decode then succeeds or not: decoded pixels (4 bytes each) and encoded
// bytes handed to a decoder. A compressed picture is inflated only up to its own size,
// so what is decoded is bounded by the pixels, never by what the stream could hold.
inline constexpr int64_t kCursorPixelBudget = 512 << 10;
inline constexpr int64_t kCursorByteBudget = 4 << 20;

// What a read cost: decoder runs, the pixels and encoded bytes they were given, and the
// bytes inflated from compressed pictures.
struct CursorReadCost {
    int decodes = 0;
    int64_t pixels = 0;
    int64_t bytes = 0;
    int64_t inflated = 0;
};

// Reads a static (.cur) or animated (RIFF .ani) cursor file. The bytes come from a
// path anyone may write: damaged or hostile input gives nullopt, never a crash, and
// no file costs more than the budgets above.
std::optional<CursorData> ParseCursorFile(const QByteArray& bytes, CursorReadCost* cost = nullptr);
// The file at `path` (bytes, in any encoding), if it is a regular file; nothing for an
// empty path.
std::optional<CursorData> LoadCursorFile(const std::string& path);

}  // namespace platform
