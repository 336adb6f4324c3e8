#pragma once
// A second program on the session bus that floods the player with calls, as a misbehaving
// media-key daemon would: every call sent at once without waiting, then every answer
// collected. A test or benchmark runs its own program file again with FloodArgument
// first; that process prints one line of figures (see FloodResult).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <cstdio>

namespace busflood {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:", "VmStk:"), or -1.
inline qint64 StatusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').front().toLongLong();
    return -1;
}
// Starts VmHWM anew from the current resident size (Linux).
inline bool ResetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

inline constexpr const char* kFloodArgument = "--bus-flood";

// The sender's figures, read back from its line.
struct FloodResult {
    int sent = 0;
    int replies = 0;      // plain answers
    int errors = 0;       // error answers (named in errorNames), the clean way to refuse
    int lost = 0;         // no answer before the sender's deadline
    qint64 sendMs = -1;   // all calls handed to the bus
    qint64 allMs = -1;    // every answer in
    qint64 askMs = -1;    // one property read after the flood, there and back
    QString errorNames;
    bool ok = false;      // the line was there and complete

    static FloodResult Parse(const QByteArray& out) {
        FloodResult r;
        for (const QByteArray& line : out.split('\n')) {
            if (!line.startsWith("flood ")) continue;
            QMap<QByteArray, QByteArray> v;
            for (const QByteArray& field : line.mid(6).split(' ')) {
                const int eq = field.indexOf('=');
                if (eq > 0) v.insert(field.left(eq), field.mid(eq + 1));
            }
            r.sent = v.value("sent", "-1").toInt();
            r.replies = v.value("replies", "-1").toInt();
            r.errors = v.value("errors", "-1").toInt();
            r.lost = v.value("lost", "-1").toInt();
            r.sendMs = v.value("send_ms", "-1").toLongLong();
            r.allMs = v.value("all_ms", "-1").toLongLong();
            r.askMs = v.value("ask_ms", "-1").toLongLong();
            r.errorNames = QString::fromUtf8(v.value("error_names"));
            r.ok = r.sent >= 0 && r.replies >= 0;
        }
        return r;
    }
};

// The sender's arguments after FloodArgument: the bus name, the count of each method,
// and the folder the missing files would lie in.
inline QStringList FloodArguments(const QString& service, int count, const QString& missingDir) {
    return {QString::fromLatin1(kFloodArgument), service, QString::number(count), missingDir};
}

// The file the sender's i-th OpenUri names (it never exists).
inline QString MissingFile(const QString& missingDir, int i) {
    return missingDir + QStringLiteral("/missing-%1.mp3").arg(i);
}

inline bool IsFloodProcess(int argc, char** argv) { return argc > 1 && qstrcmp(argv[1], kFloodArgument) == 0; }

// main() of the sending process: `count` OpenUri calls of missing files and `count`
// PlayPause calls, interleaved, none waiting for its answer.
inline int RunFlood(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5) return 2;
    const QString service = a[2];
    const int count = a[3].toInt();
    const QString dir = a[4];
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 3;
    const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    const QString iface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    constexpr int kAnswerDeadlineMs = 120000;

    int replies = 0, errors = 0, lost = 0, pending = 0;
    QMap<QString, int> errorNames;
    auto watch = [&](QDBusPendingCall call) {
        ++pending;
        auto* w = new QDBusPendingCallWatcher(call, &app);
        QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* done) {
            --pending;
            const QDBusMessage reply = done->reply();
            if (reply.type() == QDBusMessage::ReplyMessage) {
                ++replies;
            } else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
                ++lost;
            } else {
                ++errors;
                ++errorNames[reply.errorName()];
            }
            done->deleteLater();
        });
    };
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        QDBusMessage open = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("OpenUri"));
        open << QString::fromUtf8(QUrl::fromLocalFile(MissingFile(dir, i)).toEncoded());
        watch(bus.asyncCall(open, kAnswerDeadlineMs));
        watch(bus.asyncCall(QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("PlayPause")),
                            kAnswerDeadlineMs));
    }
    const qint64 sendMs = clock.elapsed();
    while (pending > 0 && clock.elapsed() < kAnswerDeadlineMs + 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 allMs = clock.elapsed();
    lost += pending;

    // One property read, answered by the player's own event loop.
    QElapsedTimer ask;
    ask.start();
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << iface << QStringLiteral("PlaybackStatus");
    const QDBusMessage status = bus.call(get, QDBus::Block, 10000);
    const qint64 askMs = status.type() == QDBusMessage::ReplyMessage ? ask.elapsed() : -1;

    QStringList names;
    for (auto it = errorNames.begin(); it != errorNames.end(); ++it) names << it.key() + ':' + QString::number(*it);
    std::printf("flood sent=%d replies=%d errors=%d lost=%d send_ms=%lld all_ms=%lld ask_ms=%lld error_names=%s\n",
                2 * count, replies, errors, lost, static_cast<long long>(sendMs), static_cast<long long>(allMs),
                static_cast<long long>(askMs), qPrintable(names.join(',')));
    std::fflush(stdout);
    return 0;
}

}  // namespace busflood
