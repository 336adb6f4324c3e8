/*
 * Starts a private PulseAudio or PipeWire server with a null sink, and records that sink's monitor
 * so that a test can measure what was played and when. SoundServer::Start() points this process's
 * PULSE_SERVER at the private socket, which is how pactl and parec find the server, so it has to
 * come before a recording. MonitorRecording gathers samples in Pump() and notes when they arrived;
 * the measuring functions turn clock times into sample indices from those notes. They see only
 * what Pump() has stored, so WaitUntilRecorded() should cover a span before it is measured.
 */
#include "SoundServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace sound {

namespace {
constexpr qint64 kWindow = MonitorRecording::kRate / 100;  // 10 ms
constexpr const char* kSink = "drovix_null";

// PipeWire's pulse server picks its own place, pulse/native in the runtime directory; PulseAudio
// is told this path on its command line.
QString Socket(ServerKind kind, const QString& dir) {
    return kind == ServerKind::PipeWire ? dir + "/pulse/native" : dir + "/native";
}
}  // namespace

// The environment variable decides, in upper or lower case. With another value or none, PulseAudio
// is taken when its daemon is on the path, else PipeWire.
ServerKind DefaultServerKind() {
    const QByteArray asked = qgetenv("DROVIX_SOUND_SERVER").toLower();
    if (asked == "pipewire") return ServerKind::PipeWire;
    if (asked == "pulseaudio") return ServerKind::PulseAudio;
    return QStandardPaths::findExecutable("pulseaudio").isEmpty() ? ServerKind::PipeWire : ServerKind::PulseAudio;
}

QString ServerName(ServerKind kind) { return kind == ServerKind::PipeWire ? "PipeWire" : "PulseAudio"; }

SoundServer::SoundServer(ServerKind kind) : kind_(kind) {}
SoundServer::~SoundServer() { Stop(); }

// With neither daemon installed the reason stays empty, so a missing sound server shows as a
// failed Start() and not as a skipped test.
QString SoundServer::SkipReason() const {
    if (kind_ == ServerKind::PulseAudio && QStandardPaths::findExecutable("pulseaudio").isEmpty() &&
        !QStandardPaths::findExecutable("pipewire-pulse").isEmpty())
        return "no PulseAudio daemon: on a machine with PipeWire's pulse server the scripts leave it out";
    return {};
}

// Gives back a running process, or null with the reason in error_. The caller adds it to
// processes_, whose order Stop() relies on.
std::unique_ptr<QProcess> SoundServer::Launch(const QString& program, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString dir = dir_.path();
    env.insert("XDG_RUNTIME_DIR", dir);
    env.insert("HOME", dir);  // cookie and state stay in the private directory
    env.insert("XDG_CONFIG_HOME", dir + "/config");
    env.insert("XDG_STATE_HOME", dir + "/state");
    // These name a server or a runtime directory directly and would win over the private
    // XDG_RUNTIME_DIR set above.
    env.remove("PULSE_SERVER");
    env.remove("PIPEWIRE_REMOTE");
    env.remove("PIPEWIRE_RUNTIME_DIR");
    // The server's own bus, never the session's of the test or the desktop.
    if (kind_ == ServerKind::PipeWire)
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/bus");
    else
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(program, args);
    if (!p->waitForStarted(5000)) {
        error_ = program + " did not start: " + p->errorString();
        return nullptr;
    }
    return p;
}

bool SoundServer::Start() {
    if (!dir_.isValid()) {
        error_ = "no temporary directory";
        return false;
    }
    const QString dir = dir_.path();
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // What a server before this one left behind.
    for (const char* stale : {"native", "pulse/native", "pulse/pid", "pipewire-0", "pipewire-0.lock", "bus"})
        QFile::remove(dir + "/" + stale);
    // Clients here never start a server of their own behind the test's back.
    QFile conf(dir + "/client.conf");
    if (conf.open(QIODevice::WriteOnly)) conf.write("autospawn = no\n");
    conf.close();
    // Set before the server is launched, because WaitUntilUp() runs pactl, which inherits this
    // environment. The values stay set after Stop().
    qputenv("PULSE_SERVER", ("unix:" + Socket(kind_, dir)).toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", conf.fileName().toLocal8Bit());
    const bool up = kind_ == ServerKind::PipeWire ? StartPipeWire() : StartPulseAudio();
    // A start that failed halfway leaves earlier processes running; they are killed here, and
    // error_ keeps the reason.
    if (!up) Stop(true);
    return up;
}

bool SoundServer::StartPulseAudio() {
    const QString dir = dir_.path();
    // As root the server warns but runs; -n keeps every module of the system's own set out.
    auto server = Launch("pulseaudio",
                         {"-n", "--daemonize=no", "--exit-idle-time=-1", "--realtime=no", "--high-priority=no",
                          "--use-pid-file=no", "--log-target=stderr",
                          QString("--load=module-null-sink sink_name=%1").arg(kSink),
                          QString("--load=module-native-protocol-unix auth-anonymous=1 socket=%1").arg(Socket(kind_, dir))});
    if (!server) return false;
    processes_.push_back(std::move(server));
    return WaitUntilUp(10000);
}

// Each program needs the one before it: the bus, the graph, the session manager, then the pulse
// server. On failure the processes already launched stay in processes_ for Start() to end.
bool SoundServer::StartPipeWire() {
    const QString dir = dir_.path();
    auto bus = Launch("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + dir + "/bus"});
    if (!bus) return false;
    processes_.push_back(std::move(bus));
    QDeadlineTimer busUp(5000);
    while (!QFileInfo::exists(dir + "/bus") && !busUp.hasExpired()) QThread::msleep(10);
    for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
        auto p = Launch(program, {});
        if (!p) return false;
        // The bus is the first entry, so a size of 2 means that pipewire itself has just been
        // launched and its socket is the one to wait for.
        processes_.push_back(std::move(p));
        // The session manager gives up at once when the graph's socket is not there yet.
        if (processes_.size() == 2) {
            QDeadlineTimer graphUp(5000);
            while (!QFileInfo::exists(dir + "/pipewire-0") && !graphUp.hasExpired()) QThread::msleep(10);
        }
    }
    if (!WaitUntilUp(10000)) return false;
    // The null sink, made the default so that every new stream goes to it; the session
    // manager may take a moment before it takes either.
    QDeadlineTimer deadline(10000);
    // Each pass loads the sink only when it is not listed, asks for it as the default, and reads
    // the default back, since a command that was accepted does not prove that the choice has taken
    // effect.
    while (!deadline.hasExpired()) {
        if (!Pactl({"list", "short", "sinks"}).contains(kSink))
            Pactl({"load-module", "module-null-sink", QString("sink_name=%1").arg(kSink)});
        Pactl({"set-default-sink", kSink});
        if (Pactl({"info"}).contains(QByteArray("Default Sink: ") + kSink)) return true;
        QThread::msleep(50);
    }
    error_ = "PipeWire's null sink did not become the default:\n" + QString::fromLocal8Bit(Pactl({"info"}));
    return false;
}

bool SoundServer::WaitUntilUp(int timeoutMs) {
    const QString socket = Socket(kind_, dir_.path());
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const auto& p : processes_)
            if (p->state() != QProcess::Running) {
                error_ = p->program() + " ended: " + QString::fromLocal8Bit(p->readAll());
                return false;
            }
        // The socket can exist before the server answers, so pactl has to succeed too. PulseAudio
        // loads its null sink at launch and must already name it; PipeWire gets the sink only
        // after this wait.
        if (QFileInfo::exists(socket) && !Pactl({"info"}).isEmpty() &&
            (kind_ == ServerKind::PipeWire || Pactl({"info"}).contains(kSink)))
            return true;
        QThread::msleep(20);
    }
    error_ = ServerName(kind_) + " did not come up";
    for (const auto& p : processes_) error_ += "\n" + p->program() + ": " + QString::fromLocal8Bit(p->readAll());
    return false;
}

// With `kill` the processes are killed outright; otherwise each gets five seconds to end by itself
// first. The emptied list makes a second call do nothing.
void SoundServer::Stop(bool kill) {
    // The last started goes first: the pulse server before the graph, the bus last.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        QProcess& p = **it;
        if (p.state() == QProcess::NotRunning) continue;
        if (kill)
            p.kill();
        else
            p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(2000);
        }
    }
    processes_.clear();
}

// The check for an empty list is needed because all_of is true for an empty range, which would
// report a stopped server as running.
bool SoundServer::Running() const {
    return !processes_.empty() && std::all_of(processes_.begin(), processes_.end(), [](const auto& p) {
        return p->state() == QProcess::Running;
    });
}

// An empty result means a timeout, a failed command or one that prints nothing, so it tells
// success only for commands that print, such as "info".
QByteArray SoundServer::Pactl(const QStringList& args) const {
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

MonitorRecording::~MonitorRecording() { Stop(); }

bool MonitorRecording::Start() {
    parec_ = std::make_unique<QProcess>();
    // Small fragments keep the samples' arrival close to their playing, which is what places
    // them in time. A plain recording leaves a new null sink rendering up to 2 s ahead in
    // blocks, and the monitor's samples then arrive in bursts that cannot be placed.
    parec_->start("parec", {"-d", QString(kSink) + ".monitor", "--raw", "--format=s16le",
                            QString("--rate=%1").arg(kRate), "--channels=1", "--latency-msec=20"});
    if (!parec_->waitForStarted(5000)) {
        error_ = "parec did not start: " + parec_->errorString();
        return false;
    }
    // Up once the first samples are in.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && samples_.empty() && parec_->state() == QProcess::Running) {
        parec_->waitForReadyRead(50);
        Pump();
    }
    if (samples_.empty()) error_ = ParecReason();
    return !samples_.empty();
}

// Reads from parec_, so it has to be called before Stop() lets the process go.
QString MonitorRecording::ParecReason() const {
    QString reason = QString::fromLocal8Bit(parec_->readAllStandardError()).trimmed();
    if (parec_->state() == QProcess::Running)
        reason += (reason.isEmpty() ? "" : "\n") + QStringLiteral("parec gave no samples in 5 s");
    else if (parec_->exitStatus() == QProcess::CrashExit)
        reason += (reason.isEmpty() ? "" : "\n") + QStringLiteral("parec crashed");
    else
        reason += (reason.isEmpty() ? "" : "\n") + QString("parec ended with status %1").arg(parec_->exitCode());
    return reason;
}

void MonitorRecording::Pump() {
    if (!parec_) return;
    const QByteArray chunk = parec_->readAllStandardOutput();
    if (chunk.isEmpty()) return;
    const auto now = Clock::now();
    // A chunk may end in the middle of a sample. The odd byte stays in pending_ for the next call:
    // five bytes give two samples and leave one byte.
    pending_ += chunk;
    const qsizetype n = pending_.size() / 2;
    const auto* p = reinterpret_cast<const qint16*>(pending_.constData());
    samples_.insert(samples_.end(), p, p + n);
    pending_.remove(0, n * 2);
    const qint64 end = qint64(samples_.size());
    // The origin is the moment sample 0 would have played if this chunk had arrived without delay.
    // Delay only makes it later, so the lowest value from a chunk onwards is the best estimate. A
    // chunk ending at 1 s of sound that arrives at 5.03 s gives 4.03 s; the next, ending at 2 s
    // and arriving at 6.01 s, gives 4.01 s and lowers the first to that as well.
    const auto origin = now.time_since_epoch() - std::chrono::nanoseconds(end * 1000000000LL / kRate);
    // Kept as least-from-here-on, the bounds grow along the list: stop where one is lower.
    for (auto c = chunks_.rbegin(); c != chunks_.rend() && c->origin > origin; ++c) c->origin = origin;
    chunks_.push_back({end, origin});
}

// Finds the first chunk that ends at or after the index; ends only grow, so the list is sorted for
// the search. An index past the last chunk takes the last origin, and an empty recording gives
// zero.
Clock::duration MonitorRecording::OriginFor(qint64 index) const {
    const auto it = std::lower_bound(chunks_.begin(), chunks_.end(), index,
                                     [](const Chunk& c, qint64 i) { return c.end < i; });
    if (it != chunks_.end()) return it->origin;
    return chunks_.empty() ? Clock::duration::zero() : chunks_.back().origin;
}

// Output already waiting is taken in before parec is killed. The samples and their times stay, so
// a stopped recording can still be measured.
void MonitorRecording::Stop() {
    if (!parec_) return;
    Pump();
    parec_->kill();
    parec_->waitForFinished(2000);
    parec_.reset();
}

// A time before the recording gives 0 and one after it gives the sample count, so two results can
// serve as the bounds of a half-open range.
qint64 MonitorRecording::IndexAt(Clock::time_point t) const {
    // The first sample placed at or after t; times grow with the index.
    qint64 lo = 0, hi = qint64(samples_.size());
    while (lo < hi) {
        const qint64 mid = (lo + hi) / 2;
        if (TimeAt(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// While recording goes on, a later Pump() can lower the origin, so the same index may be given a
// slightly earlier time when asked again.
Clock::time_point MonitorRecording::TimeAt(qint64 index) const {
    return Clock::time_point(OriginFor(index)) + std::chrono::nanoseconds(index * 1000000000LL / kRate);
}

// With nothing recorded this is the clock's epoch, which WaitUntilRecorded() sees as earlier than
// a real moment.
Clock::time_point MonitorRecording::RecordedUntil() const {
    return chunks_.empty() ? Clock::time_point() : TimeAt(qint64(samples_.size()));
}

// The recorded time is checked before the deadline, so a span already covered succeeds even after
// Stop(). Running the event loop here lets the test's own playback go on during the wait.
bool MonitorRecording::WaitUntilRecorded(Clock::time_point t, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (RecordedUntil() < t) {
        if (deadline.hasExpired() || !parec_) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        parec_->waitForReadyRead(10);
        Pump();
    }
    return true;
}

// One character stands for 50 ms: 100 ms of silence and then 150 ms of tone give "..###". A span
// that is no multiple of 50 ms has its last step reach past `to`.
QString MonitorRecording::Timeline(Clock::time_point from, Clock::time_point to) const {
    QString line;
    for (auto t = from; t < to; t += std::chrono::milliseconds(50))
        line += LevelDb(t, t + std::chrono::milliseconds(50)) > -40 ? '#' : '.';
    return line;
}

// The root mean square level against full scale: samples of constant size 16384 give 0.5, about -6
// dB. Pure silence and an empty range both give -200, since the logarithm of zero is not finite.
double MonitorRecording::WindowDb(qint64 start, qint64 count) const {
    const qint64 end = std::min<qint64>(start + count, qint64(samples_.size()));
    if (start >= end) return -200;
    double sum = 0;
    for (qint64 i = start; i < end; ++i) sum += double(samples_[i]) * samples_[i];
    const double rms = std::sqrt(sum / double(end - start)) / 32768.0;
    return rms > 0 ? 20 * std::log10(rms) : -200;
}

double MonitorRecording::LevelDb(Clock::time_point from, Clock::time_point to) const {
    return WindowDb(IndexAt(from), IndexAt(to) - IndexAt(from));
}

// Counts consecutive samples below the limit, and one louder sample starts the count again. At -40
// dB the limit is 327.68, so 327 is quiet and 328 is not. A steady tone still gives short runs
// around its zero crossings.
double MonitorRecording::LongestQuietMs(Clock::time_point from, Clock::time_point to, double thresholdDb) const {
    const qint64 end = std::min<qint64>(IndexAt(to), qint64(samples_.size()));
    const double limit = 32768.0 * std::pow(10.0, thresholdDb / 20);
    qint64 run = 0, longest = 0;
    for (qint64 i = IndexAt(from); i < end; ++i) {
        run = std::abs(int(samples_[i])) < limit ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest) * 1000.0 / kRate;
}

// Judges by the single loudest sample, so it shows a short click that LevelDb() would average
// away. Widened to int, -32768 has the size 32768 and gives exactly 0 dB.
double MonitorRecording::PeakDb(Clock::time_point from, Clock::time_point to) const {
    const qint64 end = std::min<qint64>(IndexAt(to), qint64(samples_.size()));
    int peak = 0;
    for (qint64 i = IndexAt(from); i < end; ++i) peak = std::max(peak, std::abs(int(samples_[i])));
    return peak > 0 ? 20 * std::log10(peak / 32768.0) : -200;
}

// Looks at whole 10 ms windows counted from `from` and returns the start of the first loud one, so
// the sound itself may begin up to a window later. A shorter rest at the end is not looked at.
std::optional<Clock::time_point> MonitorRecording::FirstSound(Clock::time_point from, Clock::time_point to,
                                                              double thresholdDb) const {
    const qint64 end = std::min<qint64>(IndexAt(to), qint64(samples_.size()));
    for (qint64 i = IndexAt(from); i + kWindow <= end; i += kWindow)
        if (WindowDb(i, kWindow) > thresholdDb) return TimeAt(i);
    return std::nullopt;
}

// Exact to one sample where FirstSound() is exact to a window, but a single stray sample above the
// limit is enough to end the search.
std::optional<Clock::time_point> MonitorRecording::FirstSample(Clock::time_point from, Clock::time_point to,
                                                               double thresholdDb) const {
    const double limit = 32768.0 * std::pow(10.0, thresholdDb / 20);
    const qint64 end = std::min<qint64>(IndexAt(to), qint64(samples_.size()));
    for (qint64 i = IndexAt(from); i < end; ++i)
        if (std::abs(int(samples_[i])) > limit) return TimeAt(i);
    return std::nullopt;
}

// Windows are counted back from the end of the range, and the end of the last loud one is
// returned. A rest shorter than a window at the beginning is not looked at.
std::optional<Clock::time_point> MonitorRecording::LastSound(Clock::time_point from, Clock::time_point to,
                                                             double thresholdDb) const {
    const qint64 begin = IndexAt(from);
    const qint64 end = std::min<qint64>(IndexAt(to), qint64(samples_.size()));
    for (qint64 i = end - kWindow; i >= begin; i -= kWindow)
        if (WindowDb(i, kWindow) > thresholdDb) return TimeAt(i + kWindow);
    return std::nullopt;
}

}  // namespace sound
