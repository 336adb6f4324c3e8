#pragma once
// Standard MIDI file tracks read and written event by event, for the re-timing pass.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// Absolute ticks are kept below this so that ticks times tempo never overflows.
inline constexpr std::uint64_t kMaxMidiTick = std::uint64_t(1) << 36;

struct MidiTempo {
    std::uint64_t tick;
    std::uint32_t us;  // per beat
};

// Walks one track chunk event by event, holding no more than where it is: files of
// millions of events are read without a copy of them. A damaged event ends the track
// where it starts, as players do.
class TrackReader {
public:
    explicit TrackReader(std::string_view t) : t_(t) {}

    // Moves to the next event other than a tempo change or the end; false at the end of
    // the track. Tempo changes met on the way go to `tempos` when it is given.
    bool Next(std::vector<MidiTempo>* tempos);
    std::uint64_t Tick() const { return tick_; }
    std::uint64_t EndTick() const { return endTick_; }
    // The event as it is written out: status and data, lengths encoded; a channel event
    // always with its status byte.
    void Append(std::string& out) const;
    std::uint8_t Status() const { return status_; }
    std::string_view Data() const { return data_; }

private:
    bool Read();

    std::string_view t_;
    std::size_t pos_ = 0;
    std::uint64_t tick_ = 0;
    std::uint64_t endTick_ = 0;
    std::uint8_t running_ = 0;
    std::uint8_t status_ = 0;
    std::uint8_t metaType_ = 0;
    bool isTempo_ = false;
    std::uint32_t tempoUs_ = 0;  // of a tempo change; 0 when it states none
    std::string_view data_;
    bool done_ = false;
};

// The output track: events appended at output ticks, gaps bridged.
class TrackWriter {
public:
    explicit TrackWriter(std::string& out) : b_(out) {}
    std::string& Bytes() { return b_; }
    // Writes the delta time of an event at `target` (never before the last one).
    void AdvanceTo(std::uint64_t target);

private:
    std::string& b_;
    std::uint64_t at_ = 0;
};

void WriteVlq(std::string& out, std::uint32_t v);

}  // namespace media
