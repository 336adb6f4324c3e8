// Open of files built to stall a player: for each, the time Open takes, the longest the
// event loop goes unanswered meanwhile, the peak memory of the process, and what Open
// ends with (Length or the failure); beside it, a bare playbin's preroll of the same file
// (given up after 15 s). Each runs in a process of its own so that its peak memory is its
// own. Goals: the loop answers within 100 ms, Open ends within 2 s, at most 200 MB.
#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "media/GstMediaDevice.h"
#include "media/GstRef.h"
#include "support/Playback.h"
#include "support/HostileMedia.h"
#include "support/MediaFiles.h"

namespace {

long PeakMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

int OpenOne(int argc, char** argv, const QString& path) {
    QCoreApplication app(argc, argv);
    media::GstDeviceOptions options;
    options.makeAudioSink = [] { return gst_element_factory_make("fakesink", nullptr); };
    auto d = media::CreateGstMediaDevice(options);
    d->SetFileName(QFile::encodeName(path).toStdString());
    QElapsedTimer sinceTick, open;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    std::string result;
    QTimer::singleShot(0, [&] {
        ticker.start();
        sinceTick.start();
        open.start();
        try {
            OpenNow(*d);
            result = "Length " + std::to_string(d->Length());
        } catch (const std::exception& e) {
            result = std::string("failed: ") + e.what();
        }
        const qint64 took = open.elapsed();
        longestGap = std::max(longestGap, sinceTick.elapsed());
        std::printf("%-12s open %6lld ms  loop unanswered %6lld ms  peak %4ld MB  %s\n",
                    QFileInfo(path).fileName().toUtf8().constData(), (long long)took, (long long)longestGap,
                    PeakMb(), result.c_str());
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

int PrerollBare(const QString& path) {
    gst_init(nullptr, nullptr);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    media::GCharPtr uri(gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr));
    g_object_set(playbin, "uri", uri.get(), "audio-sink", gst_element_factory_make("fakesink", nullptr),
                 "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    QElapsedTimer t;
    t.start();
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    const GstStateChangeReturn ret = gst_element_get_state(playbin, nullptr, nullptr, 15 * GST_SECOND);
    const qint64 took = t.elapsed();
    gint64 ns = -1;
    gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns);
    const std::string result = ret == GST_STATE_CHANGE_SUCCESS ? "duration " + std::to_string(ns / 1000000) : "no preroll";
    std::printf("%-12s bare playbin %6lld ms                            peak %4ld MB  %s\n",
                QFileInfo(path).fileName().toUtf8().constData(), (long long)took, PeakMb(), result.c_str());
    std::fflush(stdout);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return 0;
}

int RunChild(const char* self, const char* mode, const QString& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", self, mode, QFile::encodeName(path).constData(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--open") return OpenOne(1, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--bare") return PrerollBare(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    for (const auto& c : hostilemedia::kCases) {
        const QString path = dir.filePath(c.name);
        const bool made = c.bytes ? mediafiles::WriteFile(path, c.bytes())
                                  : hostilemedia::SparseMp3(path, hostilemedia::kSparseMp3Bytes);
        if (!made) {
            std::printf("%-12s could not be made\n", c.name);
            continue;
        }
        std::fflush(stdout);
        for (const char* mode : {"--open", "--bare"})
            if (const int status = RunChild(argv[0], mode, path); status != 0)
                std::printf("%-12s %s ended abnormally (%d)\n", c.name, mode, status);
    }
    return 0;
}
