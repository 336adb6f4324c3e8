#include "desktop/BusCommandGate.h"

#include <QApplication>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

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
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

void BusCommandGate::Submit(const QString& kind, std::function<void()> command) {
    if (ProgramBusy()) {
        Hold(kind, std::move(command));
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, kind, command = std::move(command)]() mutable { Run(kind, std::move(command)); },
        Qt::QueuedConnection);
}

void BusCommandGate::Run(const QString& kind, std::function<void()> command) {
    // A box may have opened between the call and its turn.
    if (ProgramBusy() || !held_.empty()) {
        Hold(kind, std::move(command));
        return;
    }
    command();
}

void BusCommandGate::Hold(const QString& kind, std::function<void()> command) {
    std::erase_if(held_, [&](const Held& h) { return h.kind == kind; });
    held_.push_back({kind, std::move(command)});
    const int level = LoopLevel();
    if (!retry_->isActive() || level < boxLevel_) boxLevel_ = level;
    quietOnce_ = false;
    retry_->start();
}

void BusCommandGate::TryRelease() {
    if (ProgramBusy()) {
        quietOnce_ = false;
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
    for (Held& h : ready)
        QMetaObject::invokeMethod(
            this, [this, kind = h.kind, command = std::move(h.command)]() mutable { Run(kind, std::move(command)); },
            Qt::QueuedConnection);
}

QStringList BusCommandGate::Waiting() const {
    QStringList kinds;
    for (const Held& h : held_) kinds << h.kind;
    return kinds;
}

}  // namespace desktop
