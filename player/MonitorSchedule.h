#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "player/PositionWatch.h"
#include "player/StripState.h"

class QTimer;
namespace media {
class MediaDevice;
}

namespace player {

// When the playback monitor's tick runs. A tick can change what shows only when the
// position reaches the next position one of the watched parts cares about (the strip's
// next band boundary, the end: PositionWatch), or after something outside the tick changed
// the device or the strip state. So after each tick the monitor sleeps until just before
// the earliest of them, and ticks at 1 ms spacing whenever it must: every tick that changes
// anything runs at the millisecond a 1 ms timer would run it. While the position stands
// still it does not wake, nor while a medium is prepared or its length is still a bound.
class MonitorSchedule : public QObject {
public:
    static constexpr std::int64_t kNever = PositionWatch::kNever;

    // Times `timer`, the monitor, whose timeout is to run Tick(); `strip` is the state the
    // tick moves on, which must outlive the schedule.
    MonitorSchedule(QTimer* timer, media::MediaDevice* device, const StripState& strip, QObject* parent);
    ~MonitorSchedule() override;

    // A part of the window that follows playback; it must outlive the schedule. The strip
    // and the end are watched from the start.
    void Watch(const PositionWatch* part) { watched_.push_back(part); }

    // Runs one tick, then arms the timer for the next tick that can matter.
    void Tick(const std::function<void()>& tick);
    // Something the clock does not foretell changed: the next tick comes at once, but
    // never sooner than 1 ms after the last.
    void Touch();
    // Before the event loop sleeps: a strip state or monitor switched by a command
    // counts as a change.
    void Check();

    // When the next tick is due, in the clock's milliseconds; kNever: not before a change.
    std::int64_t Due() const { return enabled_ ? due_ : lastTick_ + 1; }
    // Off: a tick every millisecond, as a plain 1 ms timer gives.
    void SetEnabled(bool on);
    // Also told of every change the device reports (it has room for one listener).
    void SetChangeWatcher(std::function<void()> watcher) { watcher_ = std::move(watcher); }
    // The clock ticks are planned on; a steady clock unless a test gives its own.
    void SetClockForTesting(std::function<std::int64_t()> nowMs);

private:
    struct Key {
        StripState strip;
        bool active;
        bool operator==(const Key&) const = default;
    };
    Key Current() const;
    void Planned();
    void Arm(std::int64_t due);
    std::int64_t Now() const;

    QTimer* timer_;
    media::MediaDevice* device_;
    const StripState& strip_;
    std::function<std::int64_t()> now_;
    std::function<void()> watcher_;
    bool enabled_ = true;
    bool inTick_ = false;
    std::int64_t lastTick_ = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t due_ = kNever;
    Key seen_{};
    EndWatch end_;
    StripWatch stripWatch_{strip_};
    std::vector<const PositionWatch*> watched_{&end_, &stripWatch_};
};

}  // namespace player
