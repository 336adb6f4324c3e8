// The player's media controls on a private session bus (the test runs under
// dbus-run-session), asked as a desktop asks: over a connection of its own.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <fcntl.h>
#include <unistd.h>
#include <QTest>
#include <QUrl>

#include "app/WindowSet.h"
#include "desktop/FileArguments.h"
#include "desktop/Mpris.h"
#include "media/GstMediaDevice.h"
#include "player/LocalName.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsStore.h"
#include "platform/CleanText.h"
#include "support/Helpers.h"
#include "support/MediaFiles.h"
#include "support/SoundServer.h"
#include "support/Strip.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "video/VideoWindow.h"

namespace {

const QString kService = QString::fromLatin1(desktop::kMprisService);
const QString kPath = QString::fromLatin1(desktop::kMprisPath);
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kInstance = QString::fromLatin1(desktop::kInstanceInterface);

QDBusConnection Client() {
    static QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    return c;
}

// A call through the bus; the player answers from this thread's event loop, so wait in it.
QDBusMessage Call(const QString& iface, const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, iface, method);
    m.setArguments(args);
    QDBusPendingCall pending = Client().asyncCall(m, 5000);
    QElapsedTimer t;
    t.start();
    while (!pending.isFinished() && t.elapsed() < 6000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The command the call asked for runs as the next event.
    QCoreApplication::processEvents();
    return pending.reply();
}

QVariant Demarshal(const QVariant& v) {
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto arg = v.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("as")) return qdbus_cast<QStringList>(arg);
        if (arg.currentSignature() == QLatin1String("a{sv}")) {
            QVariantMap map = qdbus_cast<QVariantMap>(arg);
            for (auto it = map.begin(); it != map.end(); ++it) it.value() = Demarshal(it.value());
            return map;
        }
    }
    return v;
}

QVariant Get(const QString& property, const QString& iface = kPlayer) {
    const QDBusMessage reply = Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {iface, property});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return Demarshal(reply.arguments().front().value<QDBusVariant>().variant());
}

QString Status() { return Get(QStringLiteral("PlaybackStatus")).toString(); }
QVariantMap Metadata() { return Get(QStringLiteral("Metadata")).toMap(); }

QString Slot(int n) { return playlistWindow->PlaylistSlot(n)->text(); }
QList<bool> RedSlots() {
    QList<bool> r;
    for (int n = 1; n <= 8; ++n) r << (playlistWindow->PlaylistSlot(n)->FontColor() == QColor(Qt::red));
    return r;
}
// An ID3v2.4 size: seven bits a byte.
QByteArray SyncSafe(int n) {
    const char bytes[] = {char((n >> 21) & 0x7f), char((n >> 14) & 0x7f), char((n >> 7) & 0x7f), char(n & 0x7f)};
    return QByteArray(bytes, 4);
}

}  // namespace

// Records the PropertiesChanged signals of the player interface, as a client sees them.
class SignalLog : public QObject {
    Q_OBJECT
public:
    SignalLog() {
        Client().connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(changed(QString, QVariantMap, QStringList)));
        // Only what is announced from now on.
        settle();
        changes.clear();
    }
    ~SignalLog() override {
        Client().disconnect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(changed(QString, QVariantMap, QStringList)));
    }
    QList<QVariantMap> changes;
    // The values of one property in the order they were announced.
    QVariantList values(const QString& property) const {
        QVariantList out;
        for (const QVariantMap& c : changes)
            if (c.contains(property)) out << c.value(property);
        return out;
    }
    // Waits until the signals sent so far have arrived.
    void settle() {
        // The service answers the ping after every signal it sent before it.
        Call(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        RunPostedEvents();
    }

public slots:
    void changed(const QString& iface, const QVariantMap& props, const QStringList&) {
        if (iface != kPlayer) return;
        QVariantMap m;
        for (auto it = props.begin(); it != props.end(); ++it) m.insert(it.key(), Demarshal(it.value()));
        changes << m;
    }
};

// The Seeked signals a client receives.
class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(std::function<void(qlonglong)> got) : got_(std::move(got)) {
        Client().connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    }
    ~Receiver() override {
        Client().disconnect(kService, kPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    }
public slots:
    void seeked(qlonglong at) { got_(at); }

private:
    std::function<void(qlonglong)> got_;
};

class MprisTest : public QObject {
    Q_OBJECT
    // Played on a fresh sound server's null sink, as a user's desktop plays it; before the
    // window set, so it outlives every device.
    sound::SoundServer sound_;
    std::unique_ptr<WindowSetFixture> p_;
    std::unique_ptr<desktop::Mpris> mpris_;
    QTemporaryDir media_;
    QString wav_, shortWav_, damaged_;

    // The window set on the scripted device, which records what the commands asked of it.
    void startScripted() {
        p_ = std::make_unique<WindowSetFixture>();
        startBus();
    }
    // The window set on the real device.
    void startReal() {
        p_ = std::make_unique<WindowSetFixture>(media::CreateGstMediaDevice());
        mainWindow->show();
        startBus();
    }
    void startBus() {
        mpris_ = desktop::StartMpris(*mainWindow);
        QVERIFY(mpris_);
        QVERIFY(Client().interface()->isServiceRegistered(kService));
    }
    QStringList& boxes() { return p_->errors.texts; }
    void settings(const QByteArray& lines) { p_->settings(lines); }
    static QString Uri(const QString& file) { return QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()); }

private slots:
    void initTestCase() {
        QVERIFY2(sound_.Start(), qPrintable("cannot start a PulseAudio server: " + sound_.Error()));
        QVERIFY(Client().isConnected());
        // Blanks and a non-ASCII letter, so the URIs carry escapes.
        wav_ = media_.filePath(QStringLiteral("long tón.wav"));
        shortWav_ = media_.filePath(QStringLiteral("short.wav"));
        damaged_ = media_.filePath(QStringLiteral("damaged.mp3"));
        QVERIFY(mediafiles::MakeWav(wav_, 8000));
        QVERIFY(mediafiles::MakeWav(shortWav_, 500));
        QByteArray junk("ID3\x03\x00", 5);
        for (int i = 0; i < 4000; ++i) junk.append(char((i * 7919) % 251));
        QVERIFY(mediafiles::WriteFile(damaged_, junk));
    }
    void cleanup() {
        mpris_.reset();
        p_.reset();
    }

    void rootInterface() {
        startScripted();
        QCOMPARE(Get(QStringLiteral("Identity"), kRoot).toString(), QStringLiteral("Drovix Player"));
        QCOMPARE(Get(QStringLiteral("DesktopEntry"), kRoot).toString(), QStringLiteral("drovix"));
        QCOMPARE(Get(QStringLiteral("CanQuit"), kRoot).toBool(), true);
        QCOMPARE(Get(QStringLiteral("CanRaise"), kRoot).toBool(), true);
        QCOMPARE(Get(QStringLiteral("HasTrackList"), kRoot).toBool(), false);
        QCOMPARE(Get(QStringLiteral("SupportedUriSchemes"), kRoot).toStringList(), QStringList{"file"});
        QVERIFY(Get(QStringLiteral("SupportedMimeTypes"), kRoot).toStringList().contains("audio/mpeg"));
        const QDBusMessage xml = Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        QVERIFY(xml.arguments().value(0).toString().contains("OpenUri"));
        QVERIFY(!xml.arguments().value(0).toString().contains("Fullscreen"));

        mainWindow->MinimiseClick();  // minimise, as its picture does
        QVERIFY(mainWindow->isMinimized());
        Call(kRoot, QStringLiteral("Raise"));
        QTRY_VERIFY(!mainWindow->isMinimized() && mainWindow->isVisible());
    }

    void fixedPlayerProperties() {
        startScripted();
        for (const char* p : {"CanGoNext", "CanGoPrevious"}) QCOMPARE(Get(p).toBool(), false);
        QCOMPARE(Get(QStringLiteral("Rate")).toDouble(), 1.0);
        QCOMPARE(Get(QStringLiteral("Position")).toLongLong(), 0);
    }

    // Each method in each control state: it runs its picture's command only while that
    // picture is enabled, and otherwise does nothing and shows no box.
    void methods_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        const QStringList none;
        for (const char* m : {"Play", "Pause", "PlayPause", "Stop"})
            QTest::newRow(qPrintable(QString("initial %1").arg(m))) << "initial" << m << none << "Stopped";
        QTest::newRow("playing Play") << "playing" << "Play" << none << "Playing";
        QTest::newRow("playing Pause") << "playing" << "Pause" << QStringList{"Pause"} << "Paused";
        QTest::newRow("playing PlayPause") << "playing" << "PlayPause" << QStringList{"Pause"} << "Paused";
        QTest::newRow("playing Stop") << "playing" << "Stop" << QStringList{"Stop", "Previous"} << "Stopped";
        QTest::newRow("paused Play") << "paused" << "Play" << QStringList{"Play"} << "Playing";
        QTest::newRow("paused Pause") << "paused" << "Pause" << none << "Paused";
        QTest::newRow("paused PlayPause") << "paused" << "PlayPause" << QStringList{"Play"} << "Playing";
        QTest::newRow("paused Stop") << "paused" << "Stop" << none << "Paused";
        QTest::newRow("opened unstarted Play") << "opened" << "Play" << QStringList{"Play"} << "Playing";
        QTest::newRow("opened unstarted PlayPause") << "opened" << "PlayPause" << QStringList{"Play"} << "Playing";
        QTest::newRow("opened unstarted Stop") << "opened" << "Stop" << none << "Stopped";
    }
    void methods() {
        QFETCH(QString, state);
        QFETCH(QString, method);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        startScripted();
        const QString file = p_->media("a.mp3");
        if (state == "opened") p_->settings("Set1=0\r\n");
        if (state != "initial") mainWindow->OpenChosenFile(file);
        if (state == "paused") mainWindow->PauseClick();
        const QString before = Status();
        // Facts about the current track: both hold once a medium has been opened.
        QCOMPARE(Get("CanPlay").toBool(), state != "initial");
        QCOMPARE(Get("CanPause").toBool(), state != "initial");
        QCOMPARE(Get("CanControl").toBool(), true);  // Open is always there

        SignalLog log;
        p_->dev->calls.clear();
        const QDBusMessage reply = Call(kPlayer, method);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(CommandsDone());
        RunPostedEvents();
        QCOMPARE(p_->dev->calls, calls);
        QCOMPARE(Status(), status);
        QVERIFY(boxes().isEmpty());
        log.settle();
        if (status == before)
            QVERIFY(log.values("PlaybackStatus").isEmpty());
        else
            QCOMPARE(log.values("PlaybackStatus"), QVariantList{status});
        QCOMPARE(Get("CanPlay").toBool(), state != "initial");
        QVERIFY(log.values("CanPlay").isEmpty());
        QVERIFY(log.values("CanPause").isEmpty());
    }

    // A failed Open closes the medium; the monitor then leaves only Open to act, so the
    // desktop is no longer offered Pause, and a Pause sent anyway does nothing.
    void failedOpenLeavesOnlyOpen() {
        startScripted();
        const QString good = p_->media("good.mp3"), bad = p_->media("bad.mp3");
        p_->dev->refused.insert(bad.toStdString());
        mainWindow->OpenChosenFile(good);
        QVERIFY(Get("CanPause").toBool());
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(bad)});
        QTRY_COMPARE(boxes(), QStringList{"Cannot open."});
        QTRY_VERIFY(!Get("CanPause").toBool());
        QVERIFY(!Get("CanPlay").toBool());
        QCOMPARE(Status(), QStringLiteral("Stopped"));
        p_->dev->calls.clear();
        const QDBusMessage reply = Call(kPlayer, QStringLiteral("Pause"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(CommandsDone());
        RunPostedEvents();
        QVERIFY(p_->dev->calls.isEmpty());
        QCOMPARE(boxes(), QStringList{"Cannot open."});
    }

    void openUriPlaysAndTellsTheDesktop() {
        startReal();
        SignalLog log;
        const QDBusMessage reply = Call(kPlayer, QStringLiteral("OpenUri"), {Uri(wav_)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(Status(), QStringLiteral("Playing"));
        QCOMPARE(Slot(1), wav_);
        QCOMPARE(mainWindow->mediaDevice->FileName(), wav_.toStdString());
        QVERIFY(mainWindow->Playing());

        const QVariantMap meta = Metadata();
        // No tags in the file: its name without folder and extension.
        QCOMPARE(meta.value("xesam:title").toString(), QStringLiteral("long tón"));
        QVERIFY(!meta.contains("xesam:artist"));
        QCOMPARE(meta.value("xesam:url").toString(), Uri(wav_));
        QVERIFY(meta.value("xesam:url").toString().contains("%20"));
        QCOMPARE(meta.value("mpris:length").toLongLong(), qlonglong(mainWindow->mediaDevice->Length()) * 1000);
        QVERIFY(qAbs(meta.value("mpris:length").toLongLong() - 8000000) < 100000);
        QVERIFY(meta.value("mpris:trackid").value<QDBusObjectPath>().path().startsWith('/'));
        QCOMPARE(meta.value("mpris:trackid").userType(), qMetaTypeId<QDBusObjectPath>());
        QTRY_VERIFY(Get("Position").toLongLong() > 0);

        log.settle();
        QCOMPARE(log.values("PlaybackStatus"), QVariantList{"Playing"});
        QCOMPARE(log.values("Metadata").size(), 1);
        QCOMPARE(log.values("Metadata").front().toMap(), meta);
        QCOMPARE(log.values("CanPause"), QVariantList{true});
        QCOMPARE(log.values("CanPlay"), QVariantList{true});
        QVERIFY(boxes().isEmpty());

        // Another medium is another track.
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(shortWav_)});
        QTRY_COMPARE(Metadata().value("xesam:title").toString(), QStringLiteral("short"));
        QVERIFY(Metadata().value("mpris:trackid") != meta.value("mpris:trackid"));
        QCOMPARE(Slot(1), shortWav_);
        QCOMPARE(Slot(2), wav_);
    }

    // A video handed over shows its window, as a playlist selection does.
    void openUriOfAVideoShowsTheVideoWindow() {
        startScripted();
        const QString audio = p_->media("a.mp3"), video = p_->media("clip.avi");
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(audio)});
        QTRY_COMPARE(Slot(1), audio);
        QVERIFY(!videoWindow->isVisible());
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(video)});
        QTRY_COMPARE(Slot(1), video);
        QVERIFY(videoWindow->isVisible());
        QCOMPARE(p_->dev->calls.mid(2), (QStringList{"Open:" + video, "Play"}));
    }

    void openUriWithoutStartOptionOnlyOpens() {
        startReal();
        settings("Set1=0\r\n");
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(wav_)});
        QTRY_COMPARE(Metadata().value("xesam:url").toString(), Uri(wav_));
        QCOMPARE(Status(), QStringLiteral("Stopped"));
        QVERIFY(Get("CanPlay").toBool());
        Call(kPlayer, QStringLiteral("PlayPause"));
        QTRY_COMPARE(Status(), QStringLiteral("Playing"));
    }

    // A file the device refuses: the same box as Open's, the name stays in the playlist,
    // and the desktop hears that nothing plays any more.
    void openUriOfADamagedFile() {
        startReal();
        auto playGood = [this] {
            Call(kPlayer, QStringLiteral("OpenUri"), {Uri(wav_)});
            QTRY_COMPARE(Status(), QStringLiteral("Playing"));
        };
        // Through the Open picture first: the failure reaches the box, and the desktop
        // still hears of it.
        playGood();
        {
            SignalLog log;
            AnswerFileDialog(damaged_);
            QTest::mouseClick(mainWindow->openButton, Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_COMPARE(boxes().size(), 1);
            log.settle();
            QCOMPARE(log.values("PlaybackStatus"), QVariantList{"Stopped"});
            QCOMPARE(log.values("Metadata"), QVariantList{QVariantMap()});
        }
        const QString openText = boxes().front();
        QVERIFY(!openText.isEmpty());

        playGood();
        SignalLog log;
        const QDBusMessage reply = Call(kPlayer, QStringLiteral("OpenUri"), {Uri(damaged_)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(boxes().size(), 2);
        QCOMPARE(boxes().back(), openText);
        QCOMPARE(Slot(1), damaged_);
        QCOMPARE(Slot(2), wav_);
        QCOMPARE(Status(), QStringLiteral("Stopped"));
        QVERIFY(Metadata().isEmpty());
        log.settle();
        QCOMPARE(log.values("PlaybackStatus"), QVariantList{"Stopped"});
        QCOMPARE(log.values("Metadata"), QVariantList{QVariantMap()});
    }

    // What names no local file, or a name the player will not take, is refused at once,
    // for OpenUri and for a hand-over alike; nothing opens and no box shows.
    void openUriRefusesWhatIsNoLocalFile_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("error");
        const QString notSupported = "org.freedesktop.DBus.Error.NotSupported";
        const QString invalid = "org.freedesktop.DBus.Error.InvalidArgs";
        QTest::newRow("http") << "http://127.0.0.1/a.mp3" << notSupported;
        QTest::newRow("other host") << "file://elsewhere/tmp/a.mp3" << notSupported;
        QTest::newRow("bare path") << "/tmp/a.mp3" << notSupported;
        QTest::newRow("empty") << "" << notSupported;
        QTest::newRow("garbage") << "::" << notSupported;
        // An encoded NUL would cut the name short where the system reads it.
        QTest::newRow("encoded NUL") << "file:///tmp/good.mp3%00.txt" << invalid;
        QTest::newRow("name over 4096 bytes") << "file:///tmp/" + QString(4090, 'a') + ".mp3" << invalid;
        QTest::newRow("1 MiB of escapes") << "file:///tmp/" + QString("%41").repeated(350000) << invalid;
    }
    void openUriRefusesWhatIsNoLocalFile() {
        QFETCH(QString, uri);
        QFETCH(QString, error);
        startScripted();
        const QDBusMessage reply = Call(kPlayer, QStringLiteral("OpenUri"), {uri});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        if (error.endsWith("InvalidArgs")) {
            const QDBusMessage handOver = Call(kInstance, QStringLiteral("HandOver"), {QStringList{Uri(p_->media("a.mp3")), uri}});
            QCOMPARE(handOver.errorName(), error);
        }
        QVERIFY(CommandsDone());
        RunPostedEvents();
        QCOMPARE(Slot(1), QStringLiteral("----"));
        QVERIFY(p_->dev->calls.isEmpty());
        QVERIFY(boxes().isEmpty());
    }

    // The playback monitor halts a track at its end; the desktop hears it stop.
    void endOfTrackIsAnnounced() {
        startReal();
        SignalLog log;
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(shortWav_)});
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->Playing(), 5000);
        log.settle();
        QCOMPARE(log.values("PlaybackStatus"), (QVariantList{"Playing", "Stopped"}));
        QCOMPARE(log.values("CanPlay"), QVariantList{true});  // at the open, not at the end
        QCOMPARE(Status(), QStringLiteral("Stopped"));
        // The track stays the current one.
        QCOMPARE(Metadata().value("xesam:title").toString(), QStringLiteral("short"));
    }

    // Seek and SetPosition as MPRIS has them, on the scripted device: where the medium is
    // sent, and what is ignored.
    void seekTargets_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qlonglong>("micros");
        QTest::addColumn<bool>("sameTrack");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("seek forward") << "Seek" << 2500000LL << true << QStringList{"Seek:3500"};
        QTest::newRow("seek back") << "Seek" << -400000LL << true << QStringList{"Seek:600"};
        QTest::newRow("seek before the start") << "Seek" << -9000000000LL << true << QStringList{"Seek:0"};
        QTest::newRow("seek past the end") << "Seek" << 9000000000LL << true << QStringList{"Seek:10000"};
        QTest::newRow("set position") << "SetPosition" << 7250000LL << true << QStringList{"Seek:7250"};
        QTest::newRow("set position at the end") << "SetPosition" << 10000000LL << true << QStringList{"Seek:10000"};
        QTest::newRow("set position past the end") << "SetPosition" << 10001000LL << true << QStringList{};
        QTest::newRow("set position negative") << "SetPosition" << -1LL << true << QStringList{};
        QTest::newRow("set position, other track") << "SetPosition" << 2000000LL << false << QStringList{};
    }
    void seekTargets() {
        QFETCH(QString, method);
        QFETCH(qlonglong, micros);
        QFETCH(bool, sameTrack);
        QFETCH(QStringList, calls);
        startScripted();
        mainWindow->OpenChosenFile(p_->media("a.mp3"));
        p_->dev->position = 1000;
        QCOMPARE(Get("CanSeek").toBool(), true);
        const QString track = Metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
        QList<qlonglong> seeked;
        Receiver r([&](qlonglong at) { seeked << at; });
        p_->dev->calls.clear();
        const QVariantList args = method == "Seek" ? QVariantList{micros}
                                                   : QVariantList{QVariant::fromValue(QDBusObjectPath(sameTrack ? track : "/drovix/track/0")), micros};
        QCOMPARE(Call(kPlayer, method, args).type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(p_->dev->calls, calls);
        QVERIFY(CommandsDone());
        RunPostedEvents();
        QCOMPARE(p_->dev->calls, calls);
        if (calls.isEmpty()) {
            QCOMPARE(p_->dev->position, 1000);
        } else {
            const qlonglong at = calls.front().mid(5).toLongLong();
            QTRY_COMPARE(seeked, QList<qlonglong>{std::min(at, 9999LL) * 1000});  // Position stays below Length
            QCOMPARE(Get("Position").toLongLong(), std::min(at, 9999LL) * 1000);
        }
        QVERIFY(boxes().isEmpty());
    }

    // CanSeek follows the open medium, and a medium that cannot seek is not asked to.
    void canSeekFollowsTheMedium() {
        startScripted();
        QCOMPARE(Get("CanSeek").toBool(), false);
        SignalLog log;
        mainWindow->OpenChosenFile(p_->media("a.mp3"));
        log.settle();
        p_->dev->seekable = false;
        mainWindow->OpenChosenFile(p_->media("b.mp3"));
        log.settle();
        QTRY_COMPARE(log.values("CanSeek"), (QVariantList{true, false}));
        p_->dev->calls.clear();
        Call(kPlayer, QStringLiteral("Seek"), {qlonglong(1000000)});
        QVERIFY(CommandsDone());
        RunPostedEvents();
        QVERIFY(p_->dev->calls.isEmpty());
    }

    // The stream's volume, kept inside 0..1; the windows show nothing of it.
    void volumeIsTheStreams() {
        startScripted();
        mainWindow->show();
        mainWindow->OpenChosenFile(p_->media("a.mp3"));
        QCOMPARE(Get("Volume").toDouble(), 1.0);
        const QImage before = mainWindow->grab().toImage();
        SignalLog log;
        for (double v : {0.5, 3.0, -1.0, 0.25}) {
            const QDBusMessage set = Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                          {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(v))});
            QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
            QTRY_COMPARE(Get("Volume").toDouble(), std::clamp(v, 0.0, 1.0));
        }
        log.settle();
        QCOMPARE(log.values("Volume"), (QVariantList{0.5, 1.0, 0.0, 0.25}));
        QCOMPARE(p_->dev->calls.filter("Volume:"), (QStringList{"Volume:0.5", "Volume:1", "Volume:0", "Volume:0.25"}));
        QCOMPARE(mainWindow->grab().toImage(), before);
    }

    // What a desktop user types: the playing track moves there, and the strip starts
    // again at band 1 and climbs to the band of the new position, as after a new start.
    void playerctlMovesAPlayingTrack() {
        startReal();
        const QString longWav = media_.filePath(QStringLiteral("long.wav"));
        QVERIFY(mediafiles::MakeWav(longWav, 56000));  // bands of 2 s
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(longWav)});
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(Get("CanSeek").toBool(), true, 3000);
        QList<qlonglong> seeked;
        Receiver r([&](qlonglong at) { seeked << at; });
        for (int target : {31, 9}) {
            strip::BandLog bands;
            QProcess playerctl;
            playerctl.start(QStringLiteral("playerctl"), {"-p", "drovix", "position", QString::number(target)});
            QTRY_VERIFY_WITH_TIMEOUT(playerctl.state() == QProcess::NotRunning, 10000);
            QCOMPARE(playerctl.exitCode(), 0);
            const int band = target * 1000 / 2000 + 1;
            QTRY_VERIFY2_WITH_TIMEOUT(strip::ShownBand() == band,
                                      qPrintable(QString("band %1 at %2 ms, %3").arg(strip::ShownBand()).arg(mainWindow->mediaDevice->Position()).arg(QString::fromUtf8(playerctl.readAllStandardError()))), 3000);
            const qint32 at = mainWindow->mediaDevice->Position();
            QVERIFY2(at >= target * 1000 && at < target * 1000 + 1500, qPrintable(QString::number(at)));
            // And plays on from there (PulseAudio's stream clock holds it for up to a second
            // after a flush).
            QTRY_VERIFY_WITH_TIMEOUT(mainWindow->mediaDevice->Position() > at + 300, 2500);
            // From band 1 (where the first seek finds it, early in the track) upwards.
            const int first = target == 31 ? 2 : 1;
            QCOMPARE(bands.bands.front(), first);
            QVERIFY(bands.ClimbedBandByBand());
            QCOMPARE(bands.bands.back(), band);
            QCOMPARE(int(bands.bands.size()), band - first + 1);
            QCOMPARE(Status(), QStringLiteral("Playing"));
        }
        QTRY_COMPARE(seeked.size(), 2);
        QVERIFY(seeked[0] >= 31000000 && seeked[0] < 31500000);
        QVERIFY(seeked[1] >= 9000000 && seeked[1] < 9500000);
        QVERIFY(boxes().isEmpty());
    }

    // `playerctl volume 0.5` halves what is heard (-6 dB), and the next track keeps it.
    void playerctlVolumeHalvesTheLevel() {
        startReal();
        sound::MonitorRecording rec;
        QVERIFY2(rec.Start(), "cannot record the null sink's monitor with parec");
        const auto level = [&](std::chrono::milliseconds from, std::chrono::milliseconds span) {
            const auto t = sound::Clock::now() + from;
            while (!rec.WaitUntilRecorded(t + span, 100)) QCoreApplication::processEvents();
            return rec.LevelDb(t, t + span);
        };
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(wav_)});
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 3000);
        const double full = level(std::chrono::milliseconds(600), std::chrono::milliseconds(500));
        QVERIFY2(full > -20, qPrintable(QString::number(full)));
        QProcess playerctl;
        playerctl.start(QStringLiteral("playerctl"), {"-p", "drovix", "volume", "0.5"});
        QTRY_VERIFY_WITH_TIMEOUT(playerctl.state() == QProcess::NotRunning, 10000);
        QCOMPARE(playerctl.exitCode(), 0);
        QTRY_COMPARE(Get("Volume").toDouble(), 0.5);
        const double half = level(std::chrono::milliseconds(400), std::chrono::milliseconds(500));
        QVERIFY2(std::abs(full - half - 6.02) < 1.0, qPrintable(QString("%1 dB, then %2 dB").arg(full).arg(half)));
        // A seek while it plays is heard as one sound, no hole in it.
        const auto seekAt = sound::Clock::now();
        Call(kPlayer, QStringLiteral("Seek"), {qlonglong(2000000)});
        const double after = level(std::chrono::milliseconds(300), std::chrono::milliseconds(500));
        const QString around = rec.Timeline(seekAt - std::chrono::milliseconds(300), seekAt + std::chrono::milliseconds(800));
        QVERIFY2(!around.contains('.'), qPrintable(around));
        QVERIFY2(std::abs(half - after) < 1.0, qPrintable(QString("%1 dB, then %2 dB").arg(half).arg(after)));
        // A new medium is a new stream: it gets the volume too.
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(wav_)});
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 3000);
        const double again = level(std::chrono::milliseconds(600), std::chrono::milliseconds(500));
        QVERIFY2(std::abs(full - again - 6.02) < 1.0, qPrintable(QString("%1 dB, then %2 dB").arg(full).arg(again)));
        qInfo("level %.2f dB, at volume 0.5 %.2f dB, after a seek %.2f dB, next medium %.2f dB", full, half, after, again);
    }

    // The buttons themselves are announced as well.
    void clicksAreAnnounced() {
        startScripted();
        mainWindow->OpenChosenFile(p_->media("a.mp3"));
        QVERIFY(CommandsDone());
        RunPostedEvents();
        SignalLog log;
        for (ui::Picture* button : {mainWindow->pauseButton, mainWindow->playButton, mainWindow->stopButton}) {
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
            QVERIFY(CommandsDone());  // a user's clicks are events apart
            RunPostedEvents();
        }
        QTRY_COMPARE(log.values("PlaybackStatus"), (QVariantList{"Paused", "Playing", "Stopped"}));
        QVERIFY(log.values("CanPause").isEmpty());
    }

    void noSessionBusNoService() {
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir empty;
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
        p_ = std::make_unique<WindowSetFixture>();
        static QStringList said;
        said.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { said << m; });
        const std::unique_ptr<desktop::Mpris> none = desktop::StartMpris(*mainWindow);
        qInstallMessageHandler(previous);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(!none);
        QVERIFY2(said.isEmpty(), qPrintable(said.join('\n')));
    }

    // Tags: title, artist (a list) and album as the medium tells them; tags that arrive
    // after Open are announced; without a title the file goes by its name.
    void metadataCarriesTheTags() {
        startScripted();
        const QString file = p_->media("03 Píseň.v2.mp3");
        p_->dev->tags = {"Píseň o zemi", "Kapela", "Sbírka"};
        mainWindow->OpenChosenFile(file);
        const QVariantMap meta = Metadata();
        QCOMPARE(meta.value("xesam:title").toString(), QStringLiteral("Píseň o zemi"));
        QCOMPARE(meta.value("xesam:artist").toStringList(), QStringList{"Kapela"});
        QCOMPARE(meta.value("xesam:album").toString(), QStringLiteral("Sbírka"));
        QCOMPARE(meta.value("mpris:length").toLongLong(), 10000LL * 1000);

        SignalLog log;
        p_->dev->Retag({"", "Jiná kapela", ""});
        log.settle();
        QTRY_COMPARE(log.values("Metadata").size(), 1);
        const QVariantMap now = log.values("Metadata").front().toMap();
        QCOMPARE(now.value("xesam:title").toString(), QStringLiteral("03 Píseň.v2"));
        QCOMPARE(now.value("xesam:artist").toStringList(), QStringList{"Jiná kapela"});
        QVERIFY(!now.contains("xesam:album"));
        QCOMPARE(now.value("mpris:trackid"), meta.value("mpris:trackid"));  // the same medium
        QCOMPARE(Metadata(), now);
    }

    // What a desktop user types to see what plays.
    void playerctlShowsTitleAndArtist() {
        startScripted();
        p_->dev->tags = {"Píseň o zemi", "Kapela", "Sbírka"};
        mainWindow->OpenChosenFile(p_->media("a.mp3"));
        QProcess playerctl;
        playerctl.start(QStringLiteral("playerctl"), {"-p", "drovix", "metadata"});
        // The player answers from this thread's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(playerctl.state() == QProcess::NotRunning, 10000);
        const QString out = QString::fromUtf8(playerctl.readAllStandardOutput());
        QCOMPARE(playerctl.exitCode(), 0);
        QVERIFY2(QRegularExpression("drovix\\s+xesam:title\\s+Píseň o zemi\\n").match(out).hasMatch(), qPrintable(out));
        QVERIFY2(QRegularExpression("drovix\\s+xesam:artist\\s+Kapela\\n").match(out).hasMatch(), qPrintable(out));
    }

    // Tags written into a real MP3 (an ID3v2.4 tag before the frames), read by the real
    // device.
    void tagsOfARealMp3() {
        const QString file = media_.filePath(QStringLiteral("tagged.mp3"));
        QVERIFY(mediafiles::MakeMp3(file, 1500));
        QByteArray frames;
        const auto frame = [&frames](const char* id, const QString& text) {
            const QByteArray body = '\x03' + text.toUtf8();  // UTF-8
            frames += QByteArray(id) + SyncSafe(body.size()) + QByteArray(2, '\0') + body;
        };
        frame("TIT2", QStringLiteral("Zkouška"));
        frame("TPE1", QStringLiteral("Drovix Band"));
        frame("TALB", QStringLiteral("Testy"));
        QVERIFY(mediafiles::WriteFile(file, QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(frames.size()) + frames +
                                                BytesOrMissing(file)));
        startReal();
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(file)});
        QTRY_COMPARE(Status(), QStringLiteral("Playing"));
        QTRY_COMPARE_WITH_TIMEOUT(Metadata().value("xesam:title").toString(), QStringLiteral("Zkouška"), 5000);
        QCOMPARE(Metadata().value("xesam:artist").toStringList(), QStringList{"Drovix Band"});
        QCOMPARE(Metadata().value("xesam:album").toString(), QStringLiteral("Testy"));
    }

    // A real MP3 whose tags carry terminal escapes, bidi overrides and a 10 MiB title:
    // it plays, and what the bus and playerctl give is the cleaned text, capped.
    void hostileTagsReachTheBusClean() {
        const QString file = media_.filePath(QStringLiteral("hostile.mp3"));
        QVERIFY(mediafiles::MakeMp3(file, 1500));
        const QString title = QStringLiteral("\x1b[31mRed\u202eevil\u202d3pm.exe\n") + QString(10 << 20, 'x');
        const QString artist = QStringLiteral("\x1b]0;owned\x07Kapela\u2066");
        QVERIFY(mediafiles::WriteFile(file, mediafiles::Id3Tag(title, artist) + BytesOrMissing(file)));
        const QString cleanTitle =
            (QStringLiteral("[31mRedevil3pm.exe ") + QString(10 << 20, 'x')).left(qsizetype(platform::kCleanTextMaxChars));
        startReal();
        Call(kPlayer, QStringLiteral("OpenUri"), {Uri(file)});
        QTRY_COMPARE(Status(), QStringLiteral("Playing"));
        QTRY_COMPARE_WITH_TIMEOUT(Metadata().value("xesam:title").toString(), cleanTitle, 5000);
        QCOMPARE(Metadata().value("xesam:artist").toStringList(), QStringList{"]0;ownedKapela"});
        QProcess playerctl;
        playerctl.start(QStringLiteral("playerctl"), {"-p", "drovix", "metadata"});
        QTRY_VERIFY_WITH_TIMEOUT(playerctl.state() == QProcess::NotRunning, 10000);
        const QByteArray out = playerctl.readAllStandardOutput();
        QCOMPARE(playerctl.exitCode(), 0);
        QVERIFY2(QRegularExpression("drovix\\s+xesam:title\\s+" + QRegularExpression::escape(cleanTitle) + "\n")
                     .match(QString::fromUtf8(out))
                     .hasMatch(),
                 out.left(2000).constData());
        QVERIFY(!out.contains('\x1b') && !out.contains("\u202e") && !out.contains('\x07'));
        QCOMPARE(Status(), QStringLiteral("Playing"));
    }

    // However many names cannot be read, the one box names the first few and counts the
    // rest, in Czech, with the Czech plural.
    void manyUnreadableNamesMakeOneSmallBox_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tail");
        QTest::newRow("10: all named") << 10 << QString("missing-9.mp3: No such file or directory.");
        QTest::newRow("11") << 11 << QString("a ještě 1 další soubor.");
        QTest::newRow("13") << 13 << QString("a ještě 3 další soubory.");
        QTest::newRow("100000") << 100000 << QString("a ještě 99990 dalších souborů.");
    }
    void manyUnreadableNamesMakeOneSmallBox() {
        QFETCH(int, count);
        QFETCH(QString, tail);
        startScripted();
        QStringList uris;
        for (int i = 0; i < count; ++i) uris << Uri(p_->dir.file(QString("missing-%1.mp3").arg(i)));
        const QDBusMessage reply = Call(kInstance, QStringLiteral("HandOver"), {uris});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, 20000);
        const QStringList lines = boxes().front().split('\n');
        QCOMPARE(lines.front(), QString("Nelze přečíst:"));
        QCOMPARE(lines.size(), 1 + std::min(count, 10) + (count > 10 ? 1 : 0));
        QVERIFY2(lines.last().endsWith(tail), qPrintable(lines.last()));
        QCOMPARE(Slot(1), QStringLiteral("----"));
    }

    // Another start's files: all reach the playlist in the order given, as if opened in
    // turn; the first opens and plays; what cannot be read is named once, and the rest
    // still arrive.
    void handOverOfSeveralFiles() {
        startScripted();
        const QString a = p_->media("a.mp3"), b = p_->media("b.mp3"), c = p_->media("c.mp3");
        const QString missing = p_->dir.file("missing.mp3");
        QDir().mkdir(p_->dir.file("folder.mp3"));
        const QDBusMessage reply = Call(kInstance, QStringLiteral("HandOver"),
                                        {QStringList{Uri(a), Uri(missing), Uri(b), "http://127.0.0.1/x.mp3",
                                                     Uri(p_->dir.file("folder.mp3")), Uri(c)}});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(boxes().size(), 1);
        QCOMPARE(boxes().front(), "Nelze přečíst:\n" + missing + ": No such file or directory\n" +
                                      "http://127.0.0.1/x.mp3: není místní soubor\n" + p_->dir.file("folder.mp3") +
                                      ": Is a directory.");
        QCOMPARE((QStringList{Slot(1), Slot(2), Slot(3), Slot(4)}), (QStringList{c, b, a, "----"}));
        QCOMPARE(RedSlots(), (QList<bool>{false, false, true, false, false, false, false, false}));
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + a, "Play"}));
        QCOMPARE(Status(), QStringLiteral("Playing"));
        QCOMPARE(Metadata().value("xesam:url").toString(), Uri(a));
        QVERIFY(CommandsDone());
        RunPostedEvents();
        QCOMPARE(boxes().size(), 1);
    }

    // Nine and more at once: the slots end as nine opens in turn leave them; the first
    // still plays, though no slot names it any more.
    void handOverOfMoreThanEight() {
        startScripted();
        QStringList uris, names;
        for (int i = 1; i <= 10; ++i) {
            names << p_->media(QStringLiteral("%1.mp3").arg(i));
            uris << Uri(names.back());
        }
        Call(kInstance, QStringLiteral("HandOver"), {uris});
        QTRY_COMPARE(Slot(1), names.back());
        QCOMPARE(Slot(8), names[2]);
        QCOMPARE(RedSlots(), QList<bool>(8, false));
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + names.front(), "Play"}));
        QVERIFY(boxes().isEmpty());
    }

    void handOverWithoutFilesRaisesTheMainWindow() {
        startScripted();
        mainWindow->MinimiseClick();
        QVERIFY(mainWindow->isMinimized());
        const QDBusMessage reply = Call(kInstance, QStringLiteral("HandOver"), {QStringList()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(!mainWindow->isMinimized() && mainWindow->isVisible());
        QVERIFY(p_->dev->calls.isEmpty());
        QCOMPARE(Slot(1), QStringLiteral("----"));
    }

    // A name that is not UTF-8 opens as the bytes it is, over the bus as from the
    // playlist, and the desktop is told its URI byte for byte.
    void namesThatAreNotUtf8() {
        startScripted();
        const QByteArray bytes = QFile::encodeName(p_->dir.path()) + "caf\xE9 \xFF.mp3";
        // Qt cannot name it to remove it with its folder.
        const std::unique_ptr<const char, int (*)(const char*)> removed(bytes.constData(), ::unlink);
        {
            const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QString uri = "file://" + QString::fromLatin1(bytes.toPercentEncoding("/"));
        QVERIFY(uri.endsWith("caf%E9%20%FF.mp3"));
        const QDBusMessage reply = Call(kPlayer, QStringLiteral("OpenUri"), {uri});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(p_->dev->name, bytes.toStdString());
        QVERIFY(boxes().isEmpty());
        QCOMPARE(player::BytesFromName(Slot(1)), bytes);
        const QVariantMap meta = Metadata();
        QCOMPARE(meta.value("xesam:url").toString(), uri);
        QCOMPARE(meta.value("xesam:title").toString(), QString::fromUtf8("caf\xEF\xBF\xBD \xEF\xBF\xBD"));
        p_->dev->name.clear();
        playlistWindow->PlaySlot(1);
        QCOMPARE(p_->dev->name, bytes.toStdString());
    }

    // The first start's own command line takes the same road as a hand-over, after start.
    void commandLineFilesArriveAfterStart() {
        startScripted();
        const QString a = p_->media("a b.mp3"), b = p_->media("b.mp3");
        desktop::OpenFromCommandLine(*mainWindow, {Uri(a), Uri(b)});
        QVERIFY(p_->dev->calls.isEmpty());  // not before the event loop runs
        QTRY_COMPARE(p_->dev->calls, (QStringList{"Open:" + a, "Play"}));
        QCOMPARE((QStringList{Slot(1), Slot(2), Slot(3)}), (QStringList{b, a, "----"}));
        QVERIFY(boxes().isEmpty());
    }

    // Command-line arguments as the desktop entry's %U or a shell passes them.
    void commandLineArguments_data() {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QString>("uri");  // empty: left out
        QTest::newRow("file uri") << QByteArray("file:///tmp/a%20b.mp3") << "file:///tmp/a%20b.mp3";
        QTest::newRow("localhost") << QByteArray("file://localhost/tmp/x.wav") << "file://localhost/tmp/x.wav";
        QTest::newRow("absolute name") << QByteArray("/tmp/a b.mp3") << "file:///tmp/a%20b.mp3";
        QTest::newRow("relative name") << QByteArray("sub/../a.mp3") << "file:///work/dir/a.mp3";
        QTest::newRow("dots and slashes") << QByteArray("./x//y/./z.mid") << "file:///work/dir/x/y/z.mid";
        QTest::newRow("name with percent") << QByteArray("/tmp/100%25.mp3") << "file:///tmp/100%2525.mp3";
        QTest::newRow("not UTF-8") << QByteArray("/tmp/caf\xE9.mp3") << "file:///tmp/caf%E9.mp3";
        QTest::newRow("UTF-8") << QByteArray("/tmp/t\xC3\xB3n.mid") << "file:///tmp/t%C3%B3n.mid";
        QTest::newRow("other scheme, for the player to report") << QByteArray("http://host/a.mp3") << "http://host/a.mp3";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("name of 4096 bytes") << "/" + QByteArray(4095, 'n') << "file:///" + QString(4095, 'n');
        QTest::newRow("name of 4097 bytes") << "/" + QByteArray(4096, 'n') << "";
        QTest::newRow("relative, long once absolute") << QByteArray(4090, 'n') << "";
        QTest::newRow("uri with encoded NUL") << QByteArray("file:///tmp/good.mp3%00.txt") << "";
    }
    void commandLineArguments() {
        QFETCH(QByteArray, argument);
        QFETCH(QString, uri);
        QString refusal;
        QCOMPARE(desktop::UriFromArgument(argument, "/work/dir", &refusal), uri);
        QCOMPARE(refusal.isEmpty(), !uri.isEmpty());
        // What the player makes of it again.
        if (uri.startsWith("file:"))
            QCOMPARE(player::BytesFromName(desktop::NameFromUri(uri).name),
                     QByteArray::fromPercentEncoding(QUrl(uri).path(QUrl::FullyEncoded).toLatin1()));
    }
};

DROVIX_TEST_MAIN(MprisTest)
#include "MprisTest.moc"
