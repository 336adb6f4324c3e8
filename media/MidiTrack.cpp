/*
 * Turns a track's bytes into events at absolute ticks and back again. On the reading side, Next()
 * calls Read() until an event is worth handing out, and Read() leaves the decoded event in the
 * reader's fields, from which Append() writes it. On the writing side, AdvanceTo() turns an
 * absolute tick back into a delta, so it has to come before the bytes of each event.
 */
#include "media/MidiTrack.h"

#include <algorithm>

namespace media {

namespace {

// Largest delta a variable-length quantity can hold.
constexpr std::uint64_t kMaxDelta = 0x0fffffff;

int ChannelDataBytes(std::uint8_t status) {
    const std::uint8_t kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

// Reads a variable-length quantity of at most four bytes.
bool ReadVlq(std::string_view t, std::size_t& pos, std::uint32_t& value) {
    value = 0;
    // Four groups of seven bits give at most 28 bits; a fourth byte that still has its high bit
    // set fails. The bytes 81 48 read as 1 << 7 | 0x48 = 200.
    for (int i = 0; i < 4; ++i) {
        if (pos >= t.size()) return false;
        const auto b = std::uint8_t(t[pos++]);
        value = value << 7 | (b & 0x7f);
        if (!(b & 0x80)) return true;
    }
    return false;
}

}  // namespace

// Collects seven-bit groups lowest first, then emits them in reverse, so 200 becomes 81 48. Bits
// above the 28th are dropped, which is why AdvanceTo() splits longer gaps.
void WriteVlq(std::string& out, std::uint32_t v) {
    char groups[4];
    int n = 0;
    groups[n++] = char(v & 0x7f);
    while ((v >>= 7) != 0 && n < 4) groups[n++] = char(0x80 | (v & 0x7f));
    while (n > 0) out.push_back(groups[--n]);
}


bool TrackReader::Next(std::vector<MidiTempo>* tempos) {
    while (!done_) {
        if (!Read()) {
            done_ = true;
            break;
        }
        // The tick has already moved on by the tempo event's delta, so skipping the event doesn't
        // shift the ones after it.
        if (isTempo_) {
            if (tempos && tempoUs_ > 0) tempos->push_back(MidiTempo{tick_, tempoUs_});
            continue;
        }
        return true;
    }
    return false;
}
void TrackReader::Append(std::string& out) const {
    out.push_back(char(status_));
    if (status_ == 0xff) out.push_back(char(metaType_));
    if (status_ >= 0xf0) WriteVlq(out, std::uint32_t(data_.size()));
    if (status_ >= 0xf0) {
        out.append(data_);
    } else {
        // Clearing the high bit keeps a damaged data byte from being read back as a status byte.
        for (char c : data_) out.push_back(char(std::uint8_t(c) & 0x7f));
    }
}
bool TrackReader::Read() {
    isTempo_ = false;
    std::uint32_t delta;
    if (!ReadVlq(t_, pos_, delta)) return false;
    if (tick_ + delta >= kMaxMidiTick) return false;
    tick_ += delta;
    // Counted before the event itself is read, so the delta in front of an end-of-track event, or
    // of one cut short, still extends the track.
    endTick_ = std::max(endTick_, tick_);
    if (pos_ >= t_.size()) return false;
    std::uint8_t status = std::uint8_t(t_[pos_]);
    if (status & 0x80) {
        ++pos_;
    } else if (running_) {
        // Running status: this byte is already the first data byte, so pos_ stays on it.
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
        // A view into the track's bytes, not a copy: they must outlive the reader's use of it.
        data_ = t_.substr(pos_, len);
        pos_ += len;
        if (metaType_ == 0x2f) return false;  // end of track: its moment is the track's end
        if (metaType_ == 0x51) {
            // One too short to state a tempo is dropped all the same.
            isTempo_ = true;
            // Big-endian microseconds: 07 a1 20 gives 500000, or 120 beats a minute.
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
    // Set by channel events alone; meta and system exclusive events leave it as it was.
    running_ = status;
    return true;
}

void TrackWriter::AdvanceTo(std::uint64_t target) {
    // A target behind the current tick gives a delta of 0, and at_ doesn't move back.
    std::uint64_t delta = target > at_ ? target - at_ : 0;
    // A gap longer than a delta can hold is bridged by empty text events.
    while (delta > kMaxDelta) {
        WriteVlq(b_, std::uint32_t(kMaxDelta));
        // The length is passed because the text's final zero byte would otherwise end the string
        // early.
        b_.append("\xff\x01\x00", 3);
        delta -= kMaxDelta;
        at_ += kMaxDelta;
    }
    WriteVlq(b_, std::uint32_t(delta));
    at_ += delta;
}

}  // namespace media
