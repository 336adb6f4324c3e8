/*
 * Makes test media in two ways. The Make functions and EncodeTone describe a GStreamer pipeline as
 * text and run it, RunPipeline into a file and EncodeTone into memory through an appsink. The
 * other builders put MIDI, RIFF, ID3 and AVI bytes together by hand, innermost part first, because
 * each enclosing header states the length of what it holds. They check little of what they are
 * given, so a test can also describe a file whose headers disagree with its contents.
 */
#include "MediaFiles.h"

#include <cmath>

#include <gst/gst.h>

#include <QFile>
#include <algorithm>
#include <QtDebug>

#include "media/GstRef.h"

namespace mediafiles {

namespace {
// Quotes a path for the pipeline text. Backslashes are doubled first; done second, that would also
// double the ones put before quotes. For example, a"b becomes "a\"b".
QString Quoted(const QString& path) {
    QString q = path;
    q.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + q + '"';
}
}  // namespace

bool RunPipeline(const QString& description, int timeoutSeconds) {
    media::EnsureGstInit();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    media::GErrorRef owned(error);
    // Parsing can report an error and still return a pipeline, so the pointer decides, not the
    // error.
    if (!pipeline) {
        qWarning() << "pipeline" << description << (error ? error->message : "");
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    media::GstRef<GstBus> bus(gst_element_get_bus(pipeline));
    // Blocks until the stream ends, an element fails or the time runs out; the last gives a null
    // message, and ok is then false.
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus.get(), GstClockTime(timeoutSeconds) * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg && !ok) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        qWarning() << "pipeline" << description << (err ? err->message : "");
        g_clear_error(&err);
    }
    if (msg) gst_message_unref(msg);
    // An element must be back in the NULL state before its last reference goes; this also makes
    // the file sink close its file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// 441 samples a buffer: one buffer is 10 ms.
bool MakeWav(const QString& path, int ms) {
    // The division rounds down to whole buffers: 1005 ms gives 100 buffers, one second.
    return RunPipeline(QString("audiotestsrc num-buffers=%1 samplesperbuffer=441 ! "
                               "audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink location=%2")
                           .arg(ms / 10)
                           .arg(Quoted(path)));
}

// With `kbps` 0 the encoder gets no rate properties and keeps its own defaults. The path and rate
// go in through one arg call, so a percent sign in the path is not taken for a place marker.
bool MakeMp3(const QString& path, int ms, int kbps) {
    const QString rate = kbps ? QString("target=bitrate cbr=true bitrate=%1").arg(kbps) : QString();
    return RunPipeline(QString("audiotestsrc num-buffers=%1 samplesperbuffer=441 ! "
                               "audio/x-raw,rate=44100,channels=1 ! audioconvert ! lamemp3enc %2 ! "
                               "filesink location=%3")
                           .arg(ms / 10)
                           .arg(rate, Quoted(path)));
}

namespace {
// A source fragment without a sink, for the callers to link to an encoder. The colour is written
// as an unsigned decimal, so opaque red, 0xFFFF0000, becomes 4294901760.
QString Video(int frames, quint32 argb) {
    return QString("videotestsrc num-buffers=%1 pattern=solid-color foreground-color=%2 ! "
                   "video/x-raw,width=64,height=48,framerate=25/1")
        .arg(frames)
        .arg(argb);
}
}  // namespace

bool MakeAvi(const QString& path, int frames, quint32 argb) {
    // Four 10 ms buffers match one frame, so both streams end together: 25 frames need 100
    // buffers, one second of each.
    const int audioBuffers = frames * 4;  // 40 ms a frame
    return RunPipeline(QString("avimux name=mux ! filesink location=%1  %2 ! jpegenc ! mux.  "
                               "audiotestsrc num-buffers=%3 samplesperbuffer=441 ! "
                               "audio/x-raw,rate=44100,channels=1,format=S16LE ! mux.")
                           .arg(Quoted(path), Video(frames, argb))
                           .arg(audioBuffers));
}

bool MakeWmv(const QString& path, int frames, quint32 argb) {
    return RunPipeline(QString("%1 ! avenc_wmv2 ! asfmux ! filesink location=%2")
                           .arg(Video(frames, argb), Quoted(path)));
}

namespace {
void Be32(QByteArray& b, quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.append(char((v >> shift) & 0xff));
}
// Appends a delta time in groups of seven bits, with the high bit set on all but the last byte:
// 200 becomes 81 48. Values up to 0x0fffffff fit the four bytes the MIDI format allows.
void Delta(QByteArray& b, quint32 ticks) {
    // Variable-length quantity, most significant group first.
    QByteArray groups;
    // The last group is added outside the loop, so a delta of 0 still gives one byte.
    groups.prepend(char(ticks & 0x7f));
    while ((ticks >>= 7) != 0) groups.prepend(char(0x80 | (ticks & 0x7f)));
    b.append(groups);
}
}  // namespace

// Only a negative `declaredLength` means the true length. Zero is written as given, so a test can
// state a track shorter or longer than its events.
QByteArray Midi(const QByteArray& events, qint64 declaredLength) {
    QByteArray b("MThd");
    Be32(b, 6);
    b.append("\x00\x00\x00\x01\x00\x60", 6);  // format 0, one track, 96 ticks a beat
    b.append("MTrk");
    Be32(b, quint32(declaredLength >= 0 ? declaredLength : events.size()));
    b.append(events);
    return b;
}

QByteArray MidiNote(int ms) {
    QByteArray e;
    e.append("\x00\xff\x51\x03\x07\xa1\x20", 7);  // 500000 us a beat: 192 ticks a second
    e.append("\x00\xc0\x00", 3);                  // piano
    e.append("\x00\x90\x3c\x64", 4);              // note on, middle C
    // 1000 ms gives 192 ticks, written as 81 40. The division rounds down to whole ticks of about
    // 5.2 ms, and the product is an int, so `ms` must stay below about 11 million.
    Delta(e, quint32(ms * 192 / 1000));
    e.append("\x80\x3c\x40", 3);                  // note off
    e.append("\x00\xff\x2f\x00", 4);              // end of track
    return Midi(e);
}

// Replaces an existing file. The folder must already exist, since opening does not create it, and
// a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace mediafiles

namespace mediafiles {

namespace {
void Le16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}
void Le32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}
}  // namespace

// Tracks are copied as they are, with no end event added, and format and track count are not
// compared. Division is split high byte first: 480 becomes 01 e0.
QByteArray SmfFile(int format, int division, const QList<QByteArray>& tracks) {
    QByteArray b("MThd");
    Be32(b, 6);
    b.append(char(0));
    b.append(char(format));
    b.append(char(tracks.size() >> 8));
    b.append(char(tracks.size() & 0xff));
    b.append(char(division >> 8));
    b.append(char(division & 0xff));
    for (const QByteArray& t : tracks) {
        b.append("MTrk");
        Be32(b, quint32(t.size()));
        b.append(t);
    }
    return b;
}

QByteArray MidiEvent(quint32 delta, const QByteArray& bytes) {
    QByteArray b;
    Delta(b, delta);
    return b + bytes;
}

// The tempo has three bytes, so 500000 becomes 07 a1 20 and bits above 0xffffff are dropped.
QByteArray MidiTempo(quint32 delta, quint32 usPerBeat) {
    QByteArray e("\xff\x51\x03", 3);
    e.append(char(usPerBeat >> 16));
    e.append(char((usPerBeat >> 8) & 0xff));
    e.append(char(usPerBeat & 0xff));
    return MidiEvent(delta, e);
}

// Runs one buffer of tone through the encoder and gathers its output. A description that does not
// parse returns with `ok` still false.
Encoded EncodeTone(const QString& encoder, int rate, int samples) {
    media::EnsureGstInit();
    Encoded out;
    const QString description =
        QString("audiotestsrc num-buffers=1 samplesperbuffer=%1 volume=0.5 ! audio/x-raw,rate=%2,channels=1 ! "
                "%3 ! appsink name=sink sync=false")
            .arg(samples)
            .arg(rate)
            .arg(encoder);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    media::GErrorRef owned(error);
    if (!pipeline) return out;
    // This lookup returns a reference of its own, released separately from the pipeline's below.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
        GstSample* sample = nullptr;
        // Waits for the next encoded buffer; null means that no more will come.
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (!sample) break;
        // Encoders whose caps have no block_align leave the field at 0.
        if (GstCaps* caps = gst_sample_get_caps(sample))
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "block_align", &out.blockAlign);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The bytes are copied here because the mapped pointer is valid only until the unmap.
            out.bytes.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        // The caps and buffer are borrowed from the sample, so it is released after both have been
        // used.
        gst_sample_unref(sample);
    }
    media::GstRef<GstBus> bus(gst_element_get_bus(pipeline));
    // A failure can end the loop just as the end of the stream does, so the bus is asked, without
    // waiting, which one it was.
    GstMessage* msg = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
    out.ok = !msg && !out.bytes.isEmpty();
    if (msg) gst_message_unref(msg);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return out;
}

// The stated length leaves out the pad byte: a 3-byte body is stored with length 3 but takes 12
// bytes in all. `id` must have at least four characters, as four are read.
QByteArray RiffChunk(const char* id, const QByteArray& body) {
    QByteArray b(id, 4);
    Le32(b, quint32(body.size()));
    b.append(body);
    if (body.size() & 1) b.append(char(0));
    return b;
}

// Chunks are joined without padding, so each must already have an even length, as RiffChunk gives
// it.
QByteArray RiffFile(const char* form, const QList<QByteArray>& chunks) {
    QByteArray body(form, 4);
    for (const QByteArray& c : chunks) body.append(c);
    QByteArray b("RIFF");
    Le32(b, quint32(body.size()));
    return b + body;
}

QByteArray WaveFile(const QList<QByteArray>& chunks) { return RiffFile("WAVE", chunks); }

namespace {
// ID3v2.4 sizes: seven bits a byte, most significant first.
QByteArray SyncSafe(quint32 n) {
    // Keeping the high bit of each byte clear stops a size from looking like an MPEG frame sync.
    // 200 becomes 00 00 01 48, and 28 bits is the limit.
    QByteArray b;
    for (int shift : {21, 14, 7, 0}) b.append(char((n >> shift) & 0x7f));
    return b;
}
}  // namespace

QByteArray Id3Tag(const QString& title, const QString& artist) {
    QByteArray frames;
    for (auto [id, text] : {std::pair{"TIT2", title}, std::pair{"TPE1", artist}}) {
        const QByteArray body = '\x03' + text.toUtf8();  // encoding 3: UTF-8
        // The frame size counts the encoding byte and the text but not the ten-byte frame header,
        // so the title "Abc" has size 4. An empty text still gets a frame, of size 1.
        frames += QByteArray(id) + SyncSafe(quint32(body.size())) + QByteArray(2, '\0') + body;
    }
    return QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(quint32(frames.size())) + frames;
}

// Each channel gets the same 440 Hz sample, so 100 samples on 2 channels make 400 data bytes.
// `rate` must not be 0, as the phase is divided by it.
QByteArray PcmToneWave(int rate, int channels, int samples, quint32 bytesPerSecond, quint16 blockAlign) {
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(std::lround(12000 * std::sin(2 * M_PI * 440 * i / rate)));
        for (int ch = 0; ch < channels; ++ch) {
            data.append(char(v & 0xff));
            data.append(char((v >> 8) & 0xff));
        }
    }
    return WaveFile({RiffChunk("fmt ", WaveFormat(1, quint16(channels), quint32(rate), bytesPerSecond, blockAlign, 16,
                                                  {}, false)),
                     RiffChunk("data", data)});
}

// Without the extra size the body is 16 bytes and `extra` is ignored; with it, even an empty
// `extra` gives 18.
QByteArray WaveFormat(quint16 tag, quint16 channels, quint32 rate, quint32 bytesPerSecond, quint16 blockAlign,
                      quint16 bits, const QByteArray& extra, bool withExtraSize) {
    QByteArray b;
    Le16(b, tag);
    Le16(b, channels);
    Le32(b, rate);
    Le32(b, bytesPerSecond);
    Le16(b, blockAlign);
    Le16(b, bits);
    if (withExtraSize) {
        Le16(b, quint16(extra.size()));
        b.append(extra);
    }
    return b;
}

QByteArray AviFile(int width, int height, int bitCount, quint32 compression, int frames,
                   const std::function<QByteArray(int)>& picture, const QByteArray& strfExtra,
                   const QByteArray& strlExtra) {
    // The main and stream headers take a positive height; only the bitmap header below keeps the
    // sign, which gives the row order.
    const int rows = std::abs(height);
    // The pictures are made before any header, because the headers state the size of the largest.
    QList<QByteArray> pictures;
    quint32 largest = 0;
    for (int i = 0; i < frames; ++i) {
        pictures << picture(i);
        largest = std::max<quint32>(largest, quint32(pictures.last().size()));
    }
    QByteArray avih;
    // 40000 microseconds a frame matches the rate of 25 in the stream header, and the 0x10 flag
    // announces the idx1 chunk written at the end.
    for (quint32 v : {40000u, 0u, 0u, 0x10u, quint32(frames), 0u, 1u, largest, quint32(width), quint32(rows)})
        Le32(avih, v);
    avih.append(16, '\0');
    QByteArray strh("vids");
    strh.append(4, '\0');  // no handler
    Le32(strh, 0);          // flags
    Le16(strh, 0);          // priority
    Le16(strh, 0);          // language
    for (quint32 v : {0u /* initial frames */, 1u /* scale */, 25u /* rate */, 0u /* start */, quint32(frames),
                      largest, 0xffffffffu /* quality */, 0u /* sample size */})
        Le32(strh, v);
    for (int v : {0, 0, width, rows}) Le16(strh, quint16(v));
    QByteArray strf;
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 9 bytes, stored as 12.
    const quint32 stride = quint32((width * bitCount + 31) / 32 * 4);
    Le32(strf, 40);
    Le32(strf, quint32(width));
    Le32(strf, quint32(height));
    Le16(strf, 1);
    Le16(strf, quint16(bitCount));
    Le32(strf, compression);
    Le32(strf, compression == 0 ? stride * quint32(std::abs(height)) : 0);
    Le32(strf, 0);
    Le32(strf, 0);
    // A palette entry has four bytes, so 1024 extra bytes mean 256 colours. Above 8 bits the extra
    // bytes are not a palette, and the count stays 0.
    Le32(strf, bitCount <= 8 ? quint32(strfExtra.size() / 4) : 0);
    Le32(strf, 0);
    strf.append(strfExtra);
    const QByteArray strl = RiffChunk("LIST", "strl" + RiffChunk("strh", strh) + RiffChunk("strf", strf) + strlExtra);
    const QByteArray hdrl = RiffChunk("LIST", "hdrl" + RiffChunk("avih", avih) + strl);
    QByteArray movi("movi"), index;
    const char* tag = compression == 0 ? "00db" : "00dc";
    for (const QByteArray& p : pictures) {
        index.append(tag, 4);
        Le32(index, 0x10);
        // Taken before the picture is appended, so it is the offset of that picture's chunk,
        // counted from the "movi" word. The first is 4; after a 5-byte picture, padded to 6, the
        // next is 18.
        Le32(index, quint32(movi.size()));
        Le32(index, quint32(p.size()));
        movi.append(RiffChunk(tag, p));
    }
    QByteArray body = "AVI " + hdrl + RiffChunk("LIST", movi) + RiffChunk("idx1", index);
    QByteArray b("RIFF");
    Le32(b, quint32(body.size()));
    return b + body;
}

}  // namespace mediafiles
