#pragma once
// The player on the session bus as the desktop's media controls see it: the two MPRIS 2
// interfaces, which run the main window's own commands.
#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class MainWindow;

namespace desktop {

class BusCommandGate;

inline constexpr const char* kMprisService = "org.mpris.MediaPlayer2.drovix";
inline constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
// The player's own interface beside MPRIS, on the same object: how a second start hands
// its files over.
inline constexpr const char* kInstanceInterface = "org.drovix.Player1";

// What the desktop is told about the player; compared to find what changed.
struct PlayerState {
    QString status;  // "Playing", "Paused" or "Stopped"
    QVariantMap metadata;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;  // a medium that can seek is open
    double volume = 1.0;
};

class Mpris;

class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit MprisRoot(Mpris* owner);
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    QStringList SupportedUriSchemes() const;
    QStringList SupportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    Mpris* owner_;
};

class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(bool CanGoNext READ No)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit MprisPlayer(Mpris* owner);
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    qlonglong Position() const;
    double Rate() const { return 1.0; }
    // The player has one rate: writes change nothing.
    void SetRate(double) {}
    // The stream's volume; the windows show none.
    double Volume() const;
    void SetVolume(double volume);
    bool CanSeek() const;
    bool No() const { return false; }
    bool CanPlay() const;
    bool CanPause() const;
    bool CanControl() const;

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next() {}
    void Previous() {}
    // Offsets and positions in microseconds, as everywhere in MPRIS.
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

signals:
    void Seeked(qlonglong Position);

private:
    void SeekTo(MainWindow& f, std::int32_t ms);
    Mpris* owner_;
};

// What a second start of the program asks of the running player.
class PlayerInstance : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.drovix.Player1")
public:
    explicit PlayerInstance(Mpris* owner);

public slots:
    // The files of that start as file URIs, in order; none: the main window comes to the
    // front. A name over the cap or with an encoded NUL refuses the whole call.
    void HandOver(const QStringList& uris);

private:
    Mpris* owner_;
};

// The object behind /org/mpris/MediaPlayer2. Every command runs as an event of its own
// after the bus call has been answered, as a click would: a failure then reaches the
// default error box, and a box waiting for OK never holds up the caller. The bus gives
// the context of a call (for an error reply) to this object, not to its adaptors.
class Mpris : public QObject, public QDBusContext {
    Q_OBJECT
public:
    explicit Mpris(MainWindow& player);
    ~Mpris() override;

    // The state as it stands now.
    PlayerState Current() const;
    MainWindow& Player() const { return player_; }
    // Runs a command of the main window after the current event, once no modal box is up
    // (BusCommandGate); a bus call's command waits under its method's name.
    void Later(std::function<void(MainWindow&)> command);
    // After the current event, whatever waits: the command that ends the program.
    void Now(std::function<void(MainWindow&)> command);
    BusCommandGate& Gate() const { return *gate_; }
    // Whether it holds the one name of the session's player, not one of its own.
    bool HoldsPlayerName() const { return serviceName_ == QLatin1String(kMprisService); }

private slots:
    // Coalesces the changes of one event into one announcement.
    void Recheck();
    void Announce();

private:
    friend std::unique_ptr<Mpris> StartMpris(MainWindow& player);
    MainWindow& player_;
    BusCommandGate* gate_;
    QString serviceName_;
    bool queuedName_ = false;  // waiting in the bus's queue for the player's name
    PlayerState announced_;
    bool pending_ = false;
    // A new id for each medium opened, so clients see a new track.
    mutable QString trackFile_;
    mutable int trackNumber_ = 0;
};

// Puts the player on the session bus as org.mpris.MediaPlayer2.drovix, or as
// org.mpris.MediaPlayer2.drovix.instance<pid> when another player holds that name (then
// waiting for that name, which it takes when the other player goes).
// Without a session bus it returns nothing and says nothing; it never starts a bus.
std::unique_ptr<Mpris> StartMpris(MainWindow& player);

// Whether the session announces a bus; the player never makes one start.
bool SessionHasBus();

}  // namespace desktop
