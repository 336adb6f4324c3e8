#include "ui/Commands.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace ui {

namespace {

// Often enough that a held command follows its box at once to the eye; only while a box
// that opened behind a held command is up.
constexpr int kRetryMs = 30;

struct Held {
    QString kind;
    std::function<void()> command;
};

class Queue : public QObject {
public:
    void Run(std::function<void()> command, const QString& kind) {
        if (holds_ == 0 && held_.empty()) {
            command();
            return;
        }
        if (!kind.isEmpty()) {
            held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const Held& h) { return h.kind == kind; }),
                        held_.end());
        }
        held_.push_back({kind, std::move(command)});
        Watch();
        if (holds_ == 0) Schedule();
    }

    CommandHold Hold() {
        if (holds_ == 0 && held_.empty()) level_ = LoopLevel();
        ++holds_;
        return CommandHold(this, [](void* q) { static_cast<Queue*>(q)->Release(); });
    }

    bool Waiting() const { return holds_ > 0 || !held_.empty(); }

private:
    static int LoopLevel() { return QThread::currentThread()->loopLevel(); }

    void Release() {
        if (--holds_ == 0 && !held_.empty()) Schedule();
    }

    void Schedule() {
        if (posted_) return;
        posted_ = true;
        QMetaObject::invokeMethod(this, [this] { Next(); }, Qt::QueuedConnection);
    }

    void Next() {
        posted_ = false;
        if (holds_ > 0 || held_.empty()) return;
        // Inside a box that opened meanwhile, or while one is up: after it. Its loop being
        // left is seen when the loop below it next waits, or at the latest by the retry.
        if (LoopLevel() > level_ || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
            if (!retry_.isActive()) retry_.start();
            return;
        }
        retry_.stop();
        Held h = std::move(held_.front());
        held_.pop_front();
        h.command();
        if (holds_ == 0 && !held_.empty()) Schedule();
    }

    // Each time the thread is about to sleep, whether a held command's turn has come.
    void Watch() {
        if (watching_) return;
        retry_.setInterval(kRetryMs);
        retry_.setSingleShot(true);
        QObject::connect(&retry_, &QTimer::timeout, this, [this] { Schedule(); });
        auto* dispatcher = QAbstractEventDispatcher::instance(thread());
        if (!dispatcher) return;
        watching_ = true;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (holds_ == 0 && !held_.empty() && LoopLevel() <= level_ && !QApplication::activeModalWidget())
                Schedule();
        });
    }

    std::deque<Held> held_;
    int holds_ = 0;
    int level_ = 0;  // the event-loop depth where holding began
    bool posted_ = false;
    bool watching_ = false;
    QTimer retry_;
};

Queue& TheQueue() {
    // Lives as long as the application object: its events go with it.
    static QPointer<Queue> queue;
    if (!queue) {
        queue = new Queue;
        queue->setParent(QCoreApplication::instance());
    }
    return *queue;
}

}  // namespace

void RunCommand(std::function<void()> command, const QString& kind) { TheQueue().Run(std::move(command), kind); }

CommandHold HoldCommands() { return TheQueue().Hold(); }

bool CommandsWaiting() { return TheQueue().Waiting(); }

}  // namespace ui
