// The whole player against the bare engines, in one run on the same machine. Each
// measurement runs in a child process of its own (this program again, in a mode), so
// CPU time, wake-ups and peak memory belong to one subject only. Sound goes to a fresh
// PulseAudio server with a null sink that the driver starts in a private runtime folder.
//  - CPU and wake-ups (context switches of all its threads) per second of steady MP3,
//    WAV and MIDI playback: the window set with its monitor running, against a bare
//    playbin of the same file on the same server, both playing at the same time;
//  - Open to playing (the position first moves): the playlist's play path, against a
//    bare playbin going to PLAYING;
//  - start to main window shown, against an empty Qt window;
//  - peak resident memory while playing, against an empty Qt window plus a bare playbin.
//
//   drovix_bench [--runs N] [--seconds S]     prints the table of ratios
//   drovix_bench play-device FILE MS          the device alone, without windows: what
//                                             the engine's set-up costs apart from them
#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "app/Application.h"
#include "app/WindowSet.h"
#include "media/GstMediaDevice.h"
#include "media/GstRef.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "support/ProcessStats.h"
#include "support/Playback.h"
#include "support/Helpers.h"
#include "support/MediaFiles.h"
#include "support/SoundServer.h"

namespace {

// CPU and wake-ups per second from here to Report().
struct Steady {
    double cpu = processstats::CpuSeconds(), wakes = processstats::Wakeups();
    QElapsedTimer t;
    Steady() { t.start(); }
    void Report() const;
};

long PeakKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void Report(const char* key, double value) {
    std::printf("%s=%.6f\n", key, value);
    std::fflush(stdout);
}

void Steady::Report() const {
    const double s = t.nsecsElapsed() / 1e9;
    ::Report("cpu_per_s", (processstats::CpuSeconds() - cpu) / s);
    ::Report("wakeups_per_s", (processstats::Wakeups() - wakes) / s);
}

// Steady playback: the first second (the sink's start, the pipeline's first buffers)
// is left out for both subjects.
constexpr int kSettleMs = 1000;

// The program's own way of waiting: its event loop, woken by its timers only.
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A bare playbin of the file with the device's audio sink, and nothing else.
GstElement* BarePlaybin(const std::string& file) {
    media::EnsureGstInit();
    GstElement* pb = gst_element_factory_make("playbin", nullptr);
    gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
    const media::GstRef<GstElement> sink = media::Owned(media::MakeDefaultAudioSink());
    g_object_set(pb, "uri", uri, "audio-sink", sink.get(), nullptr);
    g_free(uri);
    return pb;
}

void StopBare(GstElement* pb) {
    gst_element_set_state(pb, GST_STATE_NULL);
    gst_object_unref(pb);
}

gint64 BarePosition(GstElement* pb) {
    gint64 pos = 0;
    return gst_element_query_position(pb, GST_FORMAT_TIME, &pos) ? pos : 0;
}

// The player's own path: the window set, a slot of the playlist played at once.
void StartPlayer(const std::string& file) {
    app::CreateWindowSet(media::CreateGstMediaDevice());
    mainWindow->show();
    playlistWindow->RecordOpenedFile(QString::fromStdString(file));
}

int ChildPlayPlayer(const std::string& file, int ms) {
    TempProgramDir dir;
    StartPlayer(file);
    RunEvents(200);
    playlistWindow->PlaySlot(1);
    RunEvents(kSettleMs);
    const Steady steady;
    RunEvents(ms);
    steady.Report();
    Report("peak_kib", PeakKiB());
    Report("monitor_on", mainWindow->Playing() ? 1 : 0);
    std::_Exit(0);
}

int ChildPlayBare(const std::string& file, int ms) {
    GstElement* pb = BarePlaybin(file);
    gst_element_set_state(pb, GST_STATE_PAUSED);
    gst_element_get_state(pb, nullptr, nullptr, 10 * GST_SECOND);
    QThread::msleep(200);
    gst_element_set_state(pb, GST_STATE_PLAYING);
    QThread::msleep(kSettleMs);
    const Steady steady;
    QThread::msleep(ms);
    steady.Report();
    StopBare(pb);
    std::_Exit(0);
}

int ChildPlayDevice(const std::string& file, int ms) {
    auto dev = media::CreateGstMediaDevice();
    dev->SetFileName(file);
    OpenNow(*dev);
    RunEvents(200);
    PlayNow(*dev);
    RunEvents(kSettleMs);
    const Steady steady;
    RunEvents(ms);
    steady.Report();
    std::_Exit(0);
}

int ChildMemoryBaseline(const std::string& file, int ms) {
    QWidget w;
    w.resize(275, 165);
    w.show();
    GstElement* pb = BarePlaybin(file);
    gst_element_set_state(pb, GST_STATE_PLAYING);
    RunEvents(ms);
    Report("peak_kib", PeakKiB());
    StopBare(pb);
    std::_Exit(0);
}

int ChildOpenPlayer(const std::string& file) {
    TempProgramDir dir;
    StartPlayer(file);
    media::EnsureGstInit();  // as for the bare engine: start-up is not part of Open
    {
        GstElement* warm = gst_element_factory_make("playbin", nullptr);
        gst_object_unref(gst_object_ref_sink(warm));
    }
    RunEvents(200);
    QElapsedTimer t;
    t.start();
    playlistWindow->PlaySlot(1);
    while (mainWindow->mediaDevice->Position() <= 0 && t.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::usleep(100);
    }
    Report("open_ms", t.nsecsElapsed() / 1e6);
    std::_Exit(0);
}

int ChildOpenBare(const std::string& file) {
    QWidget w;  // the same kind of process as the player's, so only the open differs
    media::EnsureGstInit();  // the player's first Open pays for this too, but before it is timed
    {
        GstElement* warm = gst_element_factory_make("playbin", nullptr);
        gst_object_unref(gst_object_ref_sink(warm));
    }
    QElapsedTimer t;
    t.start();
    // Building the pipeline and choosing the audio output count, as they do in the player's Open.
    GstElement* pb = BarePlaybin(file);
    gst_element_set_state(pb, GST_STATE_PLAYING);
    while (BarePosition(pb) <= 0 && t.elapsed() < 10000) QThread::usleep(100);
    Report("open_ms", t.nsecsElapsed() / 1e6);
    StopBare(pb);
    std::_Exit(0);
}

int ChildStart(bool player) {
    // Only the window matters here: a device that is never asked to open costs nothing
    // more than its creation, which belongs to the player's start.
    if (player) {
        app::CreateWindowSet(media::CreateGstMediaDevice());
        mainWindow->show();
        (void)QTest::qWaitForWindowExposed(mainWindow);
    } else {
        auto* w = new QWidget;
        w->resize(275, 165);
        w->show();
        (void)QTest::qWaitForWindowExposed(w);
    }
    std::printf("shown\n");
    std::fflush(stdout);
    std::_Exit(0);
}

// ---- driver ----

// One measurement in a child process of its own, its "key=value" lines read back.
class Child {
public:
    explicit Child(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The sound server's address comes with the environment.
        if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
        p_.setProcessEnvironment(env);
        t_.start();
        p_.start(QCoreApplication::applicationFilePath(), args);
    }

    // Waits for the child to end; `wallToShownMs` gets the time to its "shown" line.
    std::map<std::string, double> Finish(double* wallToShownMs = nullptr) {
        QByteArray all;
        while (p_.state() != QProcess::NotRunning || p_.bytesAvailable()) {
            p_.waitForReadyRead(50);
            all += p_.readAll();
            if (wallToShownMs && all.contains("shown\n") && *wallToShownMs == 0)
                *wallToShownMs = t_.nsecsElapsed() / 1e6;
            if (p_.state() == QProcess::NotRunning && !p_.bytesAvailable()) break;
        }
        p_.waitForFinished(60000);
        std::map<std::string, double> out;
        for (const QByteArray& line : all.split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0) out[line.left(eq).toStdString()] = line.mid(eq + 1).toDouble();
        }
        return out;
    }

private:
    QProcess p_;
    QElapsedTimer t_;
};

std::map<std::string, double> RunChild(const QStringList& args, double* wallToShownMs = nullptr) {
    return Child(args).Finish(wallToShownMs);
}

struct Row {
    std::string name;
    std::vector<double> player, baseline;
    double goal;
    bool difference = false;  // the goal bounds player - baseline, not player / baseline
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRow(const Row& r, const char* unit) {
    std::vector<double> ratios;
    for (size_t i = 0; i < r.player.size() && i < r.baseline.size(); ++i) {
        if (r.difference)
            ratios.push_back(r.player[i] - r.baseline[i]);
        else if (r.baseline[i] > 0)
            ratios.push_back(r.player[i] / r.baseline[i]);
    }
    if (ratios.empty()) {
        std::printf("| %-30s | no data |\n", r.name.c_str());
        return;
    }
    const auto [mn, mx] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("| %-30s | %9.2f %-4s | %9.2f %-4s | %s%7.2f | %7.2f | %7.2f | <= %s%.2f %s |\n", r.name.c_str(),
                Median(r.player), unit, Median(r.baseline), unit, r.difference ? "+" : "x", Median(ratios), *mn, *mx,
                r.difference ? "+" : "", r.goal, Median(ratios) <= r.goal ? "met" : "MISSED");
}

int Driver(int runs, int seconds) {
    QTemporaryDir dir;
    // Every child plays into it.
    sound::SoundServer pulse;
    if (!pulse.Start()) {
        std::fprintf(stderr, "drovix_bench: cannot start a PulseAudio server: %s\n", qPrintable(pulse.Error()));
        return 1;
    }
    // Songs' length, not the measurement's: the strip moves on every 1/28 of the medium, so
    // a short file would make the monitor wake far more often than any song does.
    const int lengthMs = std::max(60, seconds + 5) * 1000;
    struct Medium {
        const char* kind;
        QString path;
    };
    const std::vector<Medium> media = {
        {"MP3", dir.filePath("bench.mp3")}, {"WAV", dir.filePath("bench.wav")}, {"MIDI", dir.filePath("bench.mid")}};
    if (!mediafiles::MakeMp3(media[0].path, lengthMs, 128) || !mediafiles::MakeWav(media[1].path, lengthMs) ||
        !mediafiles::WriteFile(media[2].path, mediafiles::MidiNote(lengthMs))) {
        std::fprintf(stderr, "drovix_bench: cannot make the media files\n");
        return 1;
    }
    const QString ms = QString::number(seconds * 1000);
    std::vector<Row> cpu, wakes;
    for (const Medium& m : media) {
        cpu.push_back({std::string(m.kind) + " playback CPU", {}, {}, 1.15});
        wakes.push_back({std::string(m.kind) + " wake-ups", {}, {}, 20, true});
    }
    Row open{"Open to playing", {}, {}, 1.10};
    Row start{"start to main window shown", {}, {}, 1.30};
    Row mem{"peak resident memory", {}, {}, 1.15};
    for (int i = 0; i < runs; ++i) {
        std::fprintf(stderr, "run %d of %d\n", i + 1, runs);
        for (size_t k = 0; k < media.size(); ++k) {
            // Side by side, over the same seconds: the machine's CPU time for the same work
            // drifts by up to twice from one run to the next (a virtual machine's neighbours,
            // its clock speed), and that falls on both alike. Each plays its own stream into
            // the one server, as two players on a desktop do; which starts first alternates.
            const QStringList playerArgs{"play-player", media[k].path, ms}, bareArgs{"play-bare", media[k].path, ms};
            std::map<std::string, double> player, bare;
            if (i % 2 == 0) {
                Child p(playerArgs), b(bareArgs);
                player = p.Finish();
                bare = b.Finish();
            } else {
                Child b(bareArgs), p(playerArgs);
                bare = b.Finish();
                player = p.Finish();
            }
            cpu[k].player.push_back(player["cpu_per_s"] * 1000);
            cpu[k].baseline.push_back(bare["cpu_per_s"] * 1000);
            wakes[k].player.push_back(player["wakeups_per_s"]);
            wakes[k].baseline.push_back(bare["wakeups_per_s"]);
            if (k == 0) mem.player.push_back(player["peak_kib"] / 1024);
        }
        mem.baseline.push_back(RunChild({"memory-baseline", media[0].path, ms})["peak_kib"] / 1024);
        open.player.push_back(RunChild({"open-player", media[0].path})["open_ms"]);
        open.baseline.push_back(RunChild({"open-bare", media[0].path})["open_ms"]);
        double shownPlayer = 0, shownEmpty = 0;
        RunChild({"start-player"}, &shownPlayer);
        RunChild({"start-empty"}, &shownEmpty);
        start.player.push_back(shownPlayer);
        start.baseline.push_back(shownEmpty);
    }
    std::printf("%d runs, %d s of steady playback each into a fresh PulseAudio null sink; medians;\n"
                "ratio = player / baseline (x) or player - baseline (+)\n\n", runs, seconds);
    std::printf("| %-30s | %14s | %14s | %8s | %7s | %7s | %-12s |\n", "measure", "player", "baseline", "ratio",
                "min", "max", "goal");
    std::printf("|--------------------------------|----------------|----------------|----------|---------|---------|--------------|\n");
    for (size_t k = 0; k < media.size(); ++k) {
        PrintRow(cpu[k], "ms/s");
        PrintRow(wakes[k], "/s");
    }
    PrintRow(open, "ms");
    PrintRow(start, "ms");
    PrintRow(mem, "MiB");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "play-bare" || mode == "open-bare") {
        // The bare engines run without the player's application object.
        QApplication app(argc, argv);
        if (mode == "play-bare") return ChildPlayBare(argv[2], std::atoi(argv[3]));
        return ChildOpenBare(argv[2]);
    }
    if (mode == "memory-baseline" || mode == "start-empty") {
        QApplication app(argc, argv);
        if (mode == "start-empty") return ChildStart(false);
        return ChildMemoryBaseline(argv[2], std::atoi(argv[3]));
    }
    app::Application app(argc, argv);
    if (mode == "play-device") return ChildPlayDevice(argv[2], std::atoi(argv[3]));
    if (mode == "play-player") return ChildPlayPlayer(argv[2], std::atoi(argv[3]));
    if (mode == "open-player") return ChildOpenPlayer(argv[2]);
    if (mode == "start-player") return ChildStart(true);
    int runs = 5, seconds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    return Driver(runs, seconds);
}
