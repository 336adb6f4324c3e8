#pragma once
// Media files built to stall a player: the sizes and shapes a hostile sender would choose.
// Written byte by byte (the MP3 is a short tone stretched by a hole).
#include <QByteArray>
#include <QString>

namespace hostilemedia {

// A format 0 MIDI file of about `bytes` bytes: one track of notes a tick apart.
QByteArray DenseMidi(qint64 bytes);
// A format 1 MIDI file of `tracks` tracks of one short note each.
QByteArray ManyTrackMidi(int tracks);
// A MIDI file that strikes `notes` notes at one moment and releases them a beat later.
QByteArray SimultaneousNotesMidi(int notes);
// A WAVE file whose fmt and a second of samples are kept apart by `chunks` empty chunks.
QByteArray ManyChunkWav(int chunks);
// A one-second MP3 followed by a hole up to `bytes` bytes (a sparse file); false when the
// file system refuses.
bool SparseMp3(const QString& path, qint64 bytes);

// The cases above at the sizes that stalled players, as (file name, writer) rows.
struct Case {
    const char* name;
    QByteArray (*bytes)();  // null for the sparse MP3
};
inline constexpr qint64 kSparseMp3Bytes = 20'000'000'000;
extern const Case kCases[5];

}  // namespace hostilemedia
