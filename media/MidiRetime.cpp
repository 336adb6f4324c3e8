#include "media/MidiRetime.h"

#include <algorithm>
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

struct Event {
    std::uint64_t tick;
    std::string bytes;  // status and data, lengths already encoded
};

struct Track {
    std::vector<Event> events;
    std::uint64_t endTick = 0;
};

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

// One track chunk's events; tempo changes go to the map instead. A damaged event ends the
// track where it starts, as players do.
Track ReadTrack(std::string_view t, std::size_t trackIndex, std::vector<std::pair<std::size_t, Tempo>>& tempos) {
    Track track;
    std::size_t pos = 0;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (pos < t.size()) {
        std::uint32_t delta;
        if (!ReadVlq(t, pos, delta)) break;
        if (tick + delta >= kMaxTick) break;
        tick += delta;
        if (pos >= t.size()) break;
        std::uint8_t status = std::uint8_t(t[pos]);
        if (status & 0x80) {
            ++pos;
        } else if (running) {
            status = running;
        } else {
            break;
        }
        Event e{tick, {}};
        if (status == 0xff) {
            if (pos >= t.size()) break;
            const auto type = std::uint8_t(t[pos++]);
            std::uint32_t len;
            if (!ReadVlq(t, pos, len) || len > t.size() - pos) break;
            const std::string_view data = t.substr(pos, len);
            pos += len;
            if (type == 0x2f) break;  // end of track: its moment is the track's end
            if (type == 0x51) {
                if (len >= 3) {
                    const std::uint32_t us = std::uint32_t(std::uint8_t(data[0])) << 16 |
                                             std::uint32_t(std::uint8_t(data[1])) << 8 | std::uint8_t(data[2]);
                    if (us > 0) tempos.push_back({trackIndex, Tempo{tick, us}});
                }
                track.endTick = tick;
                continue;
            }
            e.bytes.push_back(char(0xff));
            e.bytes.push_back(char(type));
            WriteVlq(e.bytes, len);
            e.bytes.append(data);
        } else if (status == 0xf0 || status == 0xf7) {
            std::uint32_t len;
            if (!ReadVlq(t, pos, len) || len > t.size() - pos) break;
            e.bytes.push_back(char(status));
            WriteVlq(e.bytes, len);
            e.bytes.append(t.substr(pos, len));
            pos += len;
        } else if (status >= 0xf0) {
            break;  // no other system message belongs in a file
        } else {
            const int n = ChannelDataBytes(status);
            if (t.size() - pos < std::size_t(n)) break;
            e.bytes.push_back(char(status));
            for (int i = 0; i < n; ++i) e.bytes.push_back(char(std::uint8_t(t[pos++]) & 0x7f));
            running = status;
        }
        track.endTick = tick;
        track.events.push_back(std::move(e));
    }
    track.endTick = std::max(track.endTick, tick);
    return track;
}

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

    std::vector<Track> tracks;
    std::vector<std::pair<std::size_t, Tempo>> tempos;
    std::size_t pos = 8 + std::size_t(headerLen);
    while (smf.size() - pos >= 8 && tracks.size() < 0xffff) {
        const std::uint32_t len = Be32(smf, pos + 4);
        const std::size_t body = pos + 8;
        // A track that claims more than is there keeps what is there.
        const std::size_t avail = std::min<std::size_t>(len, smf.size() - body);
        if (smf.substr(pos, 4) == "MTrk") tracks.push_back(ReadTrack(smf.substr(body, avail), tracks.size(), tempos));
        pos = body + avail;
    }
    if (tracks.empty()) return std::nullopt;

    // One map for all tracks; at one tick the later track's change wins, as in a merge
    // of the tracks in their order.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const auto& a, const auto& b) { return a.second.tick < b.second.tick; });
    std::vector<Tempo> map;
    map.reserve(tempos.size());
    for (const auto& t : tempos) map.push_back(t.second);
    const Clock clock(division, std::move(map));

    RetimedMidi out;
    std::string& b = out.bytes;
    b.append("MThd");
    PutBe32(b, 6);
    b.push_back(0);
    b.push_back(char(format == 0 && tracks.size() == 1 ? 0 : 1));
    b.push_back(char(tracks.size() >> 8));
    b.push_back(char(tracks.size() & 0xff));
    b.push_back(char(kOutDivision >> 8));
    b.push_back(char(kOutDivision & 0xff));

    std::uint64_t lastUs = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::string body;
        std::uint64_t at = 0;  // output ticks written so far
        auto advance = [&](std::uint64_t us) {
            const std::uint64_t target = (us + kRetimedTickUs / 2) / kRetimedTickUs;
            std::uint64_t delta = target > at ? target - at : 0;
            // A gap longer than a delta can hold is bridged by empty text events.
            while (delta > kMaxDelta) {
                WriteVlq(body, std::uint32_t(kMaxDelta));
                body.append("\xff\x01\x00", 3);
                delta -= kMaxDelta;
                at += kMaxDelta;
            }
            WriteVlq(body, std::uint32_t(delta));
            at += delta;
        };
        if (i == 0) {
            body.append("\x00\xff\x51\x03", 4);
            body.push_back(char(kOutTempoUs >> 16));
            body.push_back(char((kOutTempoUs >> 8) & 0xff));
            body.push_back(char(kOutTempoUs & 0xff));
        }
        for (const Event& e : tracks[i].events) {
            advance(clock.Us(e.tick));
            body.append(e.bytes);
        }
        const std::uint64_t endUs = clock.Us(tracks[i].endTick);
        lastUs = std::max(lastUs, endUs);
        advance(endUs);
        body.append("\xff\x2f\x00", 3);
        b.append("MTrk");
        PutBe32(b, std::uint32_t(body.size()));
        b.append(body);
    }
    out.durationUs = std::int64_t(lastUs);
    return out;
}

}  // namespace media
