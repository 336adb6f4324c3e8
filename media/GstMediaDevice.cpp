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
#include "media/DeviceWorker.h"
#include "media/GstRef.h"
#include "media/LengthScan.h"
#include "media/PipelineJobs.h"
#include "media/Preparation.h"
#include "media/VideoFrames.h"
#include "platform/Failure.h"

namespace media {

namespace {

// How long a new output stream may wait before its first start.
constexpr auto kStaleOutput = std::chrono::milliseconds(200);

// The most an MPEG audio stream takes a millisecond (320 kbit/s): the size over it is
// less than the length of any such medium.
constexpr std::uint64_t kMaxBytesPerMs = 40;

// The sink element at the bottom of a sink bin (autoaudiosink holds the real one).
GstRef<GstElement> LeafSink(GstElement* sink) {
    GstRef<GstElement> e(GST_ELEMENT(gst_object_ref(sink)));
    while (GST_IS_BIN(e.get())) {
        auto sinks = SinksOf(GST_BIN(e.get()));
        if (sinks.empty()) break;
        e = std::move(sinks.front());
    }
    return e;
}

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
        if (!pipeline_) return;
        if (file_) file_->Cancel();
        if (scan_) platform::RunInBackground([scan = std::move(scan_)] {});  // joins its thread there
        DropPipeline();
        file_.reset();
        source_.reset();
        frame_ = QImage();
        const bool hadVideo = hasVideo_;
        hasVideo_ = false;
        run_ = Run::Stopped;
        lost_ = false;
        rect_ = QRect();
        if (hadVideo && display_) display_->ClearPicture();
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
            // A stream that has drained to its end is not always started again by the
            // server (PipeWire's pulse server leaves it silent now and then): the start
            // after the end gets a fresh one, which also stands at the start.
            if (rewind || (!everPlayed_ && std::chrono::steady_clock::now() - prerolledAt_ > kStaleOutput)) {
                if (rewind) {
                    ended_ = false;
                    lastPosition_ = 0;
                }
                Settle([rewind](GstElement* p, PipelineEvents& e, Deadline deadline) {
                    const bool broke = Reprime(p, e, deadline);
                    if (rewind) e.ended.store(broke);
                    gst_element_set_state(p, GST_STATE_PLAYING);
                    return Rewound{broke, false};
                }, rewind);
            } else {
                Job([](GstElement* p, PipelineEvents&) { gst_element_set_state(p, GST_STATE_PLAYING); });
            }
            run_ = Run::Playing;
            everPlayed_ = true;
        }
        Changed();
        if (done) done({});
    }

    void Pause(Report done) override {
        Need();
        const MediaMode mode = Mode();
        if (mode == MediaMode::Playing) {
            if (!lost_) Job([](GstElement* p, PipelineEvents&) { gst_element_set_state(p, GST_STATE_PAUSED); });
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
        if (!lost_) Job([](GstElement* p, PipelineEvents&) { gst_element_set_state(p, GST_STATE_PAUSED); });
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
        SettleLength();
        // The parsers' later estimates are not better than a length counted frame by frame;
        // a failed query keeps what was known.
        if (events_->durationChanged.exchange(false) && !lengthExact_) {
            if (const auto ms = QueryLengthMs(pipeline_.get()); ms && *ms > 0) length_ = *ms;
        }
        return length_;
    }

    bool LengthFinal() override {
        SettleLength();
        return !scan_;
    }

    std::int32_t Position() override {
        if (!pipeline_) return 0;
        NoteLoss();
        if (lost_) return lostAt_;
        SettleLength();
        if (AtEnd()) return length_;
        // A restart or seek on its way: the medium stands where it was sent.
        if (settling_ == 0) {
            gint64 best = -1;
            for (const auto& sink : positionSinks_) best = std::max(best, QueryPosition(sink.get()));
            if (best < 0) best = QueryPosition(pipeline_.get());
            if (best >= 0) lastPosition_ = ToMs(best);
        }
        // Position equals Length only once the medium has ended, and never passes it: a
        // medium of no length stands at 0, which the monitor takes as its end.
        if (lastPosition_ >= length_) return length_ > 0 ? length_ - 1 : 0;
        return lastPosition_;
    }

    MediaMode Mode() override {
        if (!pipeline_) return MediaMode::NotReady;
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

    bool Running() override { return Mode() == MediaMode::Playing && !pending_.prep && settling_ == 0 && !lost_; }
    bool IsOpen() const override { return pipeline_ != nullptr; }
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
        if (!hasVideo_ || rect == rect_) return;
        rect_ = rect;
        if (display_) display_->SetPictureRect(rect_);
        Changed();
    }

    void SetDisplay(VideoSurface* surface) override {
        if (surface == display_) return;
        if (hasVideo_ && display_) display_->ClearPicture();
        display_ = surface;
        if (hasVideo_ && display_) {
            display_->SetPictureRect(rect_);
            if (!frame_.isNull()) display_->ShowFrame(frame_);
        }
    }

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
        StartLength(m->length, m->streamEnd);
        if (hasVideo_) {
            // Until told otherwise the picture keeps its own size at the top left.
            rect_ = QRect(QPoint(0, 0), m->pictureSize);
            if (display_) display_->SetPictureRect(rect_);
            DeliverFrame(events_);
        }
        Changed();
        if (report) report({});
    }

    // A new pipeline for the same opened file on a new output, at the position the old one
    // lost; the old one is stopped first on the worker, then the new one made there.
    void StartRebuild(bool thenPlay, Report done) {
        events_->cancelled.store(true);  // nothing more is asked of the old pipeline
        events_->Wake();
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
        GstRef<GstElement> old(GST_ELEMENT(gst_object_ref(pipeline_.get())));
        worker_.Post([old = std::move(old), prep = pending_.prep] {
            // The sound server's connection is shared by every sink of one client name, and
            // a broken one is handed to the next sink for as long as a sink holds it.
            gst_element_set_state(old.get(), GST_STATE_NULL);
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
        if (p.wasEnded && p.at >= length_) {
            events_->ended.store(true);
            ended_ = true;
        }
        if (p.thenPlay && run_ == Run::Playing) {
            Job([](GstElement* e, PipelineEvents&) { gst_element_set_state(e, GST_STATE_PLAYING); });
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
        DropPipeline();
        pipeline_ = std::move(m.pipeline);
        events_ = m.events;
        videoSink_ = std::move(m.video);
        outputServer_ = m.server;
        everHadServer_ = everHadServer_ || (m.server && !options_.makeAudioSink);
        ended_ = false;
        everPlayed_ = false;
        settling_ = 0;
        prerolledAt_ = std::chrono::steady_clock::now();
        positionQuery_.reset(gst_query_new_position(GST_FORMAT_TIME));
        hasVideo_ = m.hasVideo;
        // Asking the sinks themselves is what the pipeline does, less its walk through
        // every bin on the way: a tenth of the cost at a thousand questions a second.
        if (m.hasAudio) positionSinks_.push_back(LeafSink(m.audio.get()));
        if (hasVideo_) positionSinks_.push_back(LeafSink(videoSink_.get()));
    }

    // The pipeline goes on the worker, after whatever was asked of it.
    void DropPipeline() {
        if (events_) {
            events_->cancelled.store(true);
            events_->Wake();
        }
        if (pipeline_)
            worker_.Post([p = std::move(pipeline_), sinks = std::move(positionSinks_), v = std::move(videoSink_)] {});
        pipeline_.reset();
        positionSinks_.clear();
        videoSink_.reset();
        positionQuery_.reset();
        events_.reset();
        ended_ = false;
        settling_ = 0;
    }

    // A step for the worker on the open pipeline; skipped once the medium is given up.
    template <class F>
    void Job(F f) {
        GstRef<GstElement> p(GST_ELEMENT(gst_object_ref(pipeline_.get())));
        worker_.Post([p = std::move(p), e = events_, f = std::move(f)] {
            if (!e->cancelled.load()) f(p.get(), *e);
        });
    }

    // A step that moves the medium (a restart, a seek): until it is done, Position stands
    // where the medium was sent and the end latch is the device's alone.
    template <class F>
    void Settle(F f, bool clearsEnd) {
        ++settling_;
        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        GstRef<GstElement> p(GST_ELEMENT(gst_object_ref(pipeline_.get())));
        worker_.Post([p = std::move(p), e = events_, f = std::move(f), deadline, clearsEnd, relay = relay_, this] {
            if (e->cancelled.load()) return;
            const Rewound r = f(p.get(), *e, deadline);
            relay->Post([this, e, r, clearsEnd] { Settled(e, r, clearsEnd); });
        });
    }

    void Settled(const PipelineEventsRef& e, Rewound r, bool clearsEnd) {
        if (e != events_) return;
        --settling_;
        if (clearsEnd) ended_ = r.broke;
        if (r.restarted) everPlayed_ = false;
        prerolledAt_ = std::chrono::steady_clock::now();
        Changed();
    }

    // The length the pipeline states at once; else a lower bound, with the exact length
    // counted alongside playback.
    void StartLength(std::optional<std::int32_t> stated, std::uint64_t streamEnd) {
        events_->durationChanged.store(false);
        lengthExact_ = false;
        if (stated) {
            length_ = *stated;
            return;
        }
        const std::uint64_t bound = std::max<std::uint64_t>(1, streamEnd / kMaxBytesPerMs);
        length_ = std::int32_t(std::min<std::uint64_t>(bound, INT32_MAX));
        scan_ = std::make_unique<LengthScan>(file_, source_, [relay = relay_, this, e = events_] {
            relay->Post([this, e] {
                if (scan_ && e == events_) Changed();
            });
        });
    }

    // Takes the counted length once it is in.
    void SettleLength() {
        if (!scan_ || !scan_->Done()) return;
        const auto ms = scan_->Wait(std::chrono::steady_clock::now());
        platform::RunInBackground([scan = std::move(scan_)] {});
        if (ms && *ms > 0) {
            length_ = *ms;
            lengthExact_ = true;
        } else if (const auto stated = QueryLengthMs(pipeline_.get()); stated && *stated > 0) {
            length_ = *stated;
        }
    }

    // The output of the open medium broke: where it stood is kept for the next start.
    void NoteLoss() {
        if (lost_ || !events_ || !events_->outputLost.load()) return;
        lost_ = true;
        lostAt_ = AtEnd() ? length_ : std::min(lastPosition_, std::max(length_ - 1, 0));
        if (run_ == Run::Playing && !pending_.prep) run_ = Run::Stopped;
    }

    // A server that breaks while the medium plays and answers again at once (a restart) is
    // played on; else the medium stands where the sound stopped until the next start.
    void OnOutputLost() {
        const bool wasPlaying = run_ == Run::Playing && !lost_;
        NoteLoss();
        if (!lost_ || !wasPlaying || pending_.prep) return;
        StartRebuild(true, {});  // nothing may answer yet: Play says so when the user asks
    }

    void Need() const {
        if (!pipeline_) throw Failure(kNoDeviceOpen);
    }

    bool AtEnd() {
        if (!ended_ && settling_ == 0 && events_->ended.load(std::memory_order_relaxed)) ended_ = true;
        return ended_;
    }

    gint64 QueryPosition(GstElement* e) {
        gint64 ns = -1;
        if (gst_element_query(e, positionQuery_.get())) gst_query_parse_position(positionQuery_.get(), nullptr, &ns);
        return ns;
    }

    // GUI thread, queued from the streaming thread.
    void DeliverFrame(const PipelineEventsRef& e) {
        // The prerolled picture of a medium still being prepared waits for Open to take it.
        if (e != events_) return;
        QImage image = TakeFrame(*e);
        if (image.isNull()) return;
        frame_ = image;
        if (display_) display_->ShowFrame(frame_);
    }

    GstDeviceOptions options_;
    QObject gui_;  // queued calls from other threads land here
    platform::GuiRelayRef relay_;
    DeviceWorker worker_;
    QTimer deadline_;
    Pending pending_;
    std::string fileName_;
    bool autoRewind_ = true;
    VideoSurface* display_ = nullptr;

    MediaFileRef file_;
    std::shared_ptr<const MediaSource> source_;
    PlaybinRef pipeline_;
    GstRef<GstElement> videoSink_;
    GstQueryRef positionQuery_;
    std::vector<GstRef<GstElement>> positionSinks_;
    PipelineEventsRef events_;
    Run run_ = Run::Stopped;
    bool ended_ = false;
    bool everPlayed_ = false;  // since the audio output's stream was made
    int settling_ = 0;         // restarts and seeks on the worker, not yet done
    std::chrono::steady_clock::time_point prerolledAt_;
    bool hasVideo_ = false;
    std::int32_t length_ = 0;
    bool lengthExact_ = false;  // counted frame by frame
    std::unique_ptr<LengthScan> scan_;
    bool outputServer_ = false;
    bool everHadServer_ = false;  // a server answered once: its absence is a failure now
    bool lost_ = false;           // the output broke; the next start makes a new one
    std::int32_t lostAt_ = 0;
    std::int32_t lastPosition_ = 0;
    QRect rect_;
    QImage frame_;
};

}  // namespace

std::unique_ptr<MediaDevice> CreateGstMediaDevice() { return CreateGstMediaDevice(GstDeviceOptions{}); }

std::unique_ptr<MediaDevice> CreateGstMediaDevice(GstDeviceOptions options) {
    return std::make_unique<GstMediaDevice>(std::move(options));
}

}  // namespace media
