// A second start that hands its files to the running player: wall time from starting the
// program to its exit (goal: under 300 ms), against `drovix --version`, which loads the
// same program and libraries and does nothing else. On a private session bus of its own,
// with the player on Qt's offscreen platform.
//
//   hand_over_bench [--runs N]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "desktop/Mpris.h"
#include "support/MediaFiles.h"

namespace {

QProcessEnvironment env;

double ChildrenCpuMs() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Milliseconds from start to exit, and the CPU the start used; -1 when it failed. On a
// busy machine the wall time is mostly waiting for a processor; the CPU time is not.
struct Run {
    double wallMs = -1, cpuMs = -1;
};
Run TimeRun(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    const double cpu = ChildrenCpuMs();
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(DROVIX_PROGRAM), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return {t.nsecsElapsed() / 1e6, ChildrenCpuMs() - cpu};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));

    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForReadyRead(5000)) {
        std::fprintf(stderr, "hand_over_bench: cannot start dbus-daemon\n");
        return 1;
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("bench"));

    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << dir.filePath(QStringLiteral("%1.wav").arg(i));
        mediafiles::MakeWav(files.back(), 2000);
    }

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(DROVIX_PROGRAM), QStringList());
    QElapsedTimer up;
    up.start();
    while (!client.interface()->isServiceRegistered(QString::fromLatin1(desktop::kMprisService)) && up.elapsed() < 10000)
        QThread::msleep(10);
    if (!client.interface()->isServiceRegistered(QString::fromLatin1(desktop::kMprisService))) {
        std::fprintf(stderr, "hand_over_bench: the player did not come up\n");
        return 1;
    }

    std::vector<double> handOver, version, raise, handOverCpu, versionCpu;
    bool failed = false;
    for (int i = 0; i < runs; ++i) {
        const Run h = TimeRun(files), r = TimeRun({}), v = TimeRun({"--version"});
        failed = failed || h.wallMs < 0 || r.wallMs < 0 || v.wallMs < 0;
        handOver.push_back(h.wallMs);
        handOverCpu.push_back(h.cpuMs);
        raise.push_back(r.wallMs);
        version.push_back(v.wallMs);
        versionCpu.push_back(v.cpuMs);
    }
    client.call(QDBusMessage::createMethodCall(QString::fromLatin1(desktop::kMprisService),
                                               QString::fromLatin1(desktop::kMprisPath),
                                               QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
    player.waitForFinished(5000);
    bus.kill();
    bus.waitForFinished();
    if (failed) {
        std::fprintf(stderr, "hand_over_bench: a hand-over failed\n");
        return 1;
    }
    const double h = Median(handOver), r = Median(raise), v = Median(version);
    std::printf("hand-over of 3 files, start to exit: median %.1f ms, max %.1f ms (goal < 300 ms)\n", h,
                *std::max_element(handOver.begin(), handOver.end()));
    std::printf("start without files (window to the front): median %.1f ms\n", r);
    std::printf("drovix --version: median %.1f ms; hand-over / --version = %.2f\n", v, h / v);
    std::printf("CPU: hand-over median %.1f ms, --version median %.1f ms\n", Median(handOverCpu), Median(versionCpu));
    return 0;
}
