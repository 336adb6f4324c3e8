// A flood over the session bus from a second process (this program run again): N OpenUri
// calls of missing files and N PlayPause calls, none waiting for its answer, against the
// real window set with the real device and real error boxes. Prints the player's memory
// and stack, the boxes, the answers, and how soon it answers a click after the flood.
//
//   dbus-run-session -- bus_flood_bench [--count N]
// Goals: peak memory at most 20 MiB above idle, one box at a time and none inside
// another, every call answered, the main window's click answered within 1 s of the end.
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "about/AboutWindow.h"
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "desktop/BusCommandGate.h"
#include "desktop/Mpris.h"
#include "media/GstMediaDevice.h"
#include "player/MainWindow.h"
#include "support/Playback.h"
#include "support/BoxWatch.h"
#include "support/BusFlood.h"
#include "support/WindowSetFixture.h"

namespace {

using busflood::StatusKb;

// Waits in the event loop, as the tests do, until `done` or the deadline.
template <typename Done>
bool WaitFor(Done done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (busflood::IsFloodProcess(argc, argv)) return busflood::RunFlood(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app::Application application(argc, argv);
    int count = 10000;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--count") == 0) count = std::max(1, atoi(argv[i + 1]));

    WindowSetFixture p(media::CreateGstMediaDevice());
    ErrorBoxHookScope realBoxes{std::function<void(const QString&)>()};
    if (!p.showMain()) return 1;
    std::unique_ptr<desktop::Mpris> mpris = desktop::StartMpris(*mainWindow);
    if (!mpris) {
        std::fprintf(stderr, "no session bus: run under dbus-run-session\n");
        return 2;
    }
    QTemporaryDir scratch;
    const QString gone = scratch.filePath(QStringLiteral("gone"));
    QTest::qWait(200);
    const qint64 startedKb = StatusKb("VmRSS:");
    // Idle as after a first use: the media framework loaded by one failed Open.
    mainWindow->mediaDevice->SetFileName(busflood::MissingFile(gone, -1).toStdString());
    try {
        OpenNow(*mainWindow->mediaDevice);
    } catch (const std::exception&) {
    }
    QTest::qWait(200);
    const qint64 idleKb = StatusKb("VmRSS:");
    const qint64 stackBeforeKb = StatusKb("VmStk:");
    if (!busflood::ResetPeakMemory()) std::fprintf(stderr, "cannot reset the peak\n");
    BoxWatch watch;

    QProcess flood;
    flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    qint64 endMs = -1, boxesGoneMs = -1, clickMs = -1;
    int answered = 0;
    // The moment the flood is over, a user answers each box at once and then clicks the
    // main window's about picture.
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (endMs < 0) return;
        if (BoxWatch::AnswerOk()) {
            ++answered;
            return;
        }
        if (app::ErrorBoxOpen() || mpris->Gate().Pending() > 0 || boxesGoneMs >= 0) return;
        boxesGoneMs = clock.elapsed();
        QTest::mouseClick(mainWindow->aboutButton, Qt::LeftButton, {}, QPoint(3, 3));
        if (aboutWindow->isVisible()) clickMs = clock.elapsed();
    });
    QObject::connect(&flood, &QProcess::finished, [&] { endMs = clock.elapsed(); });
    user.start();
    clock.start();
    flood.start(QCoreApplication::applicationFilePath(), busflood::FloodArguments(QString::fromLatin1(desktop::kMprisService), count, gone));
    const bool finished = WaitFor([&] { return clickMs >= 0; }, 300000);
    const qint64 peakKb = StatusKb("VmHWM:");
    const qint64 stackAfterKb = StatusKb("VmStk:");
    const busflood::FloodResult r = busflood::FloodResult::Parse(flood.readAllStandardOutput());

    std::printf("bus flood: %d OpenUri of missing files + %d PlayPause from a second process\n", count, count);
    std::printf("  answers        %d of %d plain, %d errors %s, %d lost; sent in %lld ms, all in by %lld ms\n",
                r.replies, r.sent, r.errors, qPrintable(r.errorNames), r.lost, static_cast<long long>(r.sendMs),
                static_cast<long long>(r.allMs));
    std::printf("  property read  %lld ms there and back after the flood\n", static_cast<long long>(r.askMs));
    std::printf("  memory         started %lld kB, idle %lld kB, peak %lld kB: +%lld kB (goal <= 20480)\n",
                static_cast<long long>(startedKb), static_cast<long long>(idleKb), static_cast<long long>(peakKb),
                static_cast<long long>(peakKb - idleKb));
    std::printf("  stack          %lld kB before, %lld kB after; deepest event loop %d (base %d)\n",
                static_cast<long long>(stackBeforeKb), static_cast<long long>(stackAfterKb), watch.deepestLevel,
                watch.baseLevel);
    std::printf("  boxes          %d shown, at most %d at once, %d answered\n", watch.shown, watch.mostAtOnce, answered);
    std::printf("  after the end  boxes answered by +%lld ms, main window's click answered +%lld ms (goal <= 1000)\n",
                static_cast<long long>(boxesGoneMs - endMs), static_cast<long long>(clickMs - endMs));
    const bool goals = finished && r.ok && r.lost == 0 && r.replies + r.errors == r.sent &&
                       peakKb - idleKb <= 20 * 1024 && watch.mostAtOnce <= 1 &&
                       watch.deepestLevel <= watch.baseLevel + 1 && clickMs - endMs <= 1000;
    std::printf("  goals          %s\n", goals ? "met" : "MISSED");
    mpris.reset();
    return goals ? 0 : 1;
}
