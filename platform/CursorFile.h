#pragma once
#include <QByteArray>
#include <QImage>
#include <QPoint>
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

// Reads a static (.cur) or animated (RIFF .ani) cursor file. The bytes come from a
// path anyone may write: damaged or hostile input gives nullopt, never a crash.
std::optional<CursorData> ParseCursorFile(const QByteArray& bytes);
std::optional<CursorData> LoadCursorFile(const std::string& path);

}  // namespace platform
