// The device itself, on the GUI thread: what is open, what was asked of it, and the answers
// the watcher asks for. Nothing here waits: a medium is prepared on a thread of its own
// (Preparation.cpp), its pipeline's state changes run on the device's worker
// (PipelineJobs.cpp), every read goes through the file's reader (FileReader.cpp), and what
// GStreamer's threads report arrives through PipelineEvents.
#include "media/GstDevice.h"

#include <gst/gst.h>

#include "media/GstRef.h"
#include "platform/Failure.h"

namespace media {

namespace {

// A server back this soon after the output was lost plays the track on by itself.
constexpr auto kPlayOnWithin = std::chrono::seconds(30);

}  // namespace

void GstMediaDevice::Close() {
    // A preparation under way is overtaken: its report never comes.
    if (pending_.prep) {
        pending_.prep->Cancel();
        pending_ = {};
        deadline_.stop();
    }
    starting_ = nullptr;
    ForgetLoss();
    if (!pipeline_.Open()) return;
    if (file_) file_->Cancel();
    length_.Reset();
    DropPipeline();
    file_.reset();
    source_.reset();
    video_.Stop();
    run_ = Run::Stopped;
    lost_ = false;
    Changed();
}

void GstMediaDevice::Play(Report done) {
    Need();
    ForgetLoss();
    NoteLoss();
    if (pending_.prep) {
        // A new output is on its way: it plays once it is in.
        pending_.thenPlay = true;
        run_ = Run::Playing;
    } else if (cameRound_ && ended_ && !lost_) {
        // The stream already plays on from the start.
        cameRound_ = false;
        ended_ = false;
        run_ = Run::Playing;
    } else if (lost_) {
        if (autoRewind_ && AtEnd()) {
            lostAt_ = 0;
            ended_ = false;
        }
        StartRebuild(true, std::move(done));
        return;
    } else {
        const bool rewind = autoRewind_ && AtEnd();
        const bool parked = std::exchange(parked_, false);
        const bool stale = !everPlayed_ && std::chrono::steady_clock::now() - prerolledAt_ > options_.staleOutput;
        run_ = Run::Playing;
        everPlayed_ = true;
        // A server that went away while the medium waited says so when it is asked to
        // start: a start with a report is reported once it is made.
        starting_ = std::move(done);
        std::function<void()> started;
        if (starting_) started = [this] { Started(); };
        // A stream that has drained to its end is not always started again by the
        // server (PipeWire's pulse server leaves it silent now and then): the start
        // after the end gets a fresh one, which also stands at the start.
        if (rewind || stale || parked) {
            // A fresh stream stands at the start: a medium sent elsewhere goes back there (a
            // parked one knows where it stood).
            const std::int32_t at = rewind ? 0 : Position();
            if (rewind) {
                ended_ = false;
                cameRound_ = false;
            }
            lastPosition_ = at;
            Settle(
                [rewind, parked, at](GstElement* p, PipelineEvents& e, Deadline deadline) {
                    bool broke = parked ? Unpark(p, e, deadline, rewind) : Reprime(p, e, deadline);
                    if (!parked && at > 0 && !broke) SeekAndWait(p, e, at, deadline, broke);
                    if (!broke && e.repeat.load()) broke = ArmLoop(p, e, deadline);
                    if (rewind) e.ended.store(broke);
                    gst_element_set_state(p, GST_STATE_PLAYING);
                    return Rewound{broke, false};
                },
                rewind, std::move(started));
        } else if (repeat_ && !events_->looping.load()) {
            Settle(
                [](GstElement* p, PipelineEvents& e, Deadline deadline) {
                    gst_element_set_state(p, GST_STATE_PAUSED);
                    const bool broke = ArmLoop(p, e, deadline);
                    gst_element_set_state(p, GST_STATE_PLAYING);
                    return Rewound{broke, false};
                },
                false, std::move(started));
        } else {
            pipeline_.SetState(GST_STATE_PLAYING, std::move(started));
        }
    }
    Changed();
    if (done) done({});
}

void GstMediaDevice::Halt() {
    if (lost_ || parked_ || !pipeline_.Open()) return;
    // Where it stands now is what Position says while it is halted.
    Position();
    if (pipeline_.HasVideo()) {
        pipeline_.SetState(GST_STATE_PAUSED);
        return;
    }
    parked_ = true;
    Settle(
        [](GstElement* p, PipelineEvents& e, Deadline) {
            Park(p, e);
            return Rewound{};
        },
        false);
}

void GstMediaDevice::SetRepeat(bool on) {
    repeat_ = on;
    if (!events_) return;
    events_->repeat.store(on);
    // Told too late: the medium has come round already, and stops at its end after all.
    if (!on && cameRound_ && ended_ && !lost_) {
        cameRound_ = false;
        Halt();
        run_ = Run::Stopped;
        Changed();
    }
}

void GstMediaDevice::Started() {
    Report done = std::move(starting_);
    starting_ = nullptr;
    if (!done) return;  // a new output took it over
    NoteLoss();
    if (lost_ && !pending_.prep) {
        resumeAfterLoss_ = false;
        StartRebuild(true, std::move(done));
        return;
    }
    done({});
}

void GstMediaDevice::Pause(Report done) {
    Need();
    ForgetLoss();
    const MediaMode mode = Mode();
    if (mode == MediaMode::Playing) {
        Halt();
        if (pending_.prep) pending_.thenPlay = false;
        run_ = Run::Paused;
    } else if (mode == MediaMode::Paused) {
        Play(std::move(done));
        return;
    }
    Changed();
    if (done) done({});
}

void GstMediaDevice::Stop() {
    Need();
    ForgetLoss();
    NoteLoss();
    Halt();
    if (pending_.prep) pending_.thenPlay = false;
    run_ = Run::Stopped;
    Changed();
}

void GstMediaDevice::Previous() {
    Need();
    ForgetLoss();
    NoteLoss();
    ended_ = false;
    cameRound_ = false;
    if (lost_) {
        lostAt_ = 0;
    } else if (parked_) {
        // Parked, it is made anew at its start by the next start.
        lastPosition_ = 0;
        Settle(
            [](GstElement*, PipelineEvents& e, Deadline) {
                e.parkedAt.store(0);
                e.ended.store(false);
                return Rewound{};
            },
            true);
    } else {
        lastPosition_ = 0;
        Settle([](GstElement* p, PipelineEvents& e, Deadline deadline) { return RewindPaused(p, e, deadline); },
               true);
        Halt();
    }
    run_ = Run::Stopped;
    Changed();
}

std::int32_t GstMediaDevice::Position() {
    if (!pipeline_.Open()) return 0;
    NoteLoss();
    if (lost_) return lostAt_;
    const std::int32_t length = length_.Known(pipeline_.Get());
    if (AtEnd()) return length;
    // A restart or seek on its way: the medium stands where it was sent. A halted one stands
    // where it was halted, though its pipeline halts on the worker a moment later.
    if (pipeline_.Settling() == 0 && run_ == Run::Playing) {
        if (const gint64 ns = pipeline_.Position(); ns >= 0) {
            const std::int32_t at = ToMs(ns);
            // The looping stream went back to its start: for the monitor, the track ended.
            if (const unsigned rounds = events_->rounds.load(); rounds != roundsSeen_ && at < lastPosition_) {
                roundsSeen_ = rounds;
                ended_ = cameRound_ = true;
                lastPosition_ = 0;
                return length;
            }
            lastPosition_ = at;
        }
    }
    // Position equals Length only once the medium has ended, and never passes it: a
    // medium of no length stands at 0, which the monitor takes as its end.
    if (lastPosition_ >= length) return length > 0 ? length - 1 : 0;
    return lastPosition_;
}

MediaMode GstMediaDevice::Mode() {
    if (!pipeline_.Open()) return MediaMode::NotReady;
    NoteLoss();
    switch (run_) {
    case Run::Playing:
        return AtEnd() ? MediaMode::Stopped : MediaMode::Playing;
    case Run::Paused:
        return MediaMode::Paused;
    case Run::Stopped:
        break;
    }
    return MediaMode::Stopped;
}

MediaTags GstMediaDevice::Tags() const {
    if (!events_) return {};
    std::lock_guard lock(events_->mutex);
    return {events_->title, events_->artist, events_->album};
}

void GstMediaDevice::NoteLoss() {
    if (lost_ || !events_ || !events_->outputLost.load()) return;
    lost_ = true;
    resumeAfterLoss_ = run_ == Run::Playing && !pending_.prep;
    const std::int32_t length = length_.Known(pipeline_.Get());
    lostAt_ = AtEnd() ? length : std::min(lastPosition_, std::max(length - 1, 0));
    if (run_ == Run::Playing && !pending_.prep) run_ = Run::Stopped;
}

void GstMediaDevice::OnOutputLost() {
    NoteLoss();
    if (!lost_ || !resumeAfterLoss_ || pending_.prep) return;
    resumeAfterLoss_ = false;
    WatchForServer();
    // A start waiting for its report is answered by the new output: nothing may answer
    // yet, and then that start fails with the device's text.
    StartRebuild(true, std::exchange(starting_, nullptr));
}

void GstMediaDevice::WatchForServer() {
    playOnReturn_ = true;
    lostWhen_ = std::chrono::steady_clock::now();
    serverWatch_.Start([this] { ServerChanged(); });
}

void GstMediaDevice::ServerChanged() {
    if (!playOnReturn_ || std::chrono::steady_clock::now() - lostWhen_ > kPlayOnWithin) {
        ForgetLoss();
        return;
    }
    // A rebuild under way, or one that found the server already: nothing more to do.
    if (pending_.prep || !lost_) return;
    StartRebuild(true, nullptr);
    Changed();
}

std::unique_ptr<MediaDevice> CreateGstMediaDevice() { return CreateGstMediaDevice(GstDeviceOptions{}); }

std::unique_ptr<MediaDevice> CreateGstMediaDevice(GstDeviceOptions options) {
    return std::make_unique<GstMediaDevice>(std::move(options));
}

}  // namespace media
