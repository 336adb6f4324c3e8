// One player per session, with real starts of the program on a private session bus (the
// test runs under dbus-run-session): the test's own window set is the running player, or
// two starts race each other. Started programs play into a fresh sound server's null sink.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <unistd.h>
#include <QDBusArgument>

#include "about/Product.h"
#include "desktop/Mpris.h"
#include "desktop/SingleInstance.h"
#include "player/LocalName.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "support/Helpers.h"
#include "support/MediaFiles.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"

namespace {

const QString kService = QString::fromLatin1(desktop::kMprisService);

QString Slot(int n) { return playlistWindow->PlaylistSlot(n)->text(); }
QString Uri(const QString& file) { return QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()); }

QDBusConnection Client() {
    static QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    return c;
}

// The names of players on the bus.
QStringList Players() {
    QStringList out;
    for (const QString& name : Client().interface()->registeredServiceNames().value())
        if (name == kService || name.startsWith(kService + '.')) out << name;
    return out;
}

// A property of a player, asked while this thread's event loop runs.
QVariant Get(const QString& service, const QString& property) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, QString::fromLatin1(desktop::kMprisPath),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << QStringLiteral("org.mpris.MediaPlayer2.Player") << property;
    QDBusPendingCall pending = Client().asyncCall(m, 5000);
    QElapsedTimer t;
    t.start();
    while (!pending.isFinished() && t.elapsed() < 6000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QDBusMessage reply = pending.reply();
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().front().value<QDBusVariant>().variant();
}

void Quit(const QString& service) {
    Client().call(QDBusMessage::createMethodCall(service, QString::fromLatin1(desktop::kMprisPath),
                                                 QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
}

// A start of the program, on the offscreen platform unless the test takes the display away.
struct Start {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    explicit Start(const QStringList& args, const QString& workingDir = {}, bool display = true, bool bus = true) {
        prepare(workingDir, display, bus);
        process->start(QStringLiteral(DROVIX_PROGRAM), args);
    }
    // One argument of bytes as the shell passes them (printf escapes), which a QStringList
    // cannot carry.
    struct Raw {
        QByteArray escaped;
    };
    explicit Start(Raw raw) {
        prepare({}, true, true);
        process->start(QStringLiteral("bash"), {"-c", "exec \"$0\" \"$(printf '%b' \"$1\")\"",
                                                QStringLiteral(DROVIX_PROGRAM), QString::fromLatin1(raw.escaped)});
    }
    void prepare(const QString& workingDir, bool display, bool bus) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
        if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!bus) env.remove("DBUS_SESSION_BUS_ADDRESS");
        static const QTemporaryDir runtime;  // no bus behind it
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        process->setProcessEnvironment(env);
        if (!workingDir.isEmpty()) process->setWorkingDirectory(workingDir);
    }
    // Waits in the event loop (the test's player answers meanwhile) until the start has
    // ended; false when it still runs at the deadline.
    bool ended(int deadlineMs = 20000) {
        QElapsedTimer t;
        t.start();
        while (process->state() != QProcess::NotRunning && t.elapsed() < deadlineMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return process->state() == QProcess::NotRunning;
    }
    int code() const { return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1; }
    QString out() { return QString::fromUtf8(process->readAllStandardOutput()); }
    QString err() { return QString::fromUtf8(process->readAllStandardError()); }
};

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
    sound::SoundServer sound_;
    std::unique_ptr<WindowSetFixture> p_;
    std::unique_ptr<desktop::Mpris> mpris_;

    // The test's window set on the scripted device is the session's player.
    void startPlayer() {
        p_ = std::make_unique<WindowSetFixture>();
        QVERIFY(p_->showMain());
        mpris_ = desktop::StartMpris(*mainWindow);
        QVERIFY(mpris_ && mpris_->HoldsPlayerName());
    }

private slots:
    void initTestCase() {
        QVERIFY2(sound_.Start(), qPrintable("cannot start a PulseAudio server: " + sound_.Error()));
        QVERIFY(Client().isConnected());
    }
    void cleanup() {
        mpris_.reset();
        p_.reset();
        QTRY_VERIFY_WITH_TIMEOUT(Players().isEmpty(), 10000);
    }

    // A second start with three files, one given relative to its working folder and one
    // that is missing: it ends at once; the running player has the rest in its playlist in
    // order and plays the first; the missing one is named in one box.
    void secondStartHandsItsFilesOver() {
        startPlayer();
        const QString a = p_->media("a.mp3"), b = p_->media("b.mp3"), c = p_->media("c d.mp3");
        const QString missing = p_->dir.file("missing.mp3");
        Start s({a, "b.mp3", missing, Uri(c)}, p_->dir.path());
        QVERIFY(s.ended());
        QCOMPARE(s.code(), 0);
        QCOMPARE(s.err(), QString());
        QTRY_COMPARE(p_->dev->calls, (QStringList{"Open:" + a, "Play"}));
        QCOMPARE((QStringList{Slot(1), Slot(2), Slot(3), Slot(4)}), (QStringList{c, b, a, "----"}));
        QTRY_COMPARE(p_->errors.texts, QStringList{"Nelze přečíst:\n" + missing + ": No such file or directory."});
        QCOMPARE(Players(), QStringList{kService});
    }

    void secondStartWithoutFilesBringsThePlayerForward() {
        startPlayer();
        mainWindow->MinimiseClick();
        QVERIFY(mainWindow->isMinimized());
        Start s(QStringList{});
        QVERIFY(s.ended());
        QCOMPARE(s.code(), 0);
        QTRY_VERIFY(!mainWindow->isMinimized() && mainWindow->isVisible());
        QVERIFY(p_->dev->calls.isEmpty());
    }

    // "--" ends the options; a name that is not UTF-8 arrives as its bytes; a name over
    // the cap is left out with one line on stderr, and the others still arrive.
    void namesOnTheCommandLine() {
        startPlayer();
        const QString dash = p_->media("-x.mp3");
        Start s({"--", "-x.mp3", "/" + QString(5000, 'n')}, p_->dir.path());
        QVERIFY(s.ended());
        QCOMPARE(s.code(), 0);
        const QString err = s.err();
        QCOMPARE(err.count('\n'), qsizetype(1));
        QVERIFY2(err.startsWith("drovix: left out a name longer than 4096 bytes: /nnn"), qPrintable(err));
        QTRY_COMPARE(Slot(1), dash);

        const QByteArray bytes = QFile::encodeName(p_->dir.path()) + "caf\xE9.mp3";
        // Qt cannot name it to remove it with its folder.
        const std::unique_ptr<const char, int (*)(const char*)> removed(bytes.constData(), ::unlink);
        FILE* f = std::fopen(bytes.constData(), "w");
        QVERIFY(f && std::fclose(f) == 0);
        QByteArray escaped;
        for (char ch : bytes) escaped += QByteArray("\\x") + QByteArray::number(uchar(ch), 16).rightJustified(2, '0');
        Start raw(Start::Raw{escaped});
        QVERIFY(raw.ended());
        QCOMPARE(raw.code(), 0);
        QTRY_COMPARE(p_->dev->name, bytes.toStdString());
        QCOMPARE(player::BytesFromName(Slot(1)), bytes);
        QVERIFY(p_->errors.texts.isEmpty());
    }

    // A player that does not answer: after the deadline the start goes on as a player of
    // its own, under a name of its own; it takes the session's name when that player goes.
    void unansweringPlayerLetsTheStartGoOn() {
        startPlayer();
        // A file it can open: a failure's box would hold the Quit below until answered.
        const QString a = p_->dir.file(QStringLiteral("a.wav"));
        QVERIFY(mediafiles::MakeWav(a, 300));
        Start s({a});
        QVERIFY(s.process->waitForStarted());
        // This thread, and with it the test's player, is deaf for longer than the deadline.
        QVERIFY2(!s.process->waitForFinished(desktop::kHandOverDeadlineMs + 1500),
                 qPrintable(QStringLiteral("it ended (%1, status %2): %3")
                                .arg(s.process->exitCode())
                                .arg(int(s.process->exitStatus()))
                                .arg(QString::fromLocal8Bit(s.process->readAllStandardError()))));
        QTRY_VERIFY_WITH_TIMEOUT(Players().size() == 2, 10000);
        const QString own = kService + ".instance" + QString::number(s.process->processId());
        QVERIFY2(Players().contains(own), qPrintable(Players().join(' ')));
        mpris_.reset();
        QTRY_COMPARE_WITH_TIMEOUT(Players(), QStringList{kService}, 10000);
        QCOMPARE(Client().interface()->servicePid(kService).value(), uint(s.process->processId()));
        // The next start finds it.
        Start next(QStringList{});
        QVERIFY(next.ended());
        QCOMPARE(next.code(), 0);
        QCOMPARE(s.process->state(), QProcess::Running);
        Quit(kService);
        QVERIFY(s.ended());
        QCOMPARE(s.code(), 0);
    }

    // Two starts at the same moment, no player before: exactly one player is left, under
    // the session's name; the other start ended well.
    void twoStartsAtOnceLeaveOnePlayer() {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.wav"), b = dir.filePath("b.wav");
        // Long enough to be playing still when asked on a slow machine.
        QVERIFY(mediafiles::MakeWav(a, 20000) && mediafiles::MakeWav(b, 20000));
        for (int round = 0; round < 3; ++round) {
            Start first({a}), second({b});
            QElapsedTimer t;
            t.start();
            while (first.process->state() != QProcess::NotRunning && second.process->state() != QProcess::NotRunning &&
                   t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            Start& gone = first.process->state() == QProcess::NotRunning ? first : second;
            Start& left = &gone == &first ? second : first;
            QCOMPARE(gone.code(), 0);
            QCOMPARE(left.process->state(), QProcess::Running);
            QTRY_COMPARE_WITH_TIMEOUT(Players(), QStringList{kService}, 10000);
            // It plays one of the two files.
            QTRY_COMPARE_WITH_TIMEOUT(Get(kService, "PlaybackStatus").toString(), QStringLiteral("Playing"), 10000);
            const QVariantMap meta = qdbus_cast<QVariantMap>(Get(kService, "Metadata").value<QDBusArgument>());
            QVERIFY2(QStringList({Uri(a), Uri(b)}).contains(meta.value("xesam:url").toString()),
                     qPrintable(meta.value("xesam:url").toString()));
            QCOMPARE(left.process->state(), QProcess::Running);
            Quit(kService);
            QVERIFY(left.ended());
            QCOMPARE(left.code(), 0);
        }
    }

    // --help and --version need no display and start nothing; an unknown option is one
    // line naming it.
    void commandLineManners_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");  // the start of stdout
        QTest::addColumn<QString>("err");  // all of stderr
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: drovix [OPTION]... [--] [FILE|URI]...\n" << "";
        QTest::newRow("-h, with a file after") << QStringList{"-h", "a.mp3"} << 0 << "Usage: drovix" << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QString("drovix ") + about::kRunningVersion + "\n"
                                   << "";
        QTest::newRow("unknown") << QStringList{"--shuffle", "a.mp3"} << 2 << ""
                                 << "drovix: unknown option --shuffle (see drovix --help)\n";
        QTest::newRow("unknown short") << QStringList{"-x"} << 2 << "" << "drovix: unknown option -x (see drovix --help)\n";
        QTest::newRow("Qt's option without its value") << QStringList{"-platform"} << 2 << ""
                                                       << "drovix: option -platform needs a value\n";
        QTest::newRow("no display") << QStringList{"a.mp3"} << 2 << ""
                                    << "drovix: no display found: set DISPLAY (for example run it under xvfb-run)\n";
    }
    void commandLineManners() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Start s(args, QDir::tempPath(), false, false);
        QVERIFY(s.ended());
        QCOMPARE(s.code(), code);
        const QString stdoutText = s.out();
        QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
        QCOMPARE(s.err(), err);
    }

    // Qt's own options still reach Qt, and do not count as files.
    void qtOptionsPassThrough() {
        startPlayer();
        Start s({"-platform", "offscreen", "-reverse", p_->media("a.mp3")});
        QVERIFY(s.ended());
        QCOMPARE(s.code(), 0);
        QTRY_COMPARE(p_->dev->calls, (QStringList{"Open:" + p_->dir.file("a.mp3"), "Play"}));
        QCOMPARE(Slot(2), QStringLiteral("----"));
    }
};

DROVIX_TEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
