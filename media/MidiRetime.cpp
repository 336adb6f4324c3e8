#include "media/MidiRetime.h"

#include "media/MidiTrack.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <vector>

namespace media {

namespace {

// Real files are a few hundred kilobytes at most; anything far beyond is not worth holding
// in memory twice.
constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr std::uint32_t kDefaultTempoUs = 500000;
// The rewritten file: 10000 ticks a beat at one beat a second, 100 us a tick.
constexpr std::uint16_t kOutDivision = 10000;
constexpr std::uint32_t kOutTempoUs = 1000000;
static_assert(kOutTempoUs / kOutDivision == kRetimedTickUs);
// Times beyond the longest Length the device can give (2^31 ms) are held there.
constexpr std::uint64_t kMaxUs = std::uint64_t(1) << 31 << 10;

std::uint32_t Be32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
std::uint16_t Be16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) << 8 | std::uint8_t(b[at + 1]));
}
std::uint32_t Le32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Writes the note events of one moment as a synthesizer hears them, and no more of them
// than that: per key, a release of the note before, one strike at the velocity of the
// moment's last strike (a strike on a sounding key cuts the old one off), and a release
// when the moment's last word on the key is one. So a chord of a million strikes costs a
// synthesizer what 128 cost. A moment ends at the next tick and before any other event,
// whose place among the notes matters (a pedal, a program change).
class MomentNotes {
public:
    explicit MomentNotes(TrackWriter& out) : out_(out), keys_(16 * 128) {}

    void Write(std::uint64_t at, const TrackReader& r) {
        const std::uint8_t status = r.Status();
        const std::string_view data = r.Data();
        const std::uint8_t kind = status & 0xf0;
        if (at != at_ || (kind != 0x80 && kind != 0x90) || data.size() < 2) End();
        at_ = at;
        if ((kind != 0x80 && kind != 0x90) || data.size() < 2) {
            out_.AdvanceTo(at);
            r.Append(out_.Bytes());
            return;
        }
        const bool on = kind == 0x90 && (std::uint8_t(data[1]) & 0x7f) != 0;
        const auto index = std::uint16_t((status & 0x0f) << 7 | (std::uint8_t(data[0]) & 0x7f));
        Key& k = keys_[index];
        if (!k.touched) {
            k.touched = true;
            touched_.push_back(index);
        }
        if (on) {
            k.releaseAfter = false;
            if (k.strikeAt) {
                out_.Bytes()[k.strikeAt] = char(std::uint8_t(data[1]) & 0x7f);
                return;
            }
            out_.AdvanceTo(at);
            r.Append(out_.Bytes());
            k.strikeAt = out_.Bytes().size() - 1;  // the velocity byte
            return;
        }
        if (k.strikeAt) {
            // Held until the moment ends: a strike may yet follow and outlast it.
            k.releaseAfter = true;
            k.release[0] = char(status);
            k.release[1] = char(std::uint8_t(data[0]) & 0x7f);
            k.release[2] = char(std::uint8_t(data[1]) & 0x7f);
        } else if (!k.releasedBefore) {
            k.releasedBefore = true;
            out_.AdvanceTo(at);
            r.Append(out_.Bytes());
        }
    }

    // Writes the releases the moment still holds.
    void End() {
        for (std::uint16_t i : touched_) {
            Key& k = keys_[i];
            if (k.releaseAfter) {
                out_.AdvanceTo(at_);
                out_.Bytes().append(k.release, 3);
            }
            k = Key{};
        }
        touched_.clear();
    }

private:
    struct Key {
        std::size_t strikeAt = 0;     // where the moment's strike's velocity was written; 0: none
        bool touched = false;
        bool releasedBefore = false;  // a release written before any strike
        bool releaseAfter = false;    // the strike is released again, at the moment's end
        char release[3] = {};
    };
    TrackWriter& out_;
    std::uint64_t at_ = ~std::uint64_t(0);
    std::vector<Key> keys_;  // by channel and key
    std::vector<std::uint16_t> touched_;
};

// Maps ticks to microseconds along the tempo map (or the fixed frame rate of a file
// counted in SMPTE frames).
class Clock {
public:
    Clock(std::uint16_t division, std::vector<MidiTempo> tempos) {
        if (division & 0x8000) {
            // Frames a second (as a negative byte) times ticks a frame: tempo plays no part.
            const int fps = -int(std::int8_t(division >> 8));
            const int perFrame = division & 0xff;
            smpteTicksPerSecond_ = std::uint64_t(std::max(1, fps == 29 ? 30 : fps)) * std::max(1, perFrame);
            if (fps == 29) smpteDropFrame_ = true;
            return;
        }
        division_ = std::max<std::uint16_t>(division, 1);
        points_.push_back({0, 0, kDefaultTempoUs});
        for (const MidiTempo& t : tempos) {
            Point& last = points_.back();
            const std::uint64_t us = last.us + Span(t.tick - last.tick, last.tempo);
            if (t.tick == last.tick)
                last.tempo = t.us;
            else
                points_.push_back({t.tick, us, t.us});
        }
    }

    std::uint64_t Us(std::uint64_t tick) const { return std::min(Unbounded(tick), kMaxUs); }

private:
    std::uint64_t Unbounded(std::uint64_t tick) const {
        if (smpteTicksPerSecond_) {
            unsigned __int128 us = (unsigned __int128)tick * 1000000u;
            if (smpteDropFrame_) us = us * 1001 / 1000;  // 29.97 frames a second
            return std::uint64_t(us / smpteTicksPerSecond_);
        }
        auto it = std::upper_bound(points_.begin(), points_.end(), tick,
                                   [](std::uint64_t t, const Point& p) { return t < p.tick; });
        const Point& p = *(it - 1);
        return p.us + Span(tick - p.tick, p.tempo);
    }

    struct Point {
        std::uint64_t tick;
        std::uint64_t us;
        std::uint32_t tempo;
    };
    std::uint64_t Span(std::uint64_t ticks, std::uint32_t tempo) const {
        return std::uint64_t((unsigned __int128)ticks * tempo / division_);
    }

    std::uint16_t division_ = 96;
    std::uint64_t smpteTicksPerSecond_ = 0;
    bool smpteDropFrame_ = false;
    std::vector<Point> points_;
};

void PutBe32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xff));
}

// The standard MIDI file inside a RIFF RMID wrapper, or the bytes as they are.
std::string_view Unwrap(std::string_view file) {
    if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "RMID") return file;
    std::size_t pos = 12;
    while (pos <= file.size() && file.size() - pos >= 8) {
        const std::uint32_t len = Le32(file, pos + 4);
        const std::size_t body = pos + 8;
        const std::size_t avail = std::min<std::size_t>(len, file.size() - body);
        if (file.substr(pos, 4) == "data") return file.substr(body, avail);
        if (avail < len) break;
        pos = body + avail + (avail & 1);
    }
    return {};
}

}  // namespace

std::optional<RetimedMidi> RetimeMidi(std::string_view file) {
    if (file.size() > kMaxFileBytes) return std::nullopt;
    const std::string_view smf = Unwrap(file);
    if (smf.size() < 14 || smf.substr(0, 4) != "MThd") return std::nullopt;
    const std::uint32_t headerLen = Be32(smf, 4);
    if (headerLen < 6 || headerLen > smf.size() - 8) return std::nullopt;
    const std::uint16_t format = Be16(smf, 8);
    const std::uint16_t division = Be16(smf, 12);
    if (format > 2 || division == 0) return std::nullopt;

    std::vector<std::string_view> chunks;
    std::size_t pos = 8 + std::size_t(headerLen);
    while (smf.size() - pos >= 8 && chunks.size() < 0xffff) {
        const std::uint32_t len = Be32(smf, pos + 4);
        const std::size_t body = pos + 8;
        // A track that claims more than is there keeps what is there.
        const std::size_t avail = std::min<std::size_t>(len, smf.size() - body);
        if (smf.substr(pos, 4) == "MTrk") chunks.push_back(smf.substr(body, avail));
        pos = body + avail;
    }
    if (chunks.empty()) return std::nullopt;

    // One map for all tracks; at one tick the later track's change wins, as in a merge
    // of the tracks in their order.
    std::vector<MidiTempo> map;
    for (std::string_view chunk : chunks) {
        TrackReader r(chunk);
        while (r.Next(&map)) {
        }
    }
    std::stable_sort(map.begin(), map.end(), [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    const Clock clock(division, std::move(map));

    // The tracks merged into one, in time order and at equal times in track order: one
    // track is what the synthesizer's parser reads fastest, however many the file had.
    std::vector<TrackReader> readers;
    readers.reserve(chunks.size());
    for (std::string_view chunk : chunks) readers.emplace_back(chunk);
    using Head = std::pair<std::uint64_t, std::size_t>;  // tick, track
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (readers[i].Next(nullptr)) heads.push({readers[i].Tick(), i});

    RetimedMidi out;
    std::string& b = out.bytes;
    b.append("MThd");
    PutBe32(b, 6);
    b.append("\x00\x00\x00\x01", 4);  // format 0, one track
    b.push_back(char(kOutDivision >> 8));
    b.push_back(char(kOutDivision & 0xff));
    b.append("MTrk");
    const std::size_t lengthAt = b.size();
    PutBe32(b, 0);
    const std::size_t bodyAt = b.size();

    TrackWriter writer(b);
    auto outTick = [&](std::uint64_t tick) { return (clock.Us(tick) + kRetimedTickUs / 2) / kRetimedTickUs; };
    b.append("\x00\xff\x51\x03", 4);
    b.push_back(char(kOutTempoUs >> 16));
    b.push_back(char((kOutTempoUs >> 8) & 0xff));
    b.push_back(char(kOutTempoUs & 0xff));
    MomentNotes notes(writer);
    while (!heads.empty()) {
        const std::size_t i = heads.top().second;
        heads.pop();
        TrackReader& r = readers[i];
        notes.Write(outTick(r.Tick()), r);
        if (r.Next(nullptr)) heads.push({r.Tick(), i});
    }
    notes.End();
    std::uint64_t lastUs = 0;
    for (const TrackReader& r : readers) lastUs = std::max(lastUs, clock.Us(r.EndTick()));
    writer.AdvanceTo((lastUs + kRetimedTickUs / 2) / kRetimedTickUs);
    b.append("\xff\x2f\x00", 3);
    const std::uint32_t bodyLen = std::uint32_t(b.size() - bodyAt);
    for (int i = 0; i < 4; ++i) b[lengthAt + std::size_t(i)] = char((bodyLen >> (24 - 8 * i)) & 0xff);
    out.durationUs = std::int64_t(lastUs);
    return out;
}

}  // namespace media
