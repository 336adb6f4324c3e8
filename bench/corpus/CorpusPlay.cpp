// Plays each file named on the command line through the media device, as fast as the
// decoders go, and prints one line a file:
//   <file>\t<Length ms>\t<end ms>\t<sound end ms>\t<reached end>\t<error>\t<Open ms>
// "end" is where the audio (or, without audio, the video) stream ended; "sound end" is the
// last audio sample above silence. Audio runs unsynchronised, so a long file takes
// seconds; video keeps to the clock, as the device's video sink does.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "media/GstMediaDevice.h"
#include "platform/Failure.h"

namespace {

struct Tap {
    std::atomic<gint64> end{0};
    std::atomic<gint64> soundEnd{0};
};

GstElement* MakeTapSink(Tap* tap) {
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks cb{};
    cb.new_sample = [](GstAppSink* s, gpointer data) {
        auto* t = static_cast<Tap*>(data);
        GstSample* sample = gst_app_sink_pull_sample(s);
        GstBuffer* b = sample ? gst_sample_get_buffer(sample) : nullptr;
        GstCaps* c = sample ? gst_sample_get_caps(sample) : nullptr;
        gint rate = 0, channels = 1;
        if (c) {
            GstStructure* st = gst_caps_get_structure(c, 0);
            gst_structure_get_int(st, "rate", &rate);
            gst_structure_get_int(st, "channels", &channels);
        }
        GstMapInfo map;
        if (b && rate > 0 && GST_BUFFER_PTS_IS_VALID(b) && gst_buffer_map(b, &map, GST_MAP_READ)) {
            const auto* v = reinterpret_cast<const gint16*>(map.data);
            const gsize frames = map.size / 2 / std::max(channels, 1);
            const gint64 pts = gint64(GST_BUFFER_PTS(b));
            t->end = std::max<gint64>(t->end, pts + gint64(gst_util_uint64_scale(frames, GST_SECOND, rate)));
            for (gsize i = frames; i-- > 0;) {
                bool loud = false;
                for (int ch = 0; ch < channels; ++ch) loud |= std::abs(int(v[i * channels + ch])) > 64;
                if (loud) {
                    t->soundEnd = std::max<gint64>(t->soundEnd, pts + gint64(gst_util_uint64_scale(i + 1, GST_SECOND, rate)));
                    break;
                }
            }
            gst_buffer_unmap(b, &map);
        }
        if (sample) gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, tap, nullptr);
    return sink;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int timeoutMs = std::getenv("CORPUS_TIMEOUT_MS") ? std::atoi(std::getenv("CORPUS_TIMEOUT_MS")) : 120000;
    for (int i = 1; i < argc; ++i) {
        Tap tap;
        media::GstDeviceOptions options;
        options.makeAudioSink = [&tap] { return MakeTapSink(&tap); };
        auto device = media::CreateGstMediaDevice(options);
        device->SetFileName(argv[i]);
        std::int32_t length = -1;
        bool reached = false;
        std::string error;
        QElapsedTimer openTimer;
        qint64 openMs = -1;
        try {
            openTimer.start();
            device->Open();
            openMs = openTimer.elapsed();
            length = device->Length();
            device->Play();
            QElapsedTimer t;
            t.start();
            std::int32_t last = -1;
            while (t.elapsed() < timeoutMs) {
                app.processEvents();
                last = device->Position();
                if (last == device->Length()) {
                    reached = true;
                    break;
                }
                QThread::msleep(1);
            }
            if (!reached && tap.end == 0) error = "no end";
        } catch (const Failure& e) {
            error = e.what();
        }
        std::printf("%s\t%d\t%lld\t%lld\t%d\t%s\t%lld\n", argv[i], length, (long long)(tap.end / GST_MSECOND),
                    (long long)(tap.soundEnd / GST_MSECOND), reached ? 1 : 0, error.c_str(), (long long)openMs);
        std::fflush(stdout);
    }
    return 0;
}
