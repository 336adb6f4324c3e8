// Video in the video window against a bare playbin of the same file whose video goes
// through videoscale to ximagesink at the panel's fitted picture (Xvfb has no XVideo):
// CPU and wake-ups (context switches of all threads) per second of steady playback, the
// two side by side on a private Xvfb with openbox, sound into a private PulseAudio null
// sink. The player row is the sink drawing into the panel's window; the painted row is
// the path where no overlay exists (pictures handed to the panel and painted by it).
//
//   video_bench [--runs N] [--seconds S]
#include <gst/gst.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <map>

#include "BenchTable.h"
#include "app/Application.h"
#include "app/WindowSet.h"
#include "media/GstMediaDevice.h"
#include "media/GstRef.h"
#include "media/PictureShape.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "support/ProcessStats.h"
#include "support/Helpers.h"
#include "support/SoundServer.h"
#include "support/XDisplay.h"
#include "video/VideoPanel.h"
#include "video/VideoWindow.h"

namespace {

constexpr int kSettleMs = 1000;
const QSize kPanel(385, 369);

void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Measures `ms` of what runs meanwhile (`wait` sleeps or runs the event loop).
template <class Wait>
void ReportSteady(int ms, Wait wait) {
    const double cpu = processstats::CpuSeconds(), wakes = processstats::Wakeups();
    QElapsedTimer t;
    t.start();
    wait(ms);
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("cpu_per_s=%.6f\nwakeups_per_s=%.6f\n", (processstats::CpuSeconds() - cpu) / s, (processstats::Wakeups() - wakes) / s);
    std::fflush(stdout);
}

// The pictures are painted by the panel, as where the platform has no overlay.
class PaintedSurface : public media::VideoSurface {
public:
    explicit PaintedSurface(video::VideoPanel* panel) : panel_(panel) {}
    void ShowFrame(const QImage& frame) override { panel_->ShowFrame(frame); }
    void SetPictureRect(const QRect& rect) override { panel_->SetPictureRect(rect); }
    void ClearPicture() override { panel_->ClearPicture(); }

private:
    video::VideoPanel* panel_;
};

int ChildPlayer(const std::string& file, int ms, bool painted) {
    TempProgramDir dir;
    app::CreateWindowSet(media::CreateGstMediaDevice());
    PaintedSurface surface(videoWindow->videoPanel);
    if (painted) mainWindow->mediaDevice->SetDisplay(&surface);
    mainWindow->show();
    playlistWindow->RecordOpenedFile(QString::fromStdString(file));
    RunEvents(200);
    playlistWindow->PlaySlot(1);  // shows the video window, opens and plays
    RunEvents(kSettleMs);
    ReportSteady(ms, RunEvents);
    std::_Exit(0);
}

int ChildBare(const std::string& file, int ms) {
    media::EnsureGstInit();
    GstElement* pb = gst_element_factory_make("playbin", nullptr);
    gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
    // The same 4:3 picture fitted into the panel.
    const QRect fitted = media::FitPicture(QSize(640, 480), kPanel);
    const std::string chain = "videoscale ! video/x-raw,width=" + std::to_string(fitted.width()) +
                              ",height=" + std::to_string(fitted.height()) + " ! ximagesink";
    GstElement* video = gst_parse_bin_from_description(chain.c_str(), TRUE, nullptr);
    const media::GstRef<GstElement> audio = media::Owned(media::MakeDefaultAudioSink());
    g_object_set(pb, "uri", uri, "video-sink", video, "audio-sink", audio.get(), nullptr);
    g_free(uri);
    gst_element_set_state(pb, GST_STATE_PAUSED);
    gst_element_get_state(pb, nullptr, nullptr, 10 * GST_SECOND);
    QThread::msleep(200);
    gst_element_set_state(pb, GST_STATE_PLAYING);
    QThread::msleep(kSettleMs);
    ReportSteady(ms, [](int t) { QThread::msleep(t); });
    gst_element_set_state(pb, GST_STATE_NULL);
    gst_object_unref(pb);
    std::_Exit(0);
}

class Child {
public:
    Child(const QProcessEnvironment& env, const QStringList& args) {
        p_.setProcessEnvironment(env);
        p_.start(QCoreApplication::applicationFilePath(), args);
    }
    std::map<std::string, double> Finish() {
        p_.waitForFinished(120000);
        std::map<std::string, double> out;
        for (const QByteArray& line : p_.readAllStandardOutput().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0) out[line.left(eq).toStdString()] = line.mid(eq + 1).toDouble();
        }
        return out;
    }

private:
    QProcess p_;
};

// The AVI with MP3 sound; the WMV without (asfmux's sound and picture together give a file
// whose picture never plays).
bool MakeVideo(const QString& path, const QString& muxer, int seconds) {
    const int frames = seconds * 25;
    const bool avi = path.endsWith(".avi");
    QString pipeline = QString("videotestsrc num-buffers=%1 pattern=ball ! video/x-raw,width=640,height=480,framerate=25/1 ! ")
                           .arg(frames) +
                       muxer.arg(path);
    if (avi)
        pipeline += QString(" audiotestsrc num-buffers=%1 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2 ! "
                            "audioconvert ! lamemp3enc ! mux.")
                        .arg(frames);
    QProcess p;
    p.start("gst-launch-1.0", QStringList{"-q"} + QProcess::splitCommand(pipeline));
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

int Driver(int runs, int seconds) {
    XDisplay x;
    if (const QString why = x.Start(); !why.isEmpty()) {
        std::fprintf(stderr, "video_bench: %s\n", qPrintable(why));
        return 1;
    }
    sound::SoundServer pulse;
    if (!pulse.Start()) {
        std::fprintf(stderr, "video_bench: cannot start a PulseAudio server: %s\n", qPrintable(pulse.Error()));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir dir;
    struct Medium {
        const char* kind;
        QString path;
    };
    const std::vector<Medium> media = {
        {"AVI", dir.filePath("bench.avi")},
        {"WMV", dir.filePath("bench.wmv")},
    };
    // Films' length, not the measurement's: the strip moves on every 1/28 of the medium, so a short
    // file would wake the monitor far more often than any film does.
    const int length = std::max(60, seconds + 5);
    if (!MakeVideo(media[0].path, "avenc_mpeg4 bitrate=1500000 ! avimux name=mux ! filesink location=%1", length) ||
        !MakeVideo(media[1].path, "avenc_wmv2 bitrate=1500000 ! asfmux ! filesink location=%1", length)) {
        std::fprintf(stderr, "video_bench: cannot make the video files\n");
        return 1;
    }
    const QString ms = QString::number(seconds * 1000);
    std::vector<RatioRow> rows;
    for (const Medium& m : media) {
        for (const char* path : {"overlay", "painted"}) {
            rows.push_back({std::string(m.kind) + " video CPU, " + path, "ms/s", 1.1, {}, {}});
            rows.push_back({std::string(m.kind) + " video wake-ups, " + path, "/s", 1.1, {}, {}});
        }
    }
    for (int i = 0; i < runs; ++i) {
        std::fprintf(stderr, "round %d of %d\n", i + 1, runs);
        for (size_t k = 0; k < media.size(); ++k) {
            for (int painted = 0; painted < 2; ++painted) {
                const QStringList playerArgs{painted ? "play-painted" : "play-player", media[k].path, ms};
                const QStringList bareArgs{"play-bare", media[k].path, ms};
                std::map<std::string, double> player, bare;
                // Side by side over the same seconds; which starts first alternates.
                if (i % 2 == 0) {
                    Child p(env, playerArgs), b(env, bareArgs);
                    player = p.Finish();
                    bare = b.Finish();
                } else {
                    Child b(env, bareArgs), p(env, playerArgs);
                    bare = b.Finish();
                    player = p.Finish();
                }
                RatioRow& cpu = rows[k * 4 + painted * 2];
                RatioRow& wakes = rows[k * 4 + painted * 2 + 1];
                cpu.player.push_back(player["cpu_per_s"] * 1000);
                cpu.reference.push_back(bare["cpu_per_s"] * 1000);
                wakes.player.push_back(player["wakeups_per_s"]);
                wakes.reference.push_back(bare["wakeups_per_s"]);
            }
        }
    }
    std::printf("%d rounds of %d s, 640 x 480 at 25 fps in the 385 x 369 panel; medians; ratio = player / bare "
                "playbin (videoscale ! ximagesink)\n\n",
                runs, seconds);
    PrintHeader();
    for (const RatioRow& r : rows) PrintRow(r);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "play-bare") {
        QCoreApplication app(argc, argv);  // like the player's process, without windows
        return ChildBare(argv[2], std::atoi(argv[3]));
    }
    if (mode == "play-player" || mode == "play-painted") {
        app::Application app(argc, argv);
        return ChildPlayer(argv[2], std::atoi(argv[3]), mode == "play-painted");
    }
    QCoreApplication app(argc, argv);
    int runs = 5, seconds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    return Driver(runs, seconds);
}
