#include "MediaFiles.h"

#include <gst/gst.h>

#include <QFile>
#include <QtDebug>

#include "media/GstRef.h"

namespace mediafiles {

namespace {
QString Quoted(const QString& path) {
    QString q = path;
    q.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + q + '"';
}
}  // namespace

bool RunPipeline(const QString& description) {
    media::EnsureGstInit();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    media::GErrorRef owned(error);
    if (!pipeline) {
        qWarning() << "pipeline" << description << (error ? error->message : "");
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    media::GstRef<GstBus> bus(gst_element_get_bus(pipeline));
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus.get(), 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg && !ok) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        qWarning() << "pipeline" << description << (err ? err->message : "");
        g_clear_error(&err);
    }
    if (msg) gst_message_unref(msg);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// 441 samples a buffer: one buffer is 10 ms.
bool MakeWav(const QString& path, int ms) {
    return RunPipeline(QString("audiotestsrc num-buffers=%1 samplesperbuffer=441 ! "
                               "audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink location=%2")
                           .arg(ms / 10)
                           .arg(Quoted(path)));
}

bool MakeMp3(const QString& path, int ms, int kbps) {
    const QString rate = kbps ? QString("target=bitrate cbr=true bitrate=%1").arg(kbps) : QString();
    return RunPipeline(QString("audiotestsrc num-buffers=%1 samplesperbuffer=441 ! "
                               "audio/x-raw,rate=44100,channels=1 ! audioconvert ! lamemp3enc %2 ! "
                               "filesink location=%3")
                           .arg(ms / 10)
                           .arg(rate, Quoted(path)));
}

namespace {
QString Video(int frames, quint32 argb) {
    return QString("videotestsrc num-buffers=%1 pattern=solid-color foreground-color=%2 ! "
                   "video/x-raw,width=64,height=48,framerate=25/1")
        .arg(frames)
        .arg(argb);
}
}  // namespace

bool MakeAvi(const QString& path, int frames, quint32 argb) {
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
void Delta(QByteArray& b, quint32 ticks) {
    // Variable-length quantity, most significant group first.
    QByteArray groups;
    groups.prepend(char(ticks & 0x7f));
    while ((ticks >>= 7) != 0) groups.prepend(char(0x80 | (ticks & 0x7f)));
    b.append(groups);
}
}  // namespace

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
    Delta(e, quint32(ms * 192 / 1000));
    e.append("\x80\x3c\x40", 3);                  // note off
    e.append("\x00\xff\x2f\x00", 4);              // end of track
    return Midi(e);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace mediafiles
