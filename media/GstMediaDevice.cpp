// The device itself, on the GUI thread: what is open, what was asked of it, and the answers
// the watcher asks for. Nothing here waits: a medium is prepared on a thread of its own
// (Preparation.cpp), its pipeline's state changes run on the device's worker
// (PipelineJobs.cpp), every read goes through the file's reader (FileReader.cpp), and what
// GStreamer's threads report arrives through PipelineEvents.
#include "media/GstMediaDevice.h"

#include <gst/gst.h>

#include <QImage>
#include <QObject>
#include <QTimer>
#include <vector>

#include "platform/Background.h"
#include "media/BusMessages.h"
#include "media/GstRef.h"
#include "media/MediaLog.h"
#include "media/OpenPipeline.h"
#include "media/MediaLength.h"
#include "media/PipelineJobs.h"
#include "media/Preparation.h"
#include "media/VideoLink.h"
#include "platform/Failure.h"

namespace media {

namespace {

// How long a new output stream may wait before its first start.
constexpr auto kStaleOutput = std::chrono::milliseconds(200);

enum class Run { Stopped, Playing, Paused };

class GstMediaDevice : public MediaDevice {
public:
    explicit GstMediaDevice(GstDeviceOptions options) : options_(std::move(options)), relay_(platform::GuiRelay::Make(&gui_)) {
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, &gui_, [this] { PreparationTimedOut(); });
    }
    ~GstMediaDevice() override {
        Close();
        relay_->Detach();
    }

    void Open(Report done) override {
        // The old medium goes first and at once, whatever the new one's preparation costs.
        Close();
        PrepareRequest r;
        r.name = fileName_;
        Pending p;
        p.report = std::move(done);
        StartPreparation(std::move(r), std::move(p),
                         [this](std::shared_ptr<PreparedMedium> m, const std::string& failure) {
                             Opened(std::move(m), failure);
                         });
    }

    void Close() override {
        // A preparation under way is overtaken: its report never comes.
        if (pending_.prep) {
            pending_.prep->Cancel();
            pending_ = {};
            deadline_.stop();
        }
        starting_ = nullptr;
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

    void Play(Report done) override {
        Need();
        NoteLoss();
        if (pending_.prep) {
            // A new output is on its way: it plays once it is in.
            pending_.thenPlay = true;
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
            const bool stale = !everPlayed_ && std::chrono::steady_clock::now() - prerolledAt_ > kStaleOutput;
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
            if (rewind || stale) {
                if (rewind) {
                    ended_ = false;
                    lastPosition_ = 0;
                }
                Settle(
                    [rewind](GstElement* p, PipelineEvents& e, Deadline deadline) {
                        const bool broke = Reprime(p, e, deadline);
                        if (rewind) e.ended.store(broke);
                        gst_element_set_state(p, GST_STATE_PLAYING);
                        return Rewound{broke, false};
                    },
                    rewind, std::move(started));
            } else {
                pipeline_.SetState(GST_STATE_PLAYING, std::move(started));
            }
        }
        Changed();
        if (done) done({});
    }

    // The start asked for with a report is made: one that found the output gone makes a
    // new one and starts that.
    void Started() {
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

    void Pause(Report done) override {
        Need();
        const MediaMode mode = Mode();
        if (mode == MediaMode::Playing) {
            if (!lost_) pipeline_.SetState(GST_STATE_PAUSED);
            if (pending_.prep) pending_.thenPlay = false;
            run_ = Run::Paused;
        } else if (mode == MediaMode::Paused) {
            Play(std::move(done));
            return;
        }
        Changed();
        if (done) done({});
    }

    void Stop() override {
        Need();
        NoteLoss();
        if (!lost_) pipeline_.SetState(GST_STATE_PAUSED);
        if (pending_.prep) pending_.thenPlay = false;
        run_ = Run::Stopped;
        Changed();
    }

    void Previous() override {
        Need();
        NoteLoss();
        ended_ = false;
        if (lost_) {
            lostAt_ = 0;
        } else {
            lastPosition_ = 0;
            Settle([](GstElement* p, PipelineEvents& e, Deadline deadline) { return RewindPaused(p, e, deadline); },
                   true);
        }
        run_ = Run::Stopped;
        Changed();
    }

    std::int32_t Length() override {
        Need();
        return length_.Get(pipeline_.Get(), events_->durationChanged.exchange(false));
    }

    bool LengthFinal() override { return length_.Final(); }

    std::int32_t Position() override {
        if (!pipeline_.Open()) return 0;
        NoteLoss();
        if (lost_) return lostAt_;
        const std::int32_t length = length_.Known(pipeline_.Get());
        if (AtEnd()) return length;
        // A restart or seek on its way: the medium stands where it was sent.
        if (pipeline_.Settling() == 0) {
            if (const gint64 ns = pipeline_.Position(); ns >= 0) lastPosition_ = ToMs(ns);
        }
        // Position equals Length only once the medium has ended, and never passes it: a
        // medium of no length stands at 0, which the monitor takes as its end.
        if (lastPosition_ >= length) return length > 0 ? length - 1 : 0;
        return lastPosition_;
    }

    MediaMode Mode() override {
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

    bool Running() override { return Mode() == MediaMode::Playing && !pending_.prep && pipeline_.Settling() == 0 && !lost_; }
    bool IsOpen() const override { return pipeline_.Open(); }
    bool Preparing() const override { return pending_.prep != nullptr; }

    MediaTags Tags() const override {
        if (!events_) return {};
        std::lock_guard lock(events_->mutex);
        return {events_->title, events_->artist, events_->album};
    }

    void SetFileName(const std::string& name) override { fileName_ = name; }
    std::string FileName() const override { return fileName_; }
    // Milliseconds (0) is the only format any medium here has.
    void SetTimeFormat(int) override {}
    int TimeFormat() const override { return 0; }

    void SetDisplayRect(const QRect& rect) override {
        if (video_.SetRect(rect)) Changed();
    }
    void SetDisplay(VideoSurface* surface) override { video_.SetDisplay(surface); }

    void SetAutoRewind(bool on) override { autoRewind_ = on; }

private:
    // A preparation under way, and what follows it.
    struct Pending {
        std::shared_ptr<Preparation> prep;
        Report report;
        bool rebuild = false;   // a new output for the open medium
        bool thenPlay = false;  // rebuild: start it once it is in
        std::int32_t at = 0;    // rebuild: where it stands
        bool wasEnded = false;  // rebuild
    };

    void StartPreparation(PrepareRequest r, Pending p, Preparation::Done done) {
        r.events = NewEvents();
        r.makeAudioSink = options_.makeAudioSink;
        r.deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        p.prep = Preparation::Make(std::move(r), relay_, std::move(done));
        pending_ = std::move(p);
        // Nothing holds a preparation past its deadline, not even a read that never returns.
        deadline_.start(int(options_.openDeadline.count()));
        if (!pending_.rebuild) Preparation::Start(pending_.prep);
        Changed();
    }

    Report EndPreparation() {
        deadline_.stop();
        Report report = std::move(pending_.report);
        pending_ = {};
        return report;
    }

    void PreparationTimedOut() {
        if (!pending_.prep) return;
        pending_.prep->Cancel();
        const bool rebuild = pending_.rebuild;
        Report report = EndPreparation();
        if (rebuild) run_ = Run::Stopped;
        Changed();
        if (report) report(kUnknownError);
    }

    void Opened(std::shared_ptr<PreparedMedium> m, const std::string& failure) {
        Report report = EndPreparation();
        if (!m || !failure.empty()) {
            Changed();
            if (report) report(failure.empty() ? kUnknownError : failure);
            return;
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

    // A new pipeline for the same opened file on a new output, at the position the old one
    // lost; the old one is stopped first on the worker, then the new one made there.
    void StartRebuild(bool thenPlay, Report done) {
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

    void Rebuilt(std::shared_ptr<PreparedMedium> m, const std::string& failure) {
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

    PipelineEventsRef NewEvents() {
        auto events = std::make_shared<PipelineEvents>();
        events->gui = relay_;
        events->deliver = [this](PipelineEventsRef e) { DeliverFrame(e); };
        events->changed = [this](PipelineEventsRef e) {
            if (e != events_) return;
            OnOutputLost();
            Changed();
        };
        return events;
    }

    void Adopt(PreparedMedium& m) {
        pipeline_.Adopt(m);
        events_ = m.events;
        outputServer_ = m.server;
        everHadServer_ = everHadServer_ || (m.server && !options_.makeAudioSink);
        ended_ = false;
        everPlayed_ = false;
        prerolledAt_ = std::chrono::steady_clock::now();
    }

    void DropPipeline() {
        pipeline_.Drop();
        events_.reset();
        ended_ = false;
    }

    // A step that moves the medium (a restart, a seek): until it is done, Position stands
    // where the medium was sent and the end latch is the device's alone.
    template <class F>
    void Settle(F step, bool clearsEnd, std::function<void()> after = {}) {
        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        pipeline_.Settle([step = std::move(step), deadline](GstElement* p, PipelineEvents& e) { return step(p, e, deadline); },
                         [this, clearsEnd, after](Rewound r) {
                             if (clearsEnd) ended_ = r.broke;
                             if (r.restarted) everPlayed_ = false;
                             prerolledAt_ = std::chrono::steady_clock::now();
                             Changed();
                             if (after) after();
                         });
    }

    // The output of the open medium broke: where it stood is kept for the next start.
    void NoteLoss() {
        if (lost_ || !events_ || !events_->outputLost.load()) return;
        lost_ = true;
        resumeAfterLoss_ = run_ == Run::Playing && !pending_.prep;
        const std::int32_t length = length_.Known(pipeline_.Get());
        lostAt_ = AtEnd() ? length : std::min(lastPosition_, std::max(length - 1, 0));
        if (run_ == Run::Playing && !pending_.prep) run_ = Run::Stopped;
    }

    // A server that breaks while the medium plays and answers again at once (a restart) is
    // played on; else the medium stands where the sound stopped until the next start.
    void OnOutputLost() {
        NoteLoss();
        if (!lost_ || !resumeAfterLoss_ || pending_.prep) return;
        resumeAfterLoss_ = false;
        // A start waiting for its report is answered by the new output: nothing may answer
        // yet, and then that start fails with the device's text.
        StartRebuild(true, std::exchange(starting_, nullptr));
    }

    void Need() const {
        if (!pipeline_.Open()) throw Failure(kNoDeviceOpen);
    }

    bool AtEnd() {
        if (!ended_ && pipeline_.Settling() == 0 && events_->ended.load(std::memory_order_relaxed)) ended_ = true;
        return ended_;
    }

    // GUI thread, queued from the streaming thread.
    void DeliverFrame(const PipelineEventsRef& e) {
        // The prerolled picture of a medium still being prepared waits for Open to take it.
        if (e == events_) video_.Deliver(*e);
    }

    GstDeviceOptions options_;
    QObject gui_;  // queued calls from other threads land here
    platform::GuiRelayRef relay_;
    QTimer deadline_;
    Pending pending_;
    std::string fileName_;
    bool autoRewind_ = true;
    VideoLink video_;

    MediaFileRef file_;
    std::shared_ptr<const MediaSource> source_;
    OpenPipeline pipeline_{relay_};
    PipelineEventsRef events_;  // the open pipeline's
    Run run_ = Run::Stopped;
    bool ended_ = false;
    bool everPlayed_ = false;  // since the audio output's stream was made
    std::chrono::steady_clock::time_point prerolledAt_;
    MediaLength length_;
    bool outputServer_ = false;
    bool everHadServer_ = false;  // a server answered once: its absence is a failure now
    bool lost_ = false;           // the output broke; the next start makes a new one
    bool resumeAfterLoss_ = false;  // it broke while playing: a new one plays on
    Report starting_;               // a start's report, once the start is made
    std::int32_t lostAt_ = 0;
    std::int32_t lastPosition_ = 0;
};

}  // namespace

std::unique_ptr<MediaDevice> CreateGstMediaDevice() { return CreateGstMediaDevice(GstDeviceOptions{}); }

std::unique_ptr<MediaDevice> CreateGstMediaDevice(GstDeviceOptions options) {
    return std::make_unique<GstMediaDevice>(std::move(options));
}

}  // namespace media
