#pragma once
#include <cstdint>

namespace player {

// The progress strip's state: the band to show, counted from 1, and the stretch of the
// medium one band stands for (Length div kBands). The main window writes it; its playback
// monitor is given it to foresee the next band boundary. Signed 32-bit on purpose: the
// monitor's arithmetic wraps, as the original integers did.
struct StripState {
    std::int32_t frame = 1;
    std::int32_t span = 0;

    // Where the shown band ends: span x frame, wrapping.
    constexpr std::int32_t Boundary() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(span) * static_cast<std::uint32_t>(frame));
    }
    // The next band, wrapping past the largest value.
    constexpr void Advance() { frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) + 1u); }
    bool operator==(const StripState&) const = default;
};

}  // namespace player
