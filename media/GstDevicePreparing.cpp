// A medium prepared for the device, or a new output for the open one, and taken over on
// the GUI thread once it is ready; the deadline of each preparation.
#include <gst/gst.h>

#include "media/GstDevice.h"
#include "platform/Failure.h"

namespace media {

void GstMediaDevice::Open(Report done) {
    // The old medium goes first and at once, whatever the new one's preparation costs.
    Close();
    PrepareRequest r;
    r.name = fileName_;
    // A sink of the device's own is one the early preparation did not make.
    r.early = EarlyPreparation::Take(fileName_);
    if (r.early && options_.makeAudioSink) {
        platform::RunInBackground([e = std::move(r.early)] { e->Cancel(); });
    }
    Pending p;
    p.report = std::move(done);
    StartPreparation(std::move(r), std::move(p),
                     [this](std::shared_ptr<PreparedMedium> m, const std::string& failure) {
                         Opened(std::move(m), failure);
                     });
}

void GstMediaDevice::StartPreparation(PrepareRequest r, Pending p, Preparation::Done done) {
    r.events = NewEvents();
    r.overlay = video_.OverlayTarget();
    r.makeAudioSink = options_.makeAudioSink;
    r.deadline = std::chrono::steady_clock::now() + options_.openDeadline;
    p.prep = Preparation::Make(std::move(r), relay_, std::move(done));
    pending_ = std::move(p);
    // Nothing holds a preparation past its deadline, not even a read that never returns.
    deadline_.start(int(options_.openDeadline.count()));
    if (!pending_.rebuild) Preparation::Start(pending_.prep);
    Changed();
}

Report GstMediaDevice::EndPreparation() {
    deadline_.stop();
    Report report = std::move(pending_.report);
    pending_ = {};
    return report;
}

void GstMediaDevice::PreparationTimedOut() {
    if (!pending_.prep) return;
    pending_.prep->Cancel();
    const bool rebuild = pending_.rebuild;
    Report report = EndPreparation();
    if (rebuild) run_ = Run::Stopped;
    Changed();
    if (report) report(kUnknownError);
}

void GstMediaDevice::Opened(std::shared_ptr<PreparedMedium> m, const std::string& failure) {
    Report report = EndPreparation();
    if (!m || !failure.empty()) {
        Changed();
        if (report) report(failure.empty() ? kUnknownError : failure);
        return;
    }
    if (m->relay) {
        // Prepared before this device: its events learn where to report now.
        Wire(*m->events);
        m->relay->Attach(&gui_);
        earlyRelay_ = std::move(m->relay);
    }
    file_ = m->file;
    source_ = m->source;
    Adopt(*m);
    run_ = Run::Stopped;
    lastPosition_ = 0;
    // A server gone since the last medium: nothing can be heard until one answers.
    lost_ = !outputServer_ && everHadServer_;
    lostAt_ = 0;
    if (lost_) events_->outputLost.store(true);
    events_->durationChanged.store(false);
    length_.Start(m->length, m->streamEnd, file_, source_, [relay = relay_, this, e = events_] {
        relay->Post([this, e] {
            if (e == events_) Changed();
        });
    });
    if (m->hasVideo) video_.Start(m->pictureSize, *events_);
    Changed();
    if (report) report({});
}

void GstMediaDevice::StartRebuild(bool thenPlay, Report done) {
    PrepareRequest r;
    r.file = file_;
    r.source = source_;
    r.seekTo = lostAt_;
    Pending p;
    p.report = std::move(done);
    p.rebuild = true;
    p.thenPlay = thenPlay;
    p.at = lostAt_;
    p.wasEnded = ended_;
    StartPreparation(std::move(r), std::move(p),
                     [this](std::shared_ptr<PreparedMedium> m, const std::string& failure) {
                         Rebuilt(std::move(m), failure);
                     });
    if (thenPlay) run_ = Run::Playing;
    // The sound server's connection is shared by every sink of one client name, and a
    // broken one is handed to the next sink for as long as a sink holds it: the old
    // pipeline stops before the new one is made.
    pipeline_.Retire([prep = pending_.prep] {
        if (!prep->Cancelled()) Preparation::Run(prep);
    });
}

void GstMediaDevice::Rebuilt(std::shared_ptr<PreparedMedium> m, const std::string& failure) {
    const Pending p = std::move(pending_);
    EndPreparation();
    std::string refusal = failure;
    if (m && refusal.empty() && !m->server && everHadServer_) refusal = kNoSoundServer;
    if (!m || !refusal.empty()) {
        if (run_ == Run::Playing) run_ = Run::Stopped;
        Changed();
        if (p.report) p.report(refusal.empty() ? kUnknownError : refusal);
        return;
    }
    Adopt(*m);
    lost_ = false;
    ForgetLoss();
    lastPosition_ = p.at;
    if (p.wasEnded && p.at >= length_.Known(pipeline_.Get())) {
        events_->ended.store(true);
        ended_ = true;
    }
    if (p.thenPlay && run_ == Run::Playing) {
        pipeline_.SetState(GST_STATE_PLAYING);
        everPlayed_ = true;
    }
    Changed();
    if (p.report) p.report({});
}

PipelineEventsRef GstMediaDevice::NewEvents() {
    auto events = std::make_shared<PipelineEvents>();
    events->gui = relay_;
    Wire(*events);
    return events;
}

void GstMediaDevice::Wire(PipelineEvents& events) {
    events.repeat.store(repeat_);
    events.deliver = [this](PipelineEventsRef e) { DeliverFrame(e); };
    events.reshaped = [this](PipelineEventsRef e) {
        if (e == events_) video_.Reshape(*e);
    };
    events.changed = [this](PipelineEventsRef e) {
        if (e != events_) return;
        OnOutputLost();
        Changed();
    };
}

void GstMediaDevice::Adopt(PreparedMedium& m) {
    pipeline_.Adopt(m);
    events_ = m.events;
    outputServer_ = m.server;
    everHadServer_ = everHadServer_ || (m.server && !options_.makeAudioSink);
    ended_ = false;
    cameRound_ = false;
    parked_ = false;
    roundsSeen_ = 0;
    everPlayed_ = false;
    prerolledAt_ = m.prerolledAt;
    Adopted();
}

void GstMediaDevice::DropPipeline() {
    pipeline_.Drop();
    events_.reset();
    ended_ = false;
}

}  // namespace media
