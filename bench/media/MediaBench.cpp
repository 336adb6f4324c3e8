// The media device against bare playbin on the same machine, in one run:
//  - CPU time of MP3 playback with the playback monitor's four queries a thousand times
//    a second, against the same playback with no queries;
//  - Open to playing, against a bare playbin preroll of the same file.
// Absolute numbers are noise on shared machines; the ratios are the result.
#include <gst/gst.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/ProcessStats.h"
#include "support/Playback.h"
#include "support/MediaFiles.h"
#include "media/GstMediaDevice.h"
#include "media/GstRef.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

enum class Tick { None, Empty, Queries };

struct Sample {
    double cpu = 0;
    long ticks = 0;
};

volatile std::int64_t g_sink;

// Plays the file on the device for `ms`, with a 1 ms timer doing what `tick` says.
Sample DevicePlayback(const std::string& file, int ms, Tick tick) {
    auto d = media::CreateGstMediaDevice();
    d->SetFileName(file);
    OpenNow(*d);
    PlayNow(*d);
    Sample s;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++s.ticks;
        if (tick == Tick::Queries) {
            // The monitor's tick: Length, Position for the end test, Length, Position.
            std::int64_t v = d->Length();
            v += d->Position();
            v += d->Length();
            v += d->Position();
            g_sink = v;
        }
    });
    if (tick != Tick::None) timer.start();
    const double c0 = processstats::CpuSeconds();
    RunEvents(ms);
    s.cpu = processstats::CpuSeconds() - c0;
    timer.stop();
    d->Close();
    return s;
}

GstElement* BarePlaybin(const std::string& file) {
    GstElement* p = gst_element_factory_make("playbin", nullptr);
    gst_object_ref_sink(p);
    media::GCharPtr uri(gst_filename_to_uri(file.c_str(), nullptr));
    const media::GstRef<GstElement> sink = media::Owned(media::MakeDefaultAudioSink());
    g_object_set(p, "uri", uri.get(), "audio-sink", sink.get(), nullptr);
    return p;
}

bool WaitAsyncDone(GstElement* p) {
    media::GstRef<GstBus> bus(gst_element_get_bus(p));
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus.get(), 10 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_ASYNC_DONE;
    if (m) gst_message_unref(m);
    return ok;
}

Sample BarePlayback(const std::string& file, int ms) {
    GstElement* p = BarePlaybin(file);
    gst_element_set_state(p, GST_STATE_PLAYING);
    WaitAsyncDone(p);
    Sample s;
    const double c0 = processstats::CpuSeconds();
    RunEvents(ms);
    s.cpu = processstats::CpuSeconds() - c0;
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return s;
}

double Seconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    media::EnsureGstInit();
    QTemporaryDir dir;
    const QString mp3 = dir.filePath("bench.mp3");
    if (!mediafiles::MakeMp3(mp3, 6000)) {
        std::fprintf(stderr, "cannot make the MP3\n");
        return 1;
    }
    const std::string file = mp3.toStdString();
    const int window = 3000;
    const int rounds = 5;

    // Playback CPU, the four scenarios interleaved so drifts hit them alike.
    std::vector<double> bare, none, empty, queries;
    long ticks = 0;
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(BarePlayback(file, window).cpu);
        none.push_back(DevicePlayback(file, window, Tick::None).cpu);
        empty.push_back(DevicePlayback(file, window, Tick::Empty).cpu);
        const Sample q = DevicePlayback(file, window, Tick::Queries);
        queries.push_back(q.cpu);
        ticks = q.ticks;
    }

    // What one query costs, asked back to back during playback.
    double positionNs = 0, lengthNs = 0;
    {
        auto d = media::CreateGstMediaDevice();
        d->SetFileName(file);
        OpenNow(*d);
        PlayNow(*d);
        RunEvents(100);
        const int n = 200000;
        std::int64_t v = 0;
        double c0 = processstats::CpuSeconds();
        for (int i = 0; i < n; ++i) v += d->Position();
        positionNs = (processstats::CpuSeconds() - c0) / n * 1e9;
        c0 = processstats::CpuSeconds();
        for (int i = 0; i < n; ++i) v += d->Length();
        lengthNs = (processstats::CpuSeconds() - c0) / n * 1e9;
        g_sink = v;
    }

    // Open to playing against a bare preroll: an MP3 whose length the parser can only
    // estimate later (the device finds it at Open), and a WAV whose header gives it.
    const QString wav = dir.filePath("bench.wav");
    if (!mediafiles::MakeWav(wav, 6000)) return 1;
    struct OpenTimes {
        std::vector<double> preroll, open, openPlay;
    } mp3Times, wavTimes;
    for (int r = 0; r < 15; ++r) {
        for (auto [name, times] : {std::pair{file, &mp3Times}, std::pair{wav.toStdString(), &wavTimes}}) {
            QElapsedTimer t;
            t.start();
            GstElement* p = BarePlaybin(name);
            gst_element_set_state(p, GST_STATE_PAUSED);
            WaitAsyncDone(p);
            times->preroll.push_back(Seconds(t));
            gst_element_set_state(p, GST_STATE_NULL);
            gst_object_unref(p);

            auto d = media::CreateGstMediaDevice();
            d->SetFileName(name);
            t.restart();
            OpenNow(*d);
            times->open.push_back(Seconds(t));
            PlayNow(*d);
            times->openPlay.push_back(Seconds(t));
            d->Close();
        }
    }

    const double cpuBare = Median(bare), cpuNone = Median(none), cpuEmpty = Median(empty),
                 cpuQueries = Median(queries);
    std::printf("MP3 playback, CPU seconds per %.1f s of playback (median of %d):\n", window / 1e3, rounds);
    std::printf("  bare playbin                      %.4f\n", cpuBare);
    std::printf("  device, no monitor                %.4f\n", cpuNone);
    std::printf("  device, 1 ms timer, empty tick    %.4f\n", cpuEmpty);
    std::printf("  device, 1 ms timer, four queries  %.4f  (%ld ticks, %.0f a second)\n", cpuQueries,
                ticks, ticks * 1000.0 / window);
    std::printf("  one Position %.0f ns, one Length %.0f ns (CPU, back to back)\n", positionNs, lengthNs);
    for (auto [kind, times] : {std::pair{"MP3", &mp3Times}, std::pair{"WAV", &wavTimes}})
        std::printf("Open %s, median of %zu, ms: bare preroll %.2f, device Open %.2f, Open+Play %.2f\n", kind,
                    times->preroll.size(), Median(times->preroll) * 1e3, Median(times->open) * 1e3,
                    Median(times->openPlay) * 1e3);
    // The queries' own cost, from the back-to-back figures, at the rate the timer reached.
    const double queryCpu = (2 * positionNs + 2 * lengthNs) * 1e-9 * ticks;
    std::printf("  four queries at that rate, from the back-to-back cost: %.5f s\n", queryCpu);
    std::printf("RATIO queries/no-queries CPU            %.2f\n", cpuQueries / cpuNone);
    std::printf("RATIO (playback+query cost)/playback    %.3f\n", (cpuNone + queryCpu) / cpuNone);
    std::printf("RATIO queries/empty-timer CPU           %.2f\n", cpuQueries / cpuEmpty);
    std::printf("RATIO device/bare playbin CPU           %.2f\n", cpuNone / cpuBare);
    std::printf("RATIO Open-to-playing/bare preroll MP3  %.2f\n",
                Median(mp3Times.openPlay) / Median(mp3Times.preroll));
    std::printf("RATIO Open-to-playing/bare preroll WAV  %.2f\n",
                Median(wavTimes.openPlay) / Median(wavTimes.preroll));
    return 0;
}
