#include "desktop/BusCommandGate.h"

#include <QApplication>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "ui/Commands.h"

namespace desktop {

namespace {
// Often enough that a held command follows its box at once to the eye, rarely enough
// to cost nothing while a box waits for the user.
constexpr int kRetryMs = 30;

int LoopLevel() { return QThread::currentThread()->loopLevel(); }
}  // namespace

BusCommandGate::BusCommandGate(QObject* parent) : QObject(parent), retry_(new QTimer(this)) {
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &BusCommandGate::TryRelease);
}

bool BusCommandGate::ProgramBusy() {
    // Commands that wait behind one that goes on later wait here too, one of a kind, so a
    // flood keeps one whichever of the two it meets.
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr ||
           ui::CommandsWaiting();
}

void BusCommandGate::Submit(const QString& kind, std::function<void()> command) {
    Held h{kind, ++arrivals_, 0, std::move(command)};
    if (ProgramBusy())
        Hold(std::move(h));
    else
        Queue(std::move(h));
}

void BusCommandGate::Queue(Held h) {
    h.level = LoopLevel();
    ++queued_;
    QMetaObject::invokeMethod(
        this,
        [this, h = std::move(h)]() mutable {
            --queued_;
            Run(std::move(h));
        },
        Qt::QueuedConnection);
}

void BusCommandGate::Run(Held h) {
    // A box may have opened between the call and its turn, or closed with its loop still
    // on the way out: a loop runs every event already posted before it ends.
    if (ProgramBusy() || !held_.empty() || LoopLevel() > h.level) {
        Hold(std::move(h));
        return;
    }
    // Behind a command that goes on later, in turn with clicks and keys.
    ui::RunCommand(std::move(h.command), h.kind);
}

void BusCommandGate::Hold(Held h) {
    // A command that was on its way when a box opened may come after a later one of its
    // kind that was held at once: the later one stays.
    auto same = std::find_if(held_.begin(), held_.end(), [&](const Held& o) { return o.kind == h.kind; });
    if (same != held_.end()) {
        if (same->arrival > h.arrival) return;
        held_.erase(same);
    }
    auto place = std::find_if(held_.begin(), held_.end(), [&](const Held& o) { return o.arrival > h.arrival; });
    held_.insert(place, std::move(h));
    if (!retry_->isActive()) {
        boxLevel_ = LoopLevel();
        quietOnce_ = false;
        retry_->start();
    } else if (ProgramBusy()) {
        SeeBox();
    }
}

void BusCommandGate::SeeBox() {
    boxLevel_ = std::min(boxLevel_, LoopLevel());
    quietOnce_ = false;
}

void BusCommandGate::TryRelease() {
    if (ProgramBusy()) {
        SeeBox();
        return;
    }
    // Still at the closed box's depth: its loop is on its way out. Two quiet turns in a
    // row mean the box had no loop of its own.
    if (LoopLevel() >= boxLevel_ && !quietOnce_) {
        quietOnce_ = true;
        return;
    }
    retry_->stop();
    std::vector<Held> ready;
    ready.swap(held_);
    // One event each, as they came: a failure ends its own command only.
    for (Held& h : ready) Queue(std::move(h));
}

QStringList BusCommandGate::Waiting() const {
    QStringList kinds;
    for (const Held& h : held_) kinds << h.kind;
    return kinds;
}

}  // namespace desktop
