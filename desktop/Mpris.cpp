#include "desktop/Mpris.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>

#include "app/Application.h"
#include "desktop/BusCommandGate.h"
#include "desktop/FileArguments.h"
#include "platform/CleanText.h"
#include "player/LocalName.h"
#include "player/MainWindow.h"

namespace desktop {
namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

bool PlayEnabled(const MainWindow& f) { return f.playItem->isEnabled(); }
bool PauseEnabled(const MainWindow& f) { return f.pauseItem->isEnabled(); }
bool StopEnabled(const MainWindow& f) { return f.stopItem->isEnabled(); }

// A name the bus refuses outright, with the error for its caller; empty when it may go on.
QString RefusedName(const UriName& n) {
    if (n.kind == UriName::Kind::TooLong) return QStringLiteral("Name longer than %1 bytes").arg(kMaxNameBytes);
    if (n.kind == UriName::Kind::HasNul) return QStringLiteral("Name with a NUL byte");
    return {};
}

void RaiseMainWindow(MainWindow& f) {
    if (f.isMinimized()) f.showNormal();
    f.show();
    f.raise();
    f.activateWindow();
}

}  // namespace

// libdbus would start a bus of its own for an X display when none is announced; the
// player only joins a bus the session already has.
bool SessionHasBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// ---- org.mpris.MediaPlayer2 ---------------------------------------------------------

MprisRoot::MprisRoot(Mpris* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

QString MprisRoot::Identity() const { return QStringLiteral("Drovix Player"); }
QString MprisRoot::DesktopEntry() const { return QStringLiteral("drovix"); }
QStringList MprisRoot::SupportedUriSchemes() const { return {QStringLiteral("file")}; }
QStringList MprisRoot::SupportedMimeTypes() const { return MediaMimeTypes(); }

void MprisRoot::Raise() { owner_->Later(RaiseMainWindow); }

// As the close picture does.
void MprisRoot::Quit() { owner_->Now([](MainWindow& f) { f.CloseClick(); }); }

// ---- org.mpris.MediaPlayer2.Player --------------------------------------------------

MprisPlayer::MprisPlayer(Mpris* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

QString MprisPlayer::PlaybackStatus() const { return owner_->Current().status; }
QVariantMap MprisPlayer::Metadata() const { return owner_->Current().metadata; }
bool MprisPlayer::CanPlay() const { return owner_->Current().canPlay; }
bool MprisPlayer::CanPause() const { return owner_->Current().canPause; }
// Open is always enabled, so the player can always be controlled: clients such as
// playerctl send nothing, OpenUri included, to a player that says it cannot.
bool MprisPlayer::CanControl() const { return true; }

qlonglong MprisPlayer::Position() const {
    auto& device = *owner_->Player().mediaDevice;
    return device.IsOpen() ? qlonglong(device.Position()) * 1000 : 0;
}

// Each runs the command of its picture only while that picture is enabled, and then
// does nothing else: a disabled control does nothing and shows no box.
void MprisPlayer::Play() {
    owner_->Later([](MainWindow& f) {
        if (PlayEnabled(f)) f.PlayClick();
    });
}

void MprisPlayer::Pause() {
    owner_->Later([](MainWindow& f) {
        if (PauseEnabled(f)) f.PauseClick();
    });
}

void MprisPlayer::PlayPause() {
    owner_->Later([](MainWindow& f) {
        if (PlayEnabled(f))
            f.PlayClick();
        else if (PauseEnabled(f))
            f.PauseClick();
    });
}

void MprisPlayer::Stop() {
    owner_->Later([](MainWindow& f) {
        if (StopEnabled(f)) f.StopClick();
    });
}

bool MprisPlayer::CanSeek() const { return owner_->Current().canSeek; }
double MprisPlayer::Volume() const { return owner_->Player().mediaDevice->Volume(); }

void MprisPlayer::SetVolume(double volume) {
    owner_->Later([volume](MainWindow& f) { f.mediaDevice->SetVolume(std::clamp(volume, 0.0, 1.0)); });
}

// Relative to where the medium stands when the seek's turn comes; before the start is the
// start, past the end the end.
void MprisPlayer::Seek(qlonglong offset) {
    owner_->Later([this, offset](MainWindow& f) {
        media::MediaDevice& device = *f.mediaDevice;
        if (!device.IsOpen() || !device.Seekable()) return;
        const qlonglong target = qlonglong(device.Position()) + offset / 1000;
        SeekTo(f, std::int32_t(std::clamp<qlonglong>(target, 0, device.Length())));
    });
}

// A position for another track, or outside this one, is ignored (MPRIS).
void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    owner_->Later([this, track, position](MainWindow& f) {
        media::MediaDevice& device = *f.mediaDevice;
        if (!device.IsOpen() || !device.Seekable() || position < 0) return;
        const QVariant current = owner_->Current().metadata.value(QStringLiteral("mpris:trackid"));
        if (current.value<QDBusObjectPath>() != track || position / 1000 > device.Length()) return;
        SeekTo(f, std::int32_t(position / 1000));
    });
}

void MprisPlayer::SeekTo(MainWindow& f, std::int32_t ms) {
    f.SeekTo(ms);
    emit Seeked(qlonglong(f.mediaDevice->Position()) * 1000);
}

void MprisPlayer::OpenUri(const QString& uri) {
    const UriName n = NameFromUri(uri);
    if (const QString refused = RefusedName(n); !refused.isEmpty()) {
        owner_->sendErrorReply(QDBusError::InvalidArgs, refused);
        return;
    }
    if (n.kind != UriName::Kind::LocalFile) {
        owner_->sendErrorReply(QDBusError::NotSupported, QStringLiteral("Only local file URIs can be opened: %1").arg(uri));
        return;
    }
    owner_->Later([file = n.name](MainWindow& f) { OpenHandedOverFiles(f, {file}); });
}

// ---- org.drovix.Player1 -------------------------------------------------------------

PlayerInstance::PlayerInstance(Mpris* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

void PlayerInstance::HandOver(const QStringList& uris) {
    for (const QString& uri : uris) {
        if (const QString refused = RefusedName(NameFromUri(uri)); !refused.isEmpty()) {
            owner_->sendErrorReply(QDBusError::InvalidArgs, refused);
            return;
        }
    }
    if (uris.isEmpty())
        owner_->Later(RaiseMainWindow);
    else
        owner_->Later([uris](MainWindow& f) { OpenHandedOverUris(f, uris); });
}

// ---- the object ---------------------------------------------------------------------

Mpris::Mpris(MainWindow& player) : player_(player), gate_(new BusCommandGate(this)) {
    new MprisRoot(this);
    new MprisPlayer(this);
    new PlayerInstance(this);
    connect(&player_, &MainWindow::ControlsChanged, this, &Mpris::Recheck);
    connect(&player_, &MainWindow::MediaChanged, this, &Mpris::Recheck);
    if (auto* application = qobject_cast<app::Application*>(QCoreApplication::instance()))
        connect(application, &app::Application::CommandFailed, this, &Mpris::Recheck);
    announced_ = Current();
}

Mpris::~Mpris() {
    if (serviceName_.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName_);
    if (queuedName_) bus.unregisterService(QString::fromLatin1(kMprisService));
    bus.unregisterObject(QString::fromLatin1(kMprisPath));
}

PlayerState Mpris::Current() const {
    PlayerState s;
    // Desktops read these as facts about the current track, not about the moment: a
    // playing track can be played and a paused one paused (playerctl sends nothing to a
    // player that says otherwise). So both hold once the controls have left their initial
    // state, and Play, Pause and PlayPause pick the control that is enabled.
    s.canPlay = s.canPause = PlayEnabled(player_) || PauseEnabled(player_) || StopEnabled(player_);
    media::MediaDevice& device = *player_.mediaDevice;
    s.volume = device.Volume();
    // A medium on its way: the player stands as it stood until it reports.
    if (device.Preparing()) return announced_;
    if (!device.IsOpen()) {
        s.status = QStringLiteral("Stopped");
        return s;
    }
    // The device says whether it plays; the controls say whether the player counts it as
    // playing (a medium that has just ended waits for the monitor to halt it).
    s.canSeek = device.Seekable();
    const media::MediaMode mode = device.Mode();
    if (mode == media::MediaMode::Paused)
        s.status = QStringLiteral("Paused");
    else if (mode == media::MediaMode::Playing && PauseEnabled(player_))
        s.status = QStringLiteral("Playing");
    else
        s.status = QStringLiteral("Stopped");

    const QString file = player::NameFromBytes(QByteArray::fromStdString(device.FileName()));
    if (file != trackFile_) {
        trackFile_ = file;
        ++trackNumber_;
    }
    s.metadata.insert(QStringLiteral("mpris:trackid"),
                      QVariant::fromValue(QDBusObjectPath(QStringLiteral("/drovix/track/%1").arg(trackNumber_))));
    // What the file says of itself; a file without a title goes by its name.
    // Clients print these as they come, in terminals too.
    const auto clean = [](const std::string& text) { return QString::fromStdString(platform::CleanText(text)); };
    const media::MediaTags tags = device.Tags();
    QString title = clean(tags.title);
    if (title.isEmpty()) {
        QString base = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0) base.truncate(dot);
        title = clean(player::ReadableName(base).toStdString());
    }
    s.metadata.insert(QStringLiteral("xesam:title"), title);
    if (const QString artist = clean(tags.artist); !artist.isEmpty())
        s.metadata.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (const QString album = clean(tags.album); !album.isEmpty())
        s.metadata.insert(QStringLiteral("xesam:album"), album);
    s.metadata.insert(QStringLiteral("xesam:url"), UriFromName(file));
    const qint32 length = device.Length();
    if (length > 0) s.metadata.insert(QStringLiteral("mpris:length"), qlonglong(length) * 1000);
    return s;
}

void Mpris::Later(std::function<void(MainWindow&)> command) {
    const QString kind = calledFromDBus() ? message().member() : QString();
    gate_->Submit(kind, [this, command = std::move(command)] {
        // Whatever the command reaches, and even when it fails, the state is read again.
        Recheck();
        command(player_);
    });
}

void Mpris::Now(std::function<void(MainWindow&)> command) {
    // Answered first; quitting waits for no command and no box.
    QMetaObject::invokeMethod(this, [this, command = std::move(command)] { command(player_); }, Qt::QueuedConnection);
}

void Mpris::Recheck() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &Mpris::Announce, Qt::QueuedConnection);
}

void Mpris::Announce() {
    pending_ = false;
    const PlayerState now = Current();
    QVariantMap changed;
    if (now.status != announced_.status) changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.metadata != announced_.metadata) changed.insert(QStringLiteral("Metadata"), now.metadata);
    if (now.canPlay != announced_.canPlay) changed.insert(QStringLiteral("CanPlay"), now.canPlay);
    if (now.canPause != announced_.canPause) changed.insert(QStringLiteral("CanPause"), now.canPause);
    if (now.canSeek != announced_.canSeek) changed.insert(QStringLiteral("CanSeek"), now.canSeek);
    if (now.volume != announced_.volume) changed.insert(QStringLiteral("Volume"), now.volume);
    announced_ = now;
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

std::unique_ptr<Mpris> StartMpris(MainWindow& player) {
    if (!SessionHasBus()) return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto mpris = std::make_unique<Mpris>(player);
    if (!bus.registerObject(QString::fromLatin1(kMprisPath), mpris.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    const QString main = QString::fromLatin1(kMprisService);
    QDBusConnectionInterface* names = bus.interface();
    // Behind a player that holds the name, this one waits in the bus's queue for it: should
    // that one hang and be ended, the next start finds this one.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        names->registerService(main, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        mpris->serviceName_ = main;
        return mpris;
    }
    mpris->queuedName_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceQueued;
    const QString own = main + QStringLiteral(".instance%1").arg(::getpid());
    if (!bus.registerService(own)) {
        if (mpris->queuedName_) bus.unregisterService(main);
        bus.unregisterObject(QString::fromLatin1(kMprisPath));
        return nullptr;
    }
    mpris->serviceName_ = own;
    if (mpris->queuedName_) {
        Mpris* m = mpris.get();
        QObject::connect(names, &QDBusConnectionInterface::serviceRegistered, m, [m, main, own](const QString& name) {
            if (name != main || m->serviceName_ == main) return;
            QDBusConnection::sessionBus().unregisterService(own);
            m->serviceName_ = main;
            m->queuedName_ = false;
        });
    }
    return mpris;
}

}  // namespace desktop
