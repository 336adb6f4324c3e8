// On a sound server of the bench's own (a null sink, its monitor recorded), PulseAudio or
// PipeWire's pulse server:
// - Open to the first audible sample, the device against a bare playbin on the same
//   server, for a 2 s MP3 and a 45-minute VBR MP3 without a length header;
// - Play to the first sound, Pause and Stop to the last, and Play after the server was
//   killed and started again (the medium not opened again), for the device alone.
//   sound_bench [--runs N] [--server pulseaudio|pipewire] [--long-file PATH]
#include <gst/gst.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "support/Playback.h"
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

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Milliseconds from `t` to the first sound after it; -1 when none came within 3 s.
double Onset(sound::MonitorRecording& rec, Clock::time_point t) {
    rec.WaitUntilRecorded(t + 3000ms, 6000);
    const auto at = rec.FirstSound(t, t + 3000ms);
    return at ? Ms(*at - t) : -1;
}

// Milliseconds from `t` to the end of the last sound after it, within 1 s.
double Silence(sound::MonitorRecording& rec, Clock::time_point t) {
    rec.WaitUntilRecorded(t + 1000ms, 4000);
    const auto at = rec.LastSound(t, t + 1000ms);
    return at ? Ms(*at - t) : 0;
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
    OpenNow(*device);
    PlayNow(*device);
    const double ms = Onset(rec, t);
    device->Close();
    return ms;
}

void OpenRow(sound::MonitorRecording& rec, const QString& file, const char* what, int runs, const QString& server) {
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
    if (ratio.empty()) return;
    std::printf("| Open to first audible sample, %s (vs bare `playbin`, same null-sink %s) | %.0f ms | %.0f ms "
                "| %.2f | %.2f | %.2f | ≤ 1.10%s |\n",
                what, qPrintable(server), Median(player), Median(bare), Median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
                Median(ratio) <= 1.1 ? "" : ", missed");
    std::fflush(stdout);
}

// The length of an MPEG-1 layer III file by its frame headers: 1152 samples a frame.
double FrameCountMs(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.readAll();
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[] = {44100, 48000, 32000, 0};
    qint64 frames = 0, pos = 0;
    int rate = 0;
    while (pos + 4 <= b.size()) {
        const auto h = [&](int i) { return quint8(b[pos + i]); };
        if (h(0) != 0xff || (h(1) & 0xfe) != 0xfa) {  // MPEG-1, layer III
            ++pos;
            continue;
        }
        const int br = kbps[h(2) >> 4], sr = rates[(h(2) >> 2) & 3];
        if (!br || !sr) {
            ++pos;
            continue;
        }
        rate = sr;
        pos += 144 * br * 1000 / sr + ((h(2) >> 1) & 1);
        ++frames;
    }
    return rate ? frames * 1152 * 1000.0 / rate : -1;
}

// Open returns before the length of a long header-less file is known; when it is in.
void LengthRow(const QString& file) {
    auto device = media::CreateGstMediaDevice();
    device->SetFileName(file.toStdString());
    const auto t = Clock::now();
    OpenNow(*device);
    const double opened = Ms(Clock::now() - t);
    const std::int32_t first = device->Length();
    std::int32_t length = first;
    while (length == first && Clock::now() - t < 30s) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
        length = device->Length();
    }
    std::printf("| 45 min VBR MP3: Open returns after %.0f ms with Length %d ms (a lower bound); exact Length %d ms "
                "after %.0f ms; frame headers say %.0f ms |\n",
                opened, first, length, Ms(Clock::now() - t), FrameCountMs(file));
    std::fflush(stdout);
}

// Start, halt and restart on one device, the medium opened once.
void TransportRows(sound::SoundServer& server, std::optional<sound::MonitorRecording>& rec, const QString& file,
                   int runs) {
    auto device = media::CreateGstMediaDevice();
    device->SetFileName(file.toStdString());
    OpenNow(*device);
    std::vector<double> start, pause, stop, restart;
    for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        PlayNow(*device);
        start.push_back(Onset(*rec, t));
        t = Clock::now();
        PauseNow(*device);
        pause.push_back(Silence(*rec, t));
        PlayNow(*device);
        rec->WaitUntilRecorded(Clock::now() + 300ms);
        t = Clock::now();
        device->Stop();
        device->Previous();
        stop.push_back(Silence(*rec, t));
        // The server goes while the medium is stopped, and a new one comes up.
        rec.reset();
        server.Stop(true);
        if (!server.Start()) {
            std::fprintf(stderr, "the server did not come back: %s\n", qPrintable(server.Error()));
            return;
        }
        rec.emplace();
        rec->Start();
        t = Clock::now();
        PlayNow(*device);
        restart.push_back(Onset(*rec, t));
        device->Stop();
        device->Previous();
        Settle(*rec);
    }
    const auto row = [](const char* what, const std::vector<double>& v, const char* goal) {
        std::printf("| %s | %.0f ms | min %.0f ms | max %.0f ms | %s |\n", what, Median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), goal);
    };
    row("Play to first sound", start, "≤ 500 ms");
    row("Pause to last sound", pause, "≤ 300 ms");
    row("Stop to last sound", stop, "≤ 300 ms");
    row("Play after a server restart to first sound", restart, "≤ 500 ms");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 11;
    QString longFile;
    sound::ServerKind kind = sound::DefaultServerKind();
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--server"))
            kind = !std::strcmp(argv[++i], "pipewire") ? sound::ServerKind::PipeWire : sound::ServerKind::PulseAudio;
        else if (!std::strcmp(argv[i], "--long-file"))
            longFile = argv[++i];
    }

    sound::SoundServer server(kind);
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start a %s server: %s\n", qPrintable(sound::ServerName(kind)),
                     qPrintable(server.Error()));
        return 1;
    }
    std::optional<sound::MonitorRecording> rec;
    rec.emplace();
    if (!rec->Start()) {
        std::fprintf(stderr, "cannot record the null sink's monitor\n");
        return 1;
    }
    QTemporaryDir dir;
    // MP3s, as most of what is played: the decoder is part of what is timed.
    const QString file = dir.filePath("tone.mp3");
    if (!mediafiles::MakeMp3(file, 2000, 128)) return 1;
    // Made once and kept: 45 minutes take a while to encode.
    if (longFile.isEmpty()) longFile = QDir::temp().filePath("drovix-sound-bench-45min-vbr.mp3");
    if (QFileInfo(longFile).size() == 0) {
        // Pink noise, as dense as music: variable bit rate near the top of the scale, and
        // no header that states the length (lamemp3enc writes none).
        const QString part = longFile + ".part";
        if (!mediafiles::RunPipeline(QString("audiotestsrc wave=pink-noise volume=0.3 num-buffers=%1 "
                                             "samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=2 ! "
                                             "audioconvert ! lamemp3enc quality=2 ! filesink location=\"%2\"")
                                         .arg(45 * 60 * 10)
                                         .arg(part),
                                     1800) ||
            !QFile::rename(part, longFile))
            return 1;
    }
    media::EnsureGstInit();

    OpenRow(*rec, file, "2 s MP3", runs, sound::ServerName(kind));
    OpenRow(*rec, longFile, "45 min VBR MP3, no length header", runs, sound::ServerName(kind));
    LengthRow(longFile);
    TransportRows(server, rec, file, std::max(3, runs / 2));
    return 0;
}
