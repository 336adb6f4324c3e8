// Open to the first audible sample on a PulseAudio server of the bench's own (a null
// sink, its monitor recorded): the device against a bare playbin on the same server.
//   sound_bench [--runs N]
#include <gst/gst.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/MediaFiles.h"
#include "support/SoundServer.h"
#include "media/GstMediaDevice.h"
#include "media/GstRef.h"

using namespace std::chrono_literals;
using sound::Clock;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds from `t` to the first sound after it; -1 when none came within 3 s.
double Onset(sound::MonitorRecording& rec, Clock::time_point t) {
    rec.WaitUntilRecorded(t + 3000ms, 6000);
    const auto at = rec.FirstSound(t, t + 3000ms);
    return at ? std::chrono::duration<double, std::milli>(*at - t).count() : -1;
}

// Lets what sounded die away before the next subject starts.
void Settle(sound::MonitorRecording& rec) { rec.WaitUntilRecorded(Clock::now() + 300ms); }

double BarePlaybin(sound::MonitorRecording& rec, const QString& file) {
    GError* err = nullptr;
    gchar* uri = gst_filename_to_uri(file.toLocal8Bit().constData(), &err);
    if (err) g_error_free(err);
    const auto t = Clock::now();
    GstElement* p = gst_element_factory_make("playbin", nullptr);
    g_object_set(p, "uri", uri, nullptr);
    g_free(uri);
    gst_element_set_state(p, GST_STATE_PLAYING);
    const double ms = Onset(rec, t);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return ms;
}

double Device(sound::MonitorRecording& rec, const QString& file) {
    auto device = media::CreateGstMediaDevice();
    device->SetFileName(file.toStdString());
    const auto t = Clock::now();
    device->Open();
    device->Play();
    const double ms = Onset(rec, t);
    device->Close();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 11;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[++i]));

    sound::SoundServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start a PulseAudio server: %s\n", qPrintable(server.Error()));
        return 1;
    }
    sound::MonitorRecording rec;
    if (!rec.Start()) {
        std::fprintf(stderr, "cannot record the null sink's monitor\n");
        return 1;
    }
    QTemporaryDir dir;
    // An MP3, as most of what is played: its decoder is part of what is timed.
    const QString file = dir.filePath("tone.mp3");
    if (!mediafiles::MakeMp3(file, 2000, 128)) return 1;
    media::EnsureGstInit();

    // One of each first, unmeasured: plugin loading and the server's first client.
    BarePlaybin(rec, file);
    Settle(rec);
    Device(rec, file);
    Settle(rec);

    std::vector<double> player, bare, ratio;
    for (int r = 0; r < runs; ++r) {
        // Alternate who goes first, so neither always meets the server fresher.
        double d, b;
        if (r % 2) {
            b = BarePlaybin(rec, file);
            Settle(rec);
            d = Device(rec, file);
        } else {
            d = Device(rec, file);
            Settle(rec);
            b = BarePlaybin(rec, file);
        }
        Settle(rec);
        if (d < 0 || b <= 0) {
            std::fprintf(stderr, "run %d: no sound (device %.0f ms, playbin %.0f ms)\n", r + 1, d, b);
            continue;
        }
        player.push_back(d);
        bare.push_back(b);
        ratio.push_back(d / b);
    }
    if (ratio.empty()) return 1;
    std::printf("| Open to first audible sample (vs bare `playbin`, same null-sink PulseAudio) | %.0f ms | %.0f ms "
                "| %.2f | %.2f | %.2f | ≤ 1.20%s |\n",
                Median(player), Median(bare), Median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()), Median(ratio) <= 1.2 ? "" : ", missed");
    return 0;
}
