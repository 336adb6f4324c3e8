#include "player/MonitorSchedule.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>

#include "media/MediaDevice.h"

namespace player {

namespace {

// How much earlier than the soonest possible change to wake: the device's clock may run
// a little ahead of ours (a sound card's crystal is off by well under 0.1 %; this allows
// 0.4 %). Each wake measures afresh, so the margin shrinks as the change draws near and
// the last millisecond is ticked on its own. Every wake costs a tick: a band of a
// four-minute song takes three ticks, where a sixteenth took five.
std::int64_t Margin(std::int64_t distance) { return 1 + distance / 256; }

}  // namespace

MonitorSchedule::MonitorSchedule(QTimer* timer, media::MediaDevice* device, const StripState& strip,
                                 QObject* parent)
    : QObject(parent), timer_(timer), device_(device), strip_(strip) {
    now_ = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
    device_->SetChangeListener([this] {
        Touch();
        if (watcher_) watcher_();
    });
    // Commands, dialogs and error boxes all return to some event loop, nested or not,
    // before it sleeps (or, spun without sleeping, before its next round); that is where
    // a change they made is seen.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MonitorSchedule::Check);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &MonitorSchedule::Check);
    }
    seen_ = Current();
}

MonitorSchedule::~MonitorSchedule() { device_->SetChangeListener({}); }

MonitorSchedule::Key MonitorSchedule::Current() const {
    return {strip_, timer_->isActive()};
}

std::int64_t MonitorSchedule::Now() const { return now_(); }

void MonitorSchedule::SetClockForTesting(std::function<std::int64_t()> nowMs) {
    now_ = std::move(nowMs);
    lastTick_ = std::numeric_limits<std::int64_t>::min() / 2;
    due_ = kNever;
}

void MonitorSchedule::SetEnabled(bool on) {
    enabled_ = on;
    if (!on && timer_->interval() != 1) timer_->setInterval(1);
    Touch();
}

void MonitorSchedule::Tick(const std::function<void()>& tick) {
    lastTick_ = Now();
    inTick_ = true;
    // Planned even when the tick fails, so a failing tick does not leave the timer asleep.
    struct After {
        MonitorSchedule* s;
        ~After() {
            s->inTick_ = false;
            s->Planned();
        }
    } after{this};
    tick();
}

void MonitorSchedule::Arm(std::int64_t due) {
    due_ = due;
    seen_ = Current();
    if (!enabled_) return;
    // A monitor switched off keeps the plain interval, so whatever switches it on gets
    // its first tick a millisecond later at the latest.
    if (!timer_->isActive()) {
        if (timer_->interval() != 1) timer_->setInterval(1);
        return;
    }
    // "Never" is a day: timers far longer than that are not handled well everywhere.
    constexpr std::int64_t kDay = 24 * 3600 * 1000;
    const std::int64_t wait = due == kNever ? kDay : std::clamp<std::int64_t>(due - Now(), 0, kDay);
    // Restarts the countdown from now.
    timer_->setInterval(static_cast<int>(wait));
}

void MonitorSchedule::Touch() {
    if (inTick_) return;  // the tick's own plan sees it
    Arm(std::max(Now(), lastTick_ + 1));
}

void MonitorSchedule::Check() {
    if (!(Current() == seen_)) Touch();
}

void MonitorSchedule::Planned() {
    const std::int64_t soon = lastTick_ + 1;
    // A medium on its way, or one whose length is still a lower bound: no tick can change
    // anything before the device reports.
    if (enabled_ && timer_->isActive() && (device_->Preparing() || (device_->IsOpen() && !device_->LengthFinal()))) {
        Arm(kNever);
        return;
    }
    if (!enabled_ || !timer_->isActive() || !device_->IsOpen()) {
        Arm(soon);
        return;
    }
    const std::int64_t length = device_->Length();
    const std::int64_t position = device_->Position();
    std::int64_t next = kNever;
    for (const PositionWatch* part : watched_) next = std::min(next, part->NextPosition(position, length));
    // The next tick ends the track or moves a part on.
    if (next <= position) {
        Arm(soon);
        return;
    }
    if (!device_->Running() || next == kNever) {
        Arm(kNever);
        return;
    }
    // The first position at which a tick would change anything, reached no sooner than
    // one millisecond per unit from now.
    const std::int64_t distance = next - position;
    Arm(std::max(soon, lastTick_ + distance - Margin(distance)));
}

}  // namespace player
