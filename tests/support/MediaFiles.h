#pragma once
// Short media files made at run time with GStreamer's own sources, encoders and muxers,
// and MIDI files written byte by byte.
#include <QByteArray>
#include <QString>
#include <QList>
#include <functional>

namespace mediafiles {

// Runs a gst-launch style pipeline to its end; false (with the reason logged) on error or
// when it takes longer than `timeoutSeconds`.
bool RunPipeline(const QString& description, int timeoutSeconds = 20);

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

// A standard MIDI file of the given format and division whose tracks are the given event
// lists (delta times included, each ending with its end-of-track event).
QByteArray SmfFile(int format, int division, const QList<QByteArray>& tracks);
// Events of a track: a delta time followed by the event's bytes.
QByteArray MidiEvent(quint32 delta, const QByteArray& bytes);
QByteArray MidiTempo(quint32 delta, quint32 usPerBeat);

// What an encoder makes of a sine tone of `samples` samples at `rate` (mono): the raw
// stream and the caps it came with. `encoder` is a gst-launch fragment ("mulawenc",
// "avenc_adpcm_ima_wav", "audioconvert ! audio/x-raw,format=U8").
struct Encoded {
    QByteArray bytes;
    int blockAlign = 0;
    bool ok = false;
};
Encoded EncodeTone(const QString& encoder, int rate, int samples);

// A RIFF chunk: its id, length and bytes, with the pad byte after an odd length.
QByteArray RiffChunk(const char* id, const QByteArray& body);
// A RIFF file of form `form` ("WAVE", "AVI ", "RMID") of the given chunks, in their order.
QByteArray RiffFile(const char* form, const QList<QByteArray>& chunks);
// A WAVE file of the given chunks, in their order.
QByteArray WaveFile(const QList<QByteArray>& chunks);
// A fmt chunk's body.
QByteArray WaveFormat(quint16 tag, quint16 channels, quint32 rate, quint32 bytesPerSecond, quint16 blockAlign,
                      quint16 bits, const QByteArray& extra = {}, bool withExtraSize = true);

// A 16-bit PCM WAVE file of a sine tone, `samples` samples at `rate` on `channels`
// channels, written byte by byte; its fmt chunk states the byte rate and block align as
// given (a writer that leaves them out writes 0 for both).
QByteArray PcmToneWave(int rate, int channels, int samples, quint32 bytesPerSecond, quint16 blockAlign);

// An ID3v2.4 tag (UTF-8 text frames) with the title and artist given, to put before the
// frames of an MP3 file.
QByteArray Id3Tag(const QString& title, const QString& artist);

// An AVI of one video stream of uncompressed pictures, `frames` at 25 a second, each made
// by `picture(i)`; `strfExtra` follows the BITMAPINFOHEADER (palette or bit masks),
// `strlExtra` (whole chunks) the strf chunk. A negative height stores the rows top down.
QByteArray AviFile(int width, int height, int bitCount, quint32 compression, int frames,
                   const std::function<QByteArray(int)>& picture, const QByteArray& strfExtra = {},
                   const QByteArray& strlExtra = {});

}  // namespace mediafiles
