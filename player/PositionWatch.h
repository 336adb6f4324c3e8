#pragma once
// What a part of the main window that follows playback waits for: the next position (in the
// device's unit) at which a tick would change what it shows. The monitor's schedule asks
// each part it was given and sleeps until the earliest; a part that needs nothing before the
// device reports a change answers kNever.
#include <cstdint>
#include <limits>

#include "player/StripState.h"

namespace player {

class PositionWatch {
public:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    virtual ~PositionWatch() = default;
    // `position` and `length` as the device gives them now; a value at or below `position`
    // means the next tick is due at once.
    virtual std::int64_t NextPosition(std::int64_t position, std::int64_t length) const = 0;
};

// The end of the medium: the tick that finds Position equal to Length ends the track (and
// repeats it).
class EndWatch : public PositionWatch {
public:
    std::int64_t NextPosition(std::int64_t, std::int64_t length) const override { return length; }
};

// The strip: its next band boundary, or at once while it climbs towards the position.
class StripWatch : public PositionWatch {
public:
    explicit StripWatch(const StripState& strip) : strip_(strip) {}
    std::int64_t NextPosition(std::int64_t position, std::int64_t) const override {
        const std::int32_t boundary = strip_.Boundary();
        return position > boundary ? position : std::int64_t{boundary} + 1;
    }

private:
    const StripState& strip_;
};

}  // namespace player
