/*
 * Builds the stalling files out of small parts: MIDI event lists are wrapped by Track and Header,
 * and the WAVE body is assembled chunk by chunk before its RIFF size is known. These builders
 * return bytes in memory, while SparseMp3 works on a path, because its size would not fit there.
 * The kCases table ties file names to builders, and its last row has no builder, so a caller must
 * test for null and use SparseMp3 instead.
 */
#include "support/HostileMedia.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include "support/MediaFiles.h"

namespace hostilemedia {

namespace {

void Be32(QByteArray& b, quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.append(char((v >> shift) & 0xff));
}
void Le32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}

// The length is taken from the events as passed, so they must already end with their end-of-track
// event.
QByteArray Track(const QByteArray& events) {
    QByteArray t("MTrk");
    Be32(t, quint32(events.size()));
    return t + events;
}

QByteArray Header(int format, int tracks) {
    QByteArray h("MThd");
    Be32(h, 6);
    h.append(char(0));
    h.append(char(format));
    h.append(char(tracks >> 8));
    h.append(char(tracks & 0xff));
    h.append("\x00\x60", 2);  // 96 ticks a beat
    return h;
}

}  // namespace

// Each round adds 6 bytes. Stopping 32 short leaves room for the 4-byte end event and 22 bytes of
// headers, so a large file comes out 1 to 6 bytes under `bytes`.
QByteArray DenseMidi(qint64 bytes) {
    QByteArray e;
    e.reserve(bytes);
    e.append("\x00\x90\x3c\x64", 4);
    // Running status: a note on and its release (velocity 0) every tick, three bytes each.
    for (int i = 0; e.size() < bytes - 32; ++i) {
        const char key = char(36 + i % 48);
        e.append('\x01');
        e.append(key);
        e.append('\x64');
        e.append('\x01');
        e.append(key);
        e.append('\x00');
    }
    e.append("\x00\xff\x2f\x00", 4);
    return Header(0, 1) + Track(e);
}

// The count field has 16 bits, so 65535 is the most tracks the header can state. Each track takes
// 20 bytes.
QByteArray ManyTrackMidi(int tracks) {
    QByteArray b = Header(1, tracks);
    b.reserve(b.size() + qint64(tracks) * 24);
    const QByteArray one = Track(QByteArray("\x00\x90\x3c\x64\x60\x80\x3c\x40\x00\xff\x2f\x00", 12));
    for (int i = 0; i < tracks; ++i) b.append(one);
    return b;
}

QByteArray SimultaneousNotesMidi(int notes) {
    QByteArray e;
    e.reserve(qint64(notes) * 6 + 16);
    e.append("\x00\x90\x3c\x64", 4);
    for (int i = 1; i < notes; ++i) {
        e.append('\x00');
        e.append(char(i % 128));
        // Velocity runs from 1 to 127 and skips 0, which would turn the note on into a release.
        e.append(char(1 + i % 127));
    }
    // The 0x60 delta is 96 ticks, one beat; the releases after it follow at delta 0 under the same
    // status byte.
    e.append("\x60\x80\x3c\x40", 4);
    for (int i = 1; i < notes; ++i) {
        e.append('\x00');
        e.append(char(i % 128));
        e.append('\x40');
    }
    e.append("\x00\xff\x2f\x00", 4);
    return Header(0, 1) + Track(e);
}

QByteArray ManyChunkWav(int chunks) {
    QByteArray body("WAVE");
    body.append("fmt ", 4);
    Le32(body, 16);
    // 16-bit mono at 8000 Hz.
    body.append("\x01\x00\x01\x00", 4);
    Le32(body, 8000);
    Le32(body, 16000);
    body.append("\x02\x00\x10\x00", 4);
    body.reserve(body.size() + qint64(chunks) * 8 + 16008);
    for (int i = 0; i < chunks; ++i) {
        body.append("junk", 4);
        Le32(body, 0);
    }
    body.append("data", 4);
    Le32(body, 16000);
    for (int i = 0; i < 8000; ++i) {
        const qint16 s = qint16((i / 10 % 2) ? 8000 : -8000);  // a 400 Hz square wave
        body.append(char(s & 0xff));
        body.append(char((s >> 8) & 0xff));
    }
    QByteArray riff("RIFF");
    // The RIFF size counts "WAVE" and all that follows, but not the eight bytes of id and size.
    Le32(riff, quint32(body.size()));
    return riff + body;
}

bool SparseMp3(const QString& path, qint64 bytes) {
    if (!mediafiles::MakeMp3(path, 1000, 128)) return false;
    // Growing a file with truncate adds a tail that reads as zeros, with no data written for it.
    return ::truncate(QFile::encodeName(path).constData(), off_t(bytes)) == 0;
}

const Case kCases[5] = {
    {"dense.mid", [] { return DenseMidi((16 << 20) - 64); }},
    {"tracks.mid", [] { return ManyTrackMidi(65535); }},
    {"chord.mid", [] { return SimultaneousNotesMidi(1'000'000); }},
    {"chunks.wav", [] { return ManyChunkWav(500'000); }},
    {"sparse.mp3", nullptr},
};

}  // namespace hostilemedia
