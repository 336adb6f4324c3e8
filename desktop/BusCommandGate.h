#pragma once
// Commands that come over the session bus wait while the program shows a modal box,
// dialog or menu. Run inside that box's own loop they would stack up: each failure opens
// a box inside the last, and a flood of them grows the stack and memory without end.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTimer;

namespace desktop {

class BusCommandGate : public QObject {
    Q_OBJECT
public:
    explicit BusCommandGate(QObject* parent = nullptr);

    // Runs `command` as an event of its own, once no modal box, dialog or menu is up. While
    // one is, at most one command of each kind waits, in the order of their last arrival:
    // a later one of a kind takes the earlier one's place, so a flood keeps one.
    void Submit(const QString& kind, std::function<void()> command);

    // The kinds waiting for a box to close, oldest first.
    QStringList Waiting() const;
    // Commands not run yet: waiting, or on their way to their turn.
    int Pending() const { return queued_ + int(held_.size()); }

    // Whether the program shows a modal box or dialog, or a popup menu, or its commands
    // wait behind one that goes on later.
    static bool ProgramBusy();

private:
    struct Held {
        QString kind;
        quint64 arrival = 0;  // order of the calls
        int level = 0;        // the event-loop depth it was queued at
        std::function<void()> command;
    };
    void Queue(Held h);
    void Run(Held h);
    void Hold(Held h);
    void SeeBox();
    void TryRelease();

    std::vector<Held> held_;
    // The event-loop depth at which a box was last seen: its loop is left only once the
    // thread is back below it, so a held command never runs inside the closing box.
    int boxLevel_ = 0;
    bool quietOnce_ = false;
    int queued_ = 0;
    quint64 arrivals_ = 0;
    QTimer* retry_;
};

}  // namespace desktop
