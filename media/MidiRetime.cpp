#include "media/MidiRetime.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <vector>

namespace media {

namespace {

// Real files are a few hundred kilobytes at most; anything far beyond is not worth holding
// in memory twice.
constexpr std::size_t kMaxFileBytes = 16u << 20;
// Absolute ticks are kept below this so that ticks times tempo never overflows.
constexpr std::uint64_t kMaxTick = std::uint64_t(1) << 36;
constexpr std::uint32_t kDefaultTempoUs = 500000;
// The rewritten file: 10000 ticks a beat at one beat a second, 100 us a tick.
constexpr std::uint16_t kOutDivision = 10000;
constexpr std::uint32_t kOutTempoUs = 1000000;
static_assert(kOutTempoUs / kOutDivision == kRetimedTickUs);
// Times beyond the longest Length the device can give (2^31 ms) are held there.
constexpr std::uint64_t kMaxUs = std::uint64_t(1) << 31 << 10;
// Largest delta a variable-length quantity can hold.
constexpr std::uint64_t kMaxDelta = 0x0fffffff;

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

struct Tempo {
    std::uint64_t tick;
    std::uint32_t us;  // per beat
};

// Reads a variable-length quantity of at most four bytes.
bool ReadVlq(std::string_view t, std::size_t& pos, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= t.size()) return false;
        const auto b = std::uint8_t(t[pos++]);
        value = value << 7 | (b & 0x7f);
        if (!(b & 0x80)) return true;
    }
    return false;
}

void WriteVlq(std::string& out, std::uint32_t v) {
    char groups[4];
    int n = 0;
    groups[n++] = char(v & 0x7f);
    while ((v >>= 7) != 0 && n < 4) groups[n++] = char(0x80 | (v & 0x7f));
    while (n > 0) out.push_back(groups[--n]);
}

int ChannelDataBytes(std::uint8_t status) {
    const std::uint8_t kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

// Walks one track chunk event by event, holding no more than where it is: files of
// millions of events are read without a copy of them. A damaged event ends the track
// where it starts, as players do.
class TrackReader {
public:
    explicit TrackReader(std::string_view t) : t_(t) {}

    // Moves to the next event other than a tempo change or the end; false at the end of
    // the track. Tempo changes met on the way go to `tempos` when it is given.
    bool Next(std::vector<Tempo>* tempos) {
        while (!done_) {
            if (!Read()) {
                done_ = true;
                break;
            }
            if (isTempo_) {
                if (tempos && tempoUs_ > 0) tempos->push_back(Tempo{tick_, tempoUs_});
                continue;
            }
            return true;
        }
        return false;
    }
    std::uint64_t Tick() const { return tick_; }
    std::uint64_t EndTick() const { return endTick_; }
    // The event as it is written out: status and data, lengths encoded.
    void Append(std::string& out) const {
        out.push_back(char(status_));
        if (status_ == 0xff) out.push_back(char(metaType_));
        if (status_ >= 0xf0) WriteVlq(out, std::uint32_t(data_.size()));
        if (status_ >= 0xf0) {
            out.append(data_);
        } else {
            for (char c : data_) out.push_back(char(std::uint8_t(c) & 0x7f));
        }
    }
    std::uint8_t Status() const { return status_; }
    std::string_view Data() const { return data_; }

private:
    bool Read() {
        isTempo_ = false;
        std::uint32_t delta;
        if (!ReadVlq(t_, pos_, delta)) return false;
        if (tick_ + delta >= kMaxTick) return false;
        tick_ += delta;
        endTick_ = std::max(endTick_, tick_);
        if (pos_ >= t_.size()) return false;
        std::uint8_t status = std::uint8_t(t_[pos_]);
        if (status & 0x80) {
            ++pos_;
        } else if (running_) {
            status = running_;
        } else {
            return false;
        }
        status_ = status;
        if (status == 0xff) {
            if (pos_ >= t_.size()) return false;
            metaType_ = std::uint8_t(t_[pos_++]);
            std::uint32_t len;
            if (!ReadVlq(t_, pos_, len) || len > t_.size() - pos_) return false;
            data_ = t_.substr(pos_, len);
            pos_ += len;
            if (metaType_ == 0x2f) return false;  // end of track: its moment is the track's end
            if (metaType_ == 0x51) {
                // One too short to state a tempo is dropped all the same.
                isTempo_ = true;
                tempoUs_ = len >= 3 ? std::uint32_t(std::uint8_t(data_[0])) << 16 |
                                          std::uint32_t(std::uint8_t(data_[1])) << 8 | std::uint8_t(data_[2])
                                    : 0;
            }
            return true;
        }
        if (status == 0xf0 || status == 0xf7) {
            std::uint32_t len;
            if (!ReadVlq(t_, pos_, len) || len > t_.size() - pos_) return false;
            data_ = t_.substr(pos_, len);
            pos_ += len;
            return true;
        }
        if (status >= 0xf0) return false;  // no other system message belongs in a file
        const int n = ChannelDataBytes(status);
        if (t_.size() - pos_ < std::size_t(n)) return false;
        data_ = t_.substr(pos_, std::size_t(n));
        pos_ += std::size_t(n);
        running_ = status;
        return true;
    }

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

// Drops what a synthesizer would spend its time on for no sound: a note struck or released
// again on its own key and channel at the same moment.
class MomentFilter {
public:
    bool Keep(std::uint64_t at, std::uint8_t status, std::string_view data) {
        if (at != at_) {
            for (std::uint16_t i : touched_) seen_[i] = 0;
            touched_.clear();
            at_ = at;
        }
        const std::uint8_t kind = status & 0xf0;
        if ((kind != 0x80 && kind != 0x90) || data.size() < 2) return true;
        const bool on = kind == 0x90 && (std::uint8_t(data[1]) & 0x7f) != 0;
        const auto index = std::uint16_t((status & 0x0f) << 7 | (std::uint8_t(data[0]) & 0x7f));
        const std::uint8_t bit = on ? 1 : 2;
        if (seen_[index] & bit) return false;
        if (!seen_[index]) touched_.push_back(index);
        seen_[index] |= bit;
        return true;
    }

private:
    std::uint64_t at_ = ~std::uint64_t(0);
    std::uint8_t seen_[16 * 128] = {};
    std::vector<std::uint16_t> touched_;
};

// Maps ticks to microseconds along the tempo map (or the fixed frame rate of a file
// counted in SMPTE frames).
class Clock {
public:
    Clock(std::uint16_t division, std::vector<Tempo> tempos) {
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
        for (const Tempo& t : tempos) {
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
    std::vector<Tempo> map;
    for (std::string_view chunk : chunks) {
        TrackReader r(chunk);
        while (r.Next(&map)) {
        }
    }
    std::stable_sort(map.begin(), map.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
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

    std::uint64_t at = 0;  // output ticks written so far
    auto advance = [&](std::uint64_t target) {
        std::uint64_t delta = target > at ? target - at : 0;
        // A gap longer than a delta can hold is bridged by empty text events.
        while (delta > kMaxDelta) {
            WriteVlq(b, std::uint32_t(kMaxDelta));
            b.append("\xff\x01\x00", 3);
            delta -= kMaxDelta;
            at += kMaxDelta;
        }
        WriteVlq(b, std::uint32_t(delta));
        at += delta;
    };
    auto outTick = [&](std::uint64_t tick) { return (clock.Us(tick) + kRetimedTickUs / 2) / kRetimedTickUs; };
    b.append("\x00\xff\x51\x03", 4);
    b.push_back(char(kOutTempoUs >> 16));
    b.push_back(char((kOutTempoUs >> 8) & 0xff));
    b.push_back(char(kOutTempoUs & 0xff));
    MomentFilter filter;
    while (!heads.empty()) {
        const std::size_t i = heads.top().second;
        heads.pop();
        TrackReader& r = readers[i];
        const std::uint64_t target = outTick(r.Tick());
        if (filter.Keep(target, r.Status(), r.Data())) {
            advance(target);
            r.Append(b);
        }
        if (r.Next(nullptr)) heads.push({r.Tick(), i});
    }
    std::uint64_t lastUs = 0;
    for (const TrackReader& r : readers) lastUs = std::max(lastUs, clock.Us(r.EndTick()));
    advance((lastUs + kRetimedTickUs / 2) / kRetimedTickUs);
    b.append("\xff\x2f\x00", 3);
    const std::uint32_t bodyLen = std::uint32_t(b.size() - bodyAt);
    for (int i = 0; i < 4; ++i) b[lengthAt + std::size_t(i)] = char((bodyLen >> (24 - 8 * i)) & 0xff);
    out.durationUs = std::int64_t(lastUs);
    return out;
}

}  // namespace media
