#pragma once
// Short media files made at run time with GStreamer's own sources, encoders and muxers,
// and MIDI files written byte by byte.
#include <QByteArray>
#include <QString>

namespace mediafiles {

// Runs a gst-launch style pipeline to its end; false (with the reason logged) on error.
bool RunPipeline(const QString& description);

// 44.1 kHz mono sine tones of about `ms` milliseconds. The MP3 is variable bit rate
// unless `kbps` is given; either way without a header that states its length.
bool MakeWav(const QString& path, int ms);
bool MakeMp3(const QString& path, int ms, int kbps = 0);
// Video of `frames` frames at 25 per second, one solid colour (0xAARRGGBB), 64 x 48;
// the AVI also carries a sine tone.
bool MakeAvi(const QString& path, int frames, quint32 argb);
bool MakeWmv(const QString& path, int frames, quint32 argb);

// A format 0 MIDI file whose one track is `events` (delta times included); the track
// chunk's length is `declaredLength` when given, else the true one.
QByteArray Midi(const QByteArray& events, qint64 declaredLength = -1);
// One piano note of `ms` milliseconds at 120 beats a minute, 96 ticks a beat.
QByteArray MidiNote(int ms);

bool WriteFile(const QString& path, const QByteArray& bytes);

}  // namespace mediafiles
