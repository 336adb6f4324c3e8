#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// A standard MIDI file rewritten to one constant tempo: every event keeps the moment at
// which the file's own tempo map puts it, so a player that gets tempo changes wrong
// across tracks (GStreamer's midiparse does) plays it right.
struct RetimedMidi {
    std::string bytes;           // a format 0 file: its tracks merged into one, one tempo
    std::int64_t durationUs = 0;  // end of the longest track
};

// Microseconds per tick of the rewritten file.
inline constexpr std::int64_t kRetimedTickUs = 100;

// Reads a MIDI file (also one wrapped in a RIFF RMID chunk) as hostile input: every length
// is checked against the bytes there are, a damaged track ends where the damage starts.
// Empty when the bytes are no MIDI file this can read; then the file is best left as it is.
std::optional<RetimedMidi> RetimeMidi(std::string_view file);

}  // namespace media
