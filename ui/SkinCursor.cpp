#include "ui/SkinCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QTimer>
#include <optional>

#include "platform/DrivePath.h"

namespace ui {

namespace {

struct Slot {
    std::optional<platform::CursorData> cursor;
    std::string source;
    bool overridden = false;
    size_t frame = 0;
    QTimer* animation = nullptr;
};

Slot& slot5() {
    static Slot s;
    return s;
}

bool SameFrame(const platform::CursorFrame& a, const platform::CursorFrame& b) {
    return a.hotSpot == b.hotSpot && a.durationMs == b.durationMs && a.image == b.image;
}

QCursor FrameCursor(const platform::CursorFrame& f) {
    return QCursor(QPixmap::fromImage(f.image), f.hotSpot.x(), f.hotSpot.y());
}

void SetScreenCursor(const QCursor& c) {
    Slot& s = slot5();
    if (s.overridden) {
        QGuiApplication::changeOverrideCursor(c);
    } else {
        QGuiApplication::setOverrideCursor(c);
        s.overridden = true;
    }
}

void StopAnimation() {
    Slot& s = slot5();
    if (s.animation) s.animation->stop();
}

void NextFrame() {
    Slot& s = slot5();
    if (!s.cursor || s.cursor->frames.empty()) return;
    s.frame = (s.frame + 1) % s.cursor->frames.size();
    const auto& f = s.cursor->frames[s.frame];
    SetScreenCursor(FrameCursor(f));
    s.animation->start(std::max(f.durationMs, 10));
}

std::string& Requested() {
    static std::string file;
    return file;
}

}  // namespace

void LoadSkinCursor(const char* windowsPath) {
    Slot& s = slot5();
    const std::string file = platform::ResolveDrivePath(windowsPath);
    Requested() = file;
    const size_t before = s.cursor ? s.cursor->frames.size() : 0;
    const bool sameFile = s.cursor && s.source == file;
    std::optional<platform::CursorData> loaded = platform::LoadCursorFile(file);
    // The static cursor in force, read again unchanged (the main window reloads it at every
    // pointer movement): the screen already shows it, and setting it anew would make every
    // window build a new native cursor.
    if (sameFile && loaded && loaded->frames.size() == 1 && before == 1 && SameFrame(loaded->frames[0], s.cursor->frames[0]))
        return;
    s.cursor = std::move(loaded);
    s.source = s.cursor ? file : std::string();
    if (!s.cursor || s.cursor->frames.empty()) {
        StopAnimation();
        s.cursor.reset();
        s.frame = 0;
        SetScreenCursor(QCursor(Qt::ArrowCursor));
        return;
    }
    // Reloading the running animation at every pointer movement must not restart it.
    if (sameFile && s.cursor->animated() && s.cursor->frames.size() == before && s.animation &&
        s.animation->isActive())
        return;
    StopAnimation();
    s.frame = 0;
    const auto& first = s.cursor->frames.front();
    SetScreenCursor(FrameCursor(first));
    if (s.cursor->animated()) {
        if (!s.animation) {
            s.animation = new QTimer(qApp);
            s.animation->setSingleShot(true);
            QObject::connect(s.animation, &QTimer::timeout, NextFrame);
        }
        s.animation->start(std::max(first.durationMs, 10));
    }
}

std::string SkinCursorSource() { return slot5().source; }

std::string SkinCursorRequested() { return Requested(); }

const platform::CursorData* SkinCursor() {
    const Slot& s = slot5();
    return s.cursor ? &*s.cursor : nullptr;
}

void ReleaseSkinCursor() {
    Slot& s = slot5();
    StopAnimation();
    s.cursor.reset();
    s.source.clear();
    if (s.overridden) {
        QGuiApplication::restoreOverrideCursor();
        s.overridden = false;
    }
}

}  // namespace ui
