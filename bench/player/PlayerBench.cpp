// The whole player against the bare engines, in one run on the same machine. Each
// measurement runs in a child process of its own (this program again, in a mode), so
// CPU time and peak memory belong to one subject only:
//  - CPU per second of MP3 playback: the window set with its 1 ms monitor running,
//    against a bare playbin of the same file with the same audio sink;
//  - Open to playing (the position first moves): the playlist's play path, against a
//    bare playbin going to PLAYING;
//  - start to main window shown, against an empty Qt window;
//  - peak resident memory while playing, against an empty Qt window plus a bare playbin.
//
//   drovix_bench [--runs N] [--seconds S]     prints the table of ratios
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

#include "MediaFiles.h"
#include "app/Application.h"
#include "app/WindowSet.h"
#include "media/GstMediaDevice.h"
#include "media/GstRef.h"
#include "player/Unit1.h"
#include "playlist/Unit3.h"
#include "support/Helpers.h"

namespace {

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void Report(const char* key, double value) {
    std::printf("%s=%.6f\n", key, value);
    std::fflush(stdout);
}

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
    GstElement* sink = media::MakeDefaultAudioSink();
    g_object_set(pb, "uri", uri, "audio-sink", sink, nullptr);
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
    CreateWindowSet(media::CreateGstMediaDevice());
    Form1->show();
    Form3->RecordOpenedFile(QString::fromStdString(file));
}

int ChildPlayPlayer(const std::string& file, int ms) {
    TempProgramDir dir;
    StartPlayer(file);
    RunEvents(200);
    // Counted from the start of playback, as for the bare engine, whose preroll is not counted either.
    Form3->PlaySlot(1);
    const double before = CpuSeconds();
    RunEvents(ms);
    Report("cpu_per_s", (CpuSeconds() - before) / (ms / 1000.0));
    Report("peak_kib", PeakKiB());
    Report("monitor_on", Form1->Timer1->isActive() ? 1 : 0);
    std::_Exit(0);
}

int ChildPlayBare(const std::string& file, int ms) {
    GstElement* pb = BarePlaybin(file);
    gst_element_set_state(pb, GST_STATE_PAUSED);
    gst_element_get_state(pb, nullptr, nullptr, 10 * GST_SECOND);
    QThread::msleep(200);
    const double before = CpuSeconds();
    gst_element_set_state(pb, GST_STATE_PLAYING);
    QThread::msleep(ms);
    Report("cpu_per_s", (CpuSeconds() - before) / (ms / 1000.0));
    StopBare(pb);
    std::_Exit(0);
}

// The bare playbin with an empty 1 ms Qt timer beside it: what a 1 ms monitor costs
// before it does anything, so the player's own share can be told apart.
int ChildPlayBareTimer(const std::string& file, int ms) {
    GstElement* pb = BarePlaybin(file);
    gst_element_set_state(pb, GST_STATE_PAUSED);
    gst_element_get_state(pb, nullptr, nullptr, 10 * GST_SECOND);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [] {});
    RunEvents(200);
    const double before = CpuSeconds();
    gst_element_set_state(pb, GST_STATE_PLAYING);
    tick.start();
    RunEvents(ms);
    Report("cpu_per_s", (CpuSeconds() - before) / (ms / 1000.0));
    StopBare(pb);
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
    Form3->PlaySlot(1);
    while (Form1->MediaPlayer1->Position() <= 0 && t.elapsed() < 10000) {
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
        CreateWindowSet(media::CreateGstMediaDevice());
        Form1->show();
        (void)QTest::qWaitForWindowExposed(Form1);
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

std::map<std::string, double> RunChild(const QStringList& args, double* wallToShownMs = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    std::map<std::string, double> out;
    QByteArray all;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(50);
        all += p.readAll();
        if (wallToShownMs && all.contains("shown\n") && *wallToShownMs == 0) *wallToShownMs = t.nsecsElapsed() / 1e6;
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable()) break;
    }
    p.waitForFinished(60000);
    for (const QByteArray& line : all.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) out[line.left(eq).toStdString()] = line.mid(eq + 1).toDouble();
    }
    return out;
}

struct Row {
    const char* name;
    std::vector<double> player, baseline;
    double goal;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRow(const Row& r, const char* unit) {
    std::vector<double> ratios;
    for (size_t i = 0; i < r.player.size() && i < r.baseline.size(); ++i)
        if (r.baseline[i] > 0) ratios.push_back(r.player[i] / r.baseline[i]);
    if (ratios.empty()) {
        std::printf("| %-28s | no data |\n", r.name);
        return;
    }
    const auto [mn, mx] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("| %-28s | %10.3f %-4s | %10.3f %-4s | %6.3f | %6.3f | %6.3f | <= %.2f %s |\n", r.name,
                Median(r.player), unit, Median(r.baseline), unit, Median(ratios), *mn, *mx, r.goal,
                Median(ratios) <= r.goal ? "met" : "MISSED");
}

int Driver(int runs, int seconds) {
    QTemporaryDir dir;
    const QString mp3 = dir.filePath("bench.mp3");
    if (!mediafiles::MakeMp3(mp3, (seconds + 3) * 1000, 128)) {
        std::fprintf(stderr, "drovix_bench: cannot make the MP3\n");
        return 1;
    }
    const QString ms = QString::number(seconds * 1000);
    Row cpu{"playback CPU per second", {}, {}, 1.35};
    Row cpuTimer{"  same, vs bare + 1 ms timer", {}, {}, 1.35};
    Row open{"Open to playing", {}, {}, 1.10};
    Row start{"start to main window shown", {}, {}, 1.50};
    Row mem{"peak resident memory", {}, {}, 1.15};
    for (int i = 0; i < runs; ++i) {
        std::fprintf(stderr, "run %d of %d\n", i + 1, runs);
        auto player = RunChild({"play-player", mp3, ms});
        auto bare = RunChild({"play-bare", mp3, ms});
        cpu.player.push_back(player["cpu_per_s"] * 1000);
        cpu.baseline.push_back(bare["cpu_per_s"] * 1000);
        cpuTimer.player.push_back(player["cpu_per_s"] * 1000);
        cpuTimer.baseline.push_back(RunChild({"play-bare-timer", mp3, ms})["cpu_per_s"] * 1000);
        mem.player.push_back(player["peak_kib"] / 1024);
        mem.baseline.push_back(RunChild({"memory-baseline", mp3, ms})["peak_kib"] / 1024);
        open.player.push_back(RunChild({"open-player", mp3})["open_ms"]);
        open.baseline.push_back(RunChild({"open-bare", mp3})["open_ms"]);
        double shownPlayer = 0, shownEmpty = 0;
        RunChild({"start-player"}, &shownPlayer);
        RunChild({"start-empty"}, &shownEmpty);
        start.player.push_back(shownPlayer);
        start.baseline.push_back(shownEmpty);
    }
    std::printf("%d runs, %d s of MP3 playback each; medians, ratio = player / baseline\n\n", runs, seconds);
    std::printf("| %-28s | %15s | %15s | %6s | %6s | %6s | %-11s |\n", "measure", "player", "baseline", "ratio",
                "min", "max", "goal");
    std::printf("|------------------------------|-----------------|-----------------|--------|--------|--------|-------------|\n");
    PrintRow(cpu, "ms/s");
    PrintRow(cpuTimer, "ms/s");
    PrintRow(open, "ms");
    PrintRow(start, "ms");
    PrintRow(mem, "MiB");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "play-bare-timer") {
        QApplication app(argc, argv);
        return ChildPlayBareTimer(argv[2], std::atoi(argv[3]));
    }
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
    Application app(argc, argv);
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
