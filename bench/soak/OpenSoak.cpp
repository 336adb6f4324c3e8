// Open soak: opens a mix of media on one real device, one after another, and reports what
// the process holds (resident memory, threads) after the first Opens and after many more.
// MIDI files, plain and re-shaped WAV files, MP3, a broken file; now and then one plays a
// moment first. Goal: after the first 100 Opens, 5,000 more add at most 20 MB and no threads.
//
//   drovix_open_soak [--warmup 100] [--opens 5000] [--midi-only]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <unistd.h>

#include "media/GstMediaDevice.h"
#include "platform/Failure.h"
#include "support/Playback.h"
#include "support/HostileMedia.h"
#include "support/MediaFiles.h"
#include "support/ProcessStats.h"

using namespace mediafiles;

namespace {

// Every Open of this program goes through here, so the way a device reports that a medium
// is ready is one place to change. Empty when it opened, else the failure's text.
std::string OpenAndWait(media::MediaDevice& device, const std::string& name) {
    device.SetFileName(name);
    try {
        OpenNow(device);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Plays until the position moves (or a second passes), then stops.
void PlayAMoment(media::MediaDevice& device) {
    try {
        PlayNow(device);
        QElapsedTimer t;
        t.start();
        while (device.Position() == 0 && t.elapsed() < 1000) {
            QCoreApplication::processEvents();
            QThread::usleep(1000);
        }
        device.Stop();
    } catch (const std::exception&) {
    }
}

QByteArray U8Stereo(int frames, int rate, bool halfFrame) {
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const char v = char(128 + (i * 440 * 2 * 100 / rate) % 200 - 100);
        data.append(v).append(v);
    }
    if (halfFrame) data.append(char(128));
    return WaveFile({RiffChunk("fmt ", WaveFormat(1, 2, quint16(rate), quint32(rate) * 2, 2, 8, {}, false)),
                     RiffChunk("data", data)});
}

struct Sample {
    int opens;
    long kib;
    int threads;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int warmup = 100, opens = 5000;
    bool midiOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--midi-only") midiOnly = true;
        if (i + 1 < args.size() && args[i] == "--warmup") warmup = args[i + 1].toInt();
        if (i + 1 < args.size() && args[i] == "--opens") opens = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    const QString tone = QString::fromStdString(path("tone.wav"));
    const QString mp3 = QString::fromStdString(path("tone.mp3"));
    bool made = MakeWav(tone, 400) && MakeMp3(mp3, 400);
    made = made && WriteFile(dir.filePath("note.mid"), MidiNote(300));
    made = made && WriteFile(dir.filePath("tracks.mid"), hostilemedia::ManyTrackMidi(16));
    made = made && WriteFile(dir.filePath("half.wav"), U8Stereo(4410, 22050, true));
    made = made && WriteFile(dir.filePath("broken.mp3"), QByteArray(4096, '\x5a'));
    if (!made) {
        std::fprintf(stderr, "open soak: cannot make the test files\n");
        return 1;
    }
    std::vector<std::string> files = {path("note.mid"), path("tone.wav"), path("tracks.mid"), path("tone.mp3"),
                                      path("half.wav"), path("broken.mp3")};
    if (midiOnly) files = {path("note.mid"), path("tracks.mid")};

    auto device = media::CreateGstMediaDevice();
    std::vector<Sample> samples;
    samples.push_back({0, processstats::ResidentKiB(), processstats::ThreadCount()});
    int failed = 0;
    QElapsedTimer clock;
    clock.start();
    const int total = warmup + opens;
    for (int i = 1; i <= total; ++i) {
        const std::string& name = files[std::size_t(i) % files.size()];
        const std::string failure = OpenAndWait(*device, name);
        if (!failure.empty()) ++failed;
        if (failure.empty() && i % 7 == 0) PlayAMoment(*device);
        QCoreApplication::processEvents();
        if (i == warmup || i % 500 == 0 || i == total) samples.push_back({i, processstats::ResidentKiB(), processstats::ThreadCount()});
    }
    device->Close();
    QCoreApplication::processEvents();
    const double seconds = double(clock.elapsed()) / 1000;

    std::printf("%8s %12s %8s\n", "opens", "RSS KiB", "threads");
    for (const Sample& s : samples) std::printf("%8d %12ld %8d\n", s.opens, s.kib, s.threads);
    const Sample* base = &samples.front();
    for (const Sample& s : samples)
        if (s.opens == warmup) base = &s;
    const Sample& end = samples.back();
    std::printf("%d Opens (%d failed, as the broken file must) in %.0f s\n", total, failed, seconds);
    std::printf("after %d Opens: %ld KiB, %d threads; %d more: %+ld KiB (%.2f kB an Open), %+d threads\n", warmup,
                base->kib, base->threads, end.opens - base->opens, end.kib - base->kib,
                end.opens > base->opens ? double(end.kib - base->kib) * 1.024 / (end.opens - base->opens) : 0.0,
                end.threads - base->threads);
    const bool withinGoal = end.kib - base->kib <= 20 * 1000 * 1000 / 1024 && end.threads <= base->threads;
    std::printf("goal (at most 20 MB and no threads more): %s\n", withinGoal ? "met" : "missed");
    return withinGoal ? 0 : 1;
}
