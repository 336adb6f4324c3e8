// First sound against a bare playbin, on a sound server of the bench's own (a null sink, its
// monitor recorded by parec: first sound = the first sample above -40 dBFS), and again as the
// moment the audio sink first runs with a buffer (a tracer loaded into both, FirstBufferTracer),
// as the monitor places samples only to some milliseconds; the player on a private Xvfb:
// - a new process: `drovix FILE` against `bare_play FILE`, from exec to first sound;
// - a running process: the player's MPRIS OpenUri against a resident `bare_play --resident`
//   told the same file on its standard input, from the call sent to first sound.
// Run it on a private session bus: dbus-run-session -- first_sound_bench [--runs N] [--player PATH]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <memory>

#include "../window/BenchTable.h"
#include "support/MediaFiles.h"
#include "support/SoundServer.h"
#include "support/XDisplay.h"

using namespace std::chrono_literals;
using sound::Clock;

namespace {

QProcessEnvironment env;
QString playerProgram = DROVIX_PLAYER;
sound::MonitorRecording* recording = nullptr;
QString bufferLog;  // the tracer's

// The two measures of one start.
struct Onsets {
    double monitor = -1, buffer = -1;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Milliseconds from `t` to the first sample of sound after it; -1 when none came within 5 s.
double Onset(Clock::time_point t) {
    while (recording->RecordedUntil() < t + 5000ms) {
        recording->WaitUntilRecorded(std::max(recording->RecordedUntil(), Clock::now()) + 10ms, 1000);
        if (const auto at = recording->FirstSample(t, t + 5000ms)) return Ms(*at - t);
    }
    return -1;
}

// Milliseconds from `t` to the sink's first running buffer after it, as the tracer noted.
double BufferOnset(Clock::time_point t) {
    QFile f(bufferLog);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const double from = Ms(t.time_since_epoch());
    for (const QByteArray& line : f.readAll().split('\n'))
        if (bool ok = false; !line.isEmpty() && line.toDouble(&ok) >= from && ok) return line.toDouble() - from;
    return -1;
}

Onsets Measure(Clock::time_point t) {
    Onsets o;
    o.monitor = Onset(t);
    o.buffer = BufferOnset(t);
    QFile::remove(bufferLog);
    return o;
}

// Waits until the sink has been quiet for 300 ms (at most 5 s).
void Quiet() {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        const auto now = Clock::now();
        recording->WaitUntilRecorded(now + 300ms, 2000);
        if (!recording->LastSound(now, now + 300ms)) return;
    }
}

std::unique_ptr<QProcess> Launch(const QString& program, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    return p;
}

void End(std::unique_ptr<QProcess>& p) {
    p->kill();
    p->waitForFinished(5000);
    p.reset();
}

// From exec to first sound.
Onsets NewProcess(const QString& program, const QString& file) {
    const auto t = Clock::now();
    auto p = Launch(program, {file});
    const Onsets o = Measure(t);
    End(p);
    Quiet();
    return o;
}

// Runs `measure` for the player and the bare reference by turns, and prints both rows.
void Rows(const std::string& name, double goal, int runs, const std::function<Onsets(bool player)>& measure) {
    RatioRow monitor{name + " (monitor)", "ms", goal, {}, {}};
    RatioRow buffer{name + " (sink buffer)", "ms", goal, {}, {}};
    measure(true);
    measure(false);
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool playerNow = (r + k) % 2 == 0;
            const Onsets o = measure(playerNow);
            if (o.monitor < 0 || o.buffer < 0)
                std::fprintf(stderr, "round %d: no sound from %s\n", r + 1, playerNow ? "drovix" : "bare_play");
            (playerNow ? monitor.player : monitor.reference).push_back(o.monitor);
            (playerNow ? buffer.player : buffer.reference).push_back(o.buffer);
        }
    }
    PrintRow(monitor);
    PrintRow(buffer);
}

void NewProcessRow(const QString& file, const char* what, int runs) {
    Rows(std::string("new process to first sound, ") + what, 1.15, runs,
         [&](bool player) { return NewProcess(player ? playerProgram : QString(DROVIX_BARE_PLAY), file); });
}

class Resident {
public:
    virtual ~Resident() = default;
    virtual void Play(const QString& file) = 0;
    virtual void Stop() = 0;
};

class ResidentPlayer : public Resident {
public:
    bool Start() {
        p_ = Launch(playerProgram, {});
        auto* names = QDBusConnection::sessionBus().interface();
        QElapsedTimer t;
        t.start();
        while (!names->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.drovix")))
            if (t.elapsed() > 20000 || p_->state() == QProcess::NotRunning) return false;
            else QThread::msleep(5);
        return true;
    }
    ~ResidentPlayer() override { End(p_); }
    void Play(const QString& file) override { Call("OpenUri", {QUrl::fromLocalFile(file).toString()}); }
    void Stop() override {
        QDBusConnection::sessionBus().call(Message("Stop", {}), QDBus::Block, 5000);
    }

private:
    static QDBusMessage Message(const char* method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.drovix"),
                                                        QStringLiteral("/org/mpris/MediaPlayer2"),
                                                        QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                        QString::fromLatin1(method));
        m.setArguments(args);
        return m;
    }
    // Sent without waiting for the answer: the sound is what counts.
    void Call(const char* method, const QVariantList& args) {
        QDBusConnection::sessionBus().send(Message(method, args));
    }
    std::unique_ptr<QProcess> p_;
};

class ResidentBare : public Resident {
public:
    bool Start() {
        p_ = Launch(DROVIX_BARE_PLAY, {"--resident"});
        return p_->waitForReadyRead(10000) && p_->readLine().startsWith("ready");
    }
    ~ResidentBare() override { End(p_); }
    void Play(const QString& file) override { Tell(file.toLocal8Bit()); }
    void Stop() override { Tell("stop"); }

private:
    void Tell(const QByteArray& line) {
        p_->write(line + '\n');
        p_->waitForBytesWritten(1000);
    }
    std::unique_ptr<QProcess> p_;
};

Onsets Told(Resident& resident, const QString& file) {
    const auto t = Clock::now();
    resident.Play(file);
    const Onsets o = Measure(t);
    resident.Stop();
    Quiet();
    return o;
}

void RunningRow(Resident& player, Resident& bare, const QString& file, const char* what, int runs) {
    Rows(std::string("running process: open to first sound, ") + what, 1.2, runs,
         [&](bool playerNow) { return Told(playerNow ? player : bare, file); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (QByteArray(argv[i]) == "--player")
            playerProgram = argv[i + 1];
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "first_sound_bench: no session bus (run it under dbus-run-session)\n");
        return 1;
    }
    sound::SoundServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "first_sound_bench: %s\n", qPrintable(server.Error()));
        return 1;
    }
    sound::MonitorRecording rec;
    if (!rec.Start()) return 1;
    recording = &rec;
    XDisplay x;
    if (const QString why = x.Start(); !why.isEmpty()) {
        std::fprintf(stderr, "first_sound_bench: %s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    const QString plugins = env.value("GST_PLUGIN_PATH");
    env.insert("GST_PLUGIN_PATH", plugins.isEmpty() ? DROVIX_TRACER_DIR : DROVIX_TRACER_DIR ":" + plugins);
    env.insert("GST_TRACERS", "firstbuffer");
    bufferLog = dir.filePath("first-buffer.log");
    env.insert("FIRST_BUFFER_LOG", bufferLog);
    const QString mp3 = dir.filePath("tone.mp3"), wav = dir.filePath("tone.wav");
    if (!mediafiles::MakeMp3(mp3, 2000) || !mediafiles::MakeWav(wav, 2000)) {
        std::fprintf(stderr, "first_sound_bench: the test files could not be made\n");
        return 1;
    }
    std::printf("%d rounds, player and bare playbin alternating; medians; first sound on the null sink's "
                "monitor (%s), and the audio sink's first running buffer\n\n",
                runs, qPrintable(sound::ServerName(server.Kind())));
    PrintHeader();
    NewProcessRow(mp3, "2 s MP3", runs);
    NewProcessRow(wav, "2 s WAV", runs);
    ResidentPlayer player;
    ResidentBare bare;
    if (!player.Start() || !bare.Start()) {
        std::fprintf(stderr, "first_sound_bench: a resident player did not start\n");
        return 1;
    }
    RunningRow(player, bare, mp3, "2 s MP3", runs);
    RunningRow(player, bare, wav, "2 s WAV", runs);
    return 0;
}
