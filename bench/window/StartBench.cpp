// The player's start against an empty Qt 6 window (a QApplication with one plain QWidget
// of 275 x 165 shown), each exec'd from nothing to its first window exposed on a private
// Xvfb with openbox: instructions (callgrind, dynamic linker included) and wall time.
// The shown probe, preloaded into both, ends each process at that moment.
//
//   start_bench [--runs N] [--player PATH]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchTable.h"
#include "support/XDisplay.h"

namespace {

struct Start {
    double value = 0;  // ms of wall time, or instructions
    int objects = 0;   // shared objects loaded when the window showed
};

QProcessEnvironment StartEnvironment(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");
    env.insert("LD_PRELOAD", DROVIX_SHOWN_PROBE);
    return env;
}

// Runs `program` (under `wrapper` when given) until the probe reports the window shown.
Start RunToShown(const QProcessEnvironment& env, const QString& program, QStringList wrapper = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args = wrapper;
    args << program;
    const QString exe = args.takeFirst();
    QElapsedTimer t;
    t.start();
    p.start(exe, args);
    QByteArray out;
    Start s;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput();
        if (s.value == 0 && out.contains("shown")) s.value = t.nsecsElapsed() / 1e6;
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable()) break;
        if (t.elapsed() > 120000) {
            p.kill();
            break;
        }
    }
    p.waitForFinished(10000);
    const auto m = QRegularExpression("objects=(\\d+)").match(QString::fromLatin1(out));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "start_bench: %s never showed a window: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
        return {};
    }
    s.objects = m.captured(1).toInt();
    return s;
}

double CallgrindInstructions(const QProcessEnvironment& env, const QString& program, const QString& outFile) {
    QFile::remove(outFile);
    RunToShown(env, program, {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + outFile});
    QFile f(outFile);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const auto m = QRegularExpression("^(?:summary|totals): (\\d+)", QRegularExpression::MultilineOption)
                       .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1e6 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString player = DROVIX_PLAYER;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--player") player = argv[i + 1];
    }
    XDisplay x;
    if (const QString why = x.Start(); !why.isEmpty()) {
        std::fprintf(stderr, "start_bench: %s\n", qPrintable(why));
        return 1;
    }
    const QProcessEnvironment env = StartEnvironment(x.Name());
    QTemporaryDir dir;
    RatioRow instr{"start: instructions to window shown (callgrind)", "M", 1.2, {}, {}};
    RatioRow wall{"start: wall time to window shown", "ms", 1.2, {}, {}};
    RatioRow objects{"start: shared objects loaded when shown", "", 1.2, {}, {}};
    // One start of each before counting: the page cache holds both programs' files after it.
    RunToShown(env, player);
    RunToShown(env, DROVIX_EMPTY_WINDOW);
    for (int i = 0; i < runs; ++i) {
        std::fprintf(stderr, "round %d of %d\n", i + 1, runs);
        // Which goes first alternates, so a machine getting busier falls on both.
        for (int k = 0; k < 2; ++k) {
            const bool playerNow = (i + k) % 2 == 0;
            const Start s = RunToShown(env, playerNow ? player : QString(DROVIX_EMPTY_WINDOW));
            (playerNow ? wall.player : wall.reference).push_back(s.value);
            (playerNow ? objects.player : objects.reference).push_back(s.objects);
        }
        for (int k = 0; k < 2; ++k) {
            const bool playerNow = (i + k) % 2 == 0;
            const double ir = CallgrindInstructions(env, playerNow ? player : QString(DROVIX_EMPTY_WINDOW),
                                                    dir.filePath("callgrind.out"));
            (playerNow ? instr.player : instr.reference).push_back(ir);
        }
    }
    std::printf("%d rounds, the two starts alternating; medians; ratio = player / empty Qt window\n\n", runs);
    PrintHeader();
    PrintRow(instr);
    PrintRow(wall);
    PrintRow(objects);
    return 0;
}
