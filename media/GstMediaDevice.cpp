// The device itself: one playbin per open medium, its transport and what the watcher asks.
// GStreamer's threads report through PipelineEvents (BusMessages.cpp, VideoFrames.cpp);
// the rest of a medium's set-up lives beside this file, one concern each.
#include "media/GstMediaDevice.h"

#include <gst/gst.h>

#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <list>
#include <thread>
#include <vector>

#include "media/AudioOutput.h"
#include "media/BusMessages.h"
#include "media/DibVideo.h"
#include "media/GstRef.h"
#include "media/LengthScan.h"
#include "media/MediaFile.h"
#include "media/MediaSource.h"
#include "media/Playbin.h"
#include "media/PipelineEvents.h"
#include "media/VideoFrames.h"
#include "media/VideoOverlay.h"
#include "platform/Failure.h"

namespace media {

namespace {

// How long a new output stream may wait before its first start.
constexpr auto kStaleOutput = std::chrono::milliseconds(200);

// The most an MPEG audio stream takes a millisecond (320 kbit/s): the size over it is
// less than the length of any such medium, so the strip cannot be due to move before it.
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

// A thread that says when it is done, joined when it goes.
class Worker {
public:
    template <class F>
    explicit Worker(F f)
        : done_(std::make_shared<std::atomic<bool>>(false)),
          thread_([f = std::move(f), done = done_]() mutable {
              f();
              done->store(true);
          }) {}
    ~Worker() {
        if (thread_.joinable()) thread_.join();
    }
    Worker(Worker&&) = delete;
    bool Done() const { return done_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> done_;
    std::thread thread_;
};

class GstMediaDevice : public MediaDevice {
public:
    explicit GstMediaDevice(GstDeviceOptions options) : options_(std::move(options)) {}
    ~GstMediaDevice() override {
        Close();
        workers_.clear();  // joins: their pipelines still post to gui_
    }

    void Open() override {
        // The old medium goes first and at once, whatever the new one's preparation costs.
        Close();
        try {
            OpenNext();
        } catch (const Overtaken&) {
            throw;  // what overtook it owns the device now
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close() override {
        // An Open still waiting for its medium is overtaken: it ends with nothing to show.
        if (waiting_) {
            waiting_->overtaken = true;
            waiting_->loop->quit();
            waiting_.reset();
        }
        scan_.reset();
        if (!pipeline_) {
            file_.reset();
            source_.reset();
            return;
        }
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

    void Play() override {
        Need();
        NoteLoss();
        if (autoRewind_ && AtEnd()) {
            if (lost_) {
                lostAt_ = 0;
                ended_ = false;
            } else {
                // A stream that has drained to its end is not always started again by the
                // server (PipeWire's pulse server leaves it silent now and then): the start
                // after the end gets a fresh one, which also stands at the start.
                const bool broke = Reprime();
                events_->ended.store(broke);
                ended_ = broke;
                lastPosition_ = 0;
            }
        }
        if (lost_) {
            Rebuild();
        } else if (!everPlayed_ && std::chrono::steady_clock::now() - prerolledAt_ > kStaleOutput) {
            Reprime();
        }
        SetPlaying();
        // A server that went away while the medium waited says so when it is asked to start.
        NoteLoss();
        if (lost_) {
            Rebuild();
            SetPlaying();
        }
        Changed();
    }

    void Pause() override {
        Need();
        const MediaMode mode = Mode();
        if (mode == MediaMode::Playing) {
            gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
            run_ = Run::Paused;
        } else if (mode == MediaMode::Paused) {
            if (lost_) Rebuild();
            SetPlaying();
        }
        Changed();
    }

    void Stop() override {
        Need();
        NoteLoss();
        if (!lost_) gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        run_ = Run::Stopped;
        Changed();
    }

    void Previous() override {
        Need();
        NoteLoss();
        if (lost_) {
            lostAt_ = 0;
            ended_ = false;
        } else {
            RewindPaused();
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

    std::int32_t Position() override {
        if (!pipeline_) return 0;
        NoteLoss();
        if (lost_) return lostAt_;
        if (AtEnd()) {
            SettleLength();
            return length_;
        }
        gint64 best = -1;
        for (const auto& sink : positionSinks_) best = std::max(best, QueryPosition(sink.get()));
        if (best < 0) best = QueryPosition(pipeline_.get());
        if (best >= 0) lastPosition_ = ToMs(best);
        SettleLength();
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

    bool IsOpen() const override { return pipeline_ != nullptr; }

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
    void SetLengthParts(int parts) override { lengthParts_ = std::max(parts, 1); }

private:
    // A pipeline for the open file, prerolled and not yet the device's.
    struct Prepared {
        PlaybinRef pipeline;
        PipelineEventsRef events;
        GstRef<GstElement> audio, video;
        bool server = false;  // its sound reaches a server (or a sink the device was given)
    };

    void OpenNext() {
        EnsureGstInit();
        if (soundFont_.empty()) soundFont_ = MidiSoundFont();
        RegisterDibDecoder();
        // The one time the name is looked up: every reader from here on reads this file.
        MediaFileRef file = MediaFile::Open(fileName_);
        // X11: the sink draws into the surface's own window, handed over from this thread.
        overlay_ = display_ ? display_->OverlayTarget() : VideoSurface::Overlay{};

        // What reading the file costs (re-timing, a walk through its chunks) is spent on a
        // thread of its own, and the preroll on GStreamer's: the windows answer meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        auto job = std::make_shared<SourceJob>();
        ReapWorkers();
        workers_.emplace_back([job, file] {
            try {
                // Files GStreamer would misread are handed over re-timed or re-shaped.
                job->source = ChooseMediaSource(file);
            } catch (const std::exception& e) {
                job->failure = e.what();
            }
            job->done.store(true);
        });
        if (!WaitInLoop(deadline, [&] { return job->done.load(); })) throw Failure(kUnknownError);
        if (!job->failure.empty()) throw Failure(job->failure);
        Prepared p = Prepare(NewEvents(), file, job->source, deadline, true);
        file_ = std::move(file);
        source_ = std::move(job->source);
        Adopt(std::move(p));
        run_ = Run::Stopped;
        lastPosition_ = 0;
        // A server gone since the last medium: nothing can be heard until one answers.
        lost_ = !outputServer_ && everHadServer_;
        lostAt_ = 0;
        if (lost_) events_->outputLost.store(true);
        StartLength();
        if (hasVideo_) {
            // Until told otherwise the picture keeps its own size at the top left.
            rect_ = QRect(QPoint(0, 0), NaturalSize(videoSink_.get()));
            if (display_) display_->SetPictureRect(rect_);
            DeliverFrame(events_);
            ShowShape(events_);
        }
        Changed();
    }

    // Makes a pipeline for the open file and brings it to PAUSED; throws Failure with the
    // refusal.
    // Waits for the preroll in the event loop when `inLoop`, else on the spot.
    Prepared Prepare(PipelineEventsRef events, const MediaFileRef& file, std::shared_ptr<const MediaSource> source,
                     std::chrono::steady_clock::time_point deadline, bool inLoop) {
        Prepared p;
        p.events = events;
        p.video = MakeOverlaySink(events, overlay_);
        if (!p.video) p.video = MakeFrameSink(events);
        if (!p.video) throw Failure(kUnknownError);
        if (options_.makeAudioSink) {
            p.audio = Owned(options_.makeAudioSink());
            p.server = true;
        } else {
            AudioOutput output = MakeAudioOutput(file->Name());
            p.audio = std::move(output.sink);
            p.server = output.server;
        }
        p.pipeline = MakePlaybin({file, std::move(source), &soundFont_, p.audio.get(), p.video.get()});
        events->pipeline = p.pipeline.get();
        events->audioSink = p.audio.get();
        WatchBus(p.pipeline.get(), events);
        const std::string refusal = Preroll(p.pipeline.get(), *events, deadline, inLoop);
        if (!refusal.empty()) throw Failure(refusal);
        return p;
    }

    PipelineEventsRef NewEvents() {
        auto events = std::make_shared<PipelineEvents>();
        events->gui = &gui_;
        events->deliver = [this](PipelineEventsRef e) { DeliverFrame(e); };
        events->reshaped = [this](PipelineEventsRef e) { ShowShape(e); };
        events->changed = [this](PipelineEventsRef e) {
            if (e != events_) return;
            OnOutputLost();
            Changed();
        };
        return events;
    }

    // The source of a medium, chosen on a worker thread.
    struct SourceJob {
        std::atomic<bool> done{false};
        std::shared_ptr<const MediaSource> source;  // once done
        std::string failure;                        // once done
    };

    // An Open waiting in the event loop; a later Open or Close overtakes it.
    struct Waiting {
        QEventLoop* loop = nullptr;
        bool overtaken = false;
    };

    // Runs the event loop until done() holds or the deadline passes (false). Throws
    // Overtaken when a later command overtook the Open meanwhile, or the program is ending.
    template <class Done>
    bool WaitInLoop(std::chrono::steady_clock::time_point deadline, Done done) {
        if (done()) return true;
        QEventLoop loop;
        auto me = std::make_shared<Waiting>();
        me->loop = &loop;
        waiting_ = me;
        // What is waited for is told on other threads; a look every few milliseconds costs
        // nothing beside a preroll.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || std::chrono::steady_clock::now() >= deadline) loop.quit();
        });
        poll.start();
        // A loop started while the program ends returns at once with -1.
        const int code = loop.exec();
        if (waiting_ == me) waiting_.reset();
        if (me->overtaken || code == -1) throw Overtaken();
        if (done()) return true;
        // Nothing else ends the loop early but the quit that ends the program.
        if (std::chrono::steady_clock::now() < deadline) throw Overtaken();
        return false;
    }

    // Joins the workers that are done; the destructor joins all (each ends by its deadline).
    void ReapWorkers() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->Done()) it = workers_.erase(it);
            else ++it;
        }
    }

    void Adopt(Prepared p) {
        DropPipeline();
        pipeline_ = std::move(p.pipeline);
        events_ = std::move(p.events);
        videoSink_ = std::move(p.video);
        outputServer_ = p.server;
        everHadServer_ = everHadServer_ || (p.server && !options_.makeAudioSink);
        ended_ = false;
        everPlayed_ = false;
        prerolledAt_ = std::chrono::steady_clock::now();
        positionQuery_.reset(gst_query_new_position(GST_FORMAT_TIME));
        gint nVideo = 0, nAudio = 0;
        g_object_get(pipeline_.get(), "n-video", &nVideo, "n-audio", &nAudio, nullptr);
        hasVideo_ = nVideo > 0;
        // Asking the sinks themselves is what the pipeline does, less its walk through
        // every bin on the way: a tenth of the cost at a thousand questions a second.
        if (nAudio > 0) positionSinks_.push_back(LeafSink(p.audio.get()));
        if (hasVideo_) positionSinks_.push_back(LeafSink(videoSink_.get()));
    }

    void DropPipeline() {
        pipeline_.reset();
        positionQuery_.reset();
        positionSinks_.clear();
        events_.reset();
        videoSink_.reset();
        ended_ = false;
    }

    // The length the pipeline states at once; else a lower bound, with the exact length
    // counted alongside playback and taken before the strip can be due to move.
    void StartLength() {
        events_->durationChanged.store(false);
        lengthExact_ = false;
        if (const auto stated = QueryLengthMs(pipeline_.get())) {
            length_ = *stated;
            return;
        }
        const std::uint64_t bound = std::max<std::uint64_t>(1, file_->StreamEnd() / kMaxBytesPerMs);
        length_ = std::int32_t(std::min<std::uint64_t>(bound, INT32_MAX));
        scanDueAt_ = length_ / lengthParts_;
        scan_ = std::make_unique<LengthScan>(file_, source_, [this] {
            QMetaObject::invokeMethod(&gui_, [this] { if (scan_) Changed(); }, Qt::QueuedConnection);
        });
    }

    // Takes the counted length once it is in, or waits for it when the strip could be due
    // to move.
    void SettleLength() {
        if (!scan_) return;
        if (!scan_->Done() && lastPosition_ < scanDueAt_ && !AtEnd()) return;
        const auto ms = scan_->Wait(std::chrono::steady_clock::now() + options_.openDeadline);
        scan_.reset();
        if (ms && *ms > 0) {
            length_ = *ms;
            lengthExact_ = true;
        } else if (const auto stated = QueryLengthMs(pipeline_.get()); stated && *stated > 0) {
            length_ = *stated;
        }
    }

    // Brings a new medium to PAUSED; what it was refused with, or empty when it is ready.
    std::string Preroll(GstElement* pipeline, PipelineEvents& events, std::chrono::steady_clock::time_point deadline,
                        bool inLoop) {
        const GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PAUSED);
        const auto answered = [&] {
            return events.prerolled.load() || events.failed.load() || events.outputLost.load();
        };
        if (ret == GST_STATE_CHANGE_ASYNC) {
            if (inLoop)
                WaitInLoop(deadline, answered);
            else
                events.WaitUntil(deadline, answered);
        }
        else if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL)
            events.prerolled.store(true);
        std::lock_guard lock(events.mutex);
        if (events.outputLost.load() && !events.failed.load()) return kNoSoundServer;
        if (events.failed.load() || !events.prerolled.load() || ret == GST_STATE_CHANGE_FAILURE)
            return events.error.empty() ? kUnknownError : events.error;
        return {};
    }

    // The output of the open medium broke: where it stood is kept for the next start.
    void NoteLoss() {
        if (lost_ || !events_ || !events_->outputLost.load()) return;
        lost_ = true;
        lostAt_ = AtEnd() ? length_ : std::min(lastPosition_, std::max(length_ - 1, 0));
        if (run_ == Run::Playing) run_ = Run::Stopped;
    }

    // A server that breaks while the medium plays and answers again at once (a restart) is
    // played on; else the medium stands where the sound stopped until the next start.
    void OnOutputLost() {
        const bool wasPlaying = run_ == Run::Playing && !lost_;
        NoteLoss();
        if (!lost_ || !wasPlaying) return;
        try {
            Rebuild();
            SetPlaying();
        } catch (const Failure&) {
            // Nothing answers yet; Play says so when the user asks.
        }
    }

    // A new pipeline for the same opened file on a new output, at the position the old one
    // lost; the old one, stopped, stays until the new one is ready. Throws Failure when no
    // server answers.
    void Rebuild() {
        const std::int32_t at = lostAt_;
        const bool wasEnded = ended_;
        // The sound server's connection is shared by every sink of one client name, and a
        // broken one is handed to the next sink for as long as a sink holds it.
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        Prepared p = Prepare(NewEvents(), file_, source_, std::chrono::steady_clock::now() + options_.openDeadline, false);
        if (!p.server && everHadServer_) throw Failure(kNoSoundServer);
        Adopt(std::move(p));
        lost_ = false;
        lastPosition_ = at;
        if (at > 0) {
            gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(at) * GST_MSECOND);
            WaitForPreroll();
        }
        if (wasEnded && at >= length_) {
            events_->ended.store(true);
            ended_ = true;
        }
    }

    void SetPlaying() {
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
        run_ = Run::Playing;
        everPlayed_ = true;
    }
    // PulseAudio's stream clock runs on from its last timing report, and a stream that has
    // never played gets no report while it waits corked: when it starts, its clock has
    // jumped by the whole wait, and the audio sink writes that far ahead (a second's wait
    // is a second of silence). A stream that waited long is made anew instead: a new
    // preroll from READY, which also leaves the medium at its start, where it stood.
    // True when the medium broke on the way.
    bool Reprime() {
        gst_element_set_state(pipeline_.get(), GST_STATE_READY);
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        return WaitForPreroll();
    }

    // Waits for the pipeline's state change or flushing seek to finish; true when it broke
    // on the way.
    bool WaitForPreroll() {
        const unsigned errorsBefore = events_->errors.load();
        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        events_->WaitUntil(deadline, [&] {
            return events_->errors.load() != errorsBefore ||
                   gst_element_get_state(pipeline_.get(), nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC;
        });
        prerolledAt_ = std::chrono::steady_clock::now();
        return events_->errors.load() != errorsBefore;
    }

    void Need() const {
        if (!pipeline_) throw Failure(kNoDeviceOpen);
    }

    bool AtEnd() {
        if (!ended_ && events_->ended.load(std::memory_order_relaxed)) ended_ = true;
        return ended_;
    }

    gint64 QueryPosition(GstElement* e) {
        gint64 ns = -1;
        if (gst_element_query(e, positionQuery_.get())) gst_query_parse_position(positionQuery_.get(), nullptr, &ns);
        return ns;
    }

    // Seeks to the start with the pipeline paused and waits for the preroll there, so no
    // end from before the seek can slip in after the latch is cleared. A medium that
    // breaks again on the way counts as ended at once instead of holding the caller.
    void RewindPaused() {
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        if (!gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0)) {
            // A medium that cannot seek starts again from scratch.
            gst_element_set_state(pipeline_.get(), GST_STATE_READY);
            gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
            everPlayed_ = false;
        }
        // The flush has waited for every streaming thread, so errors from before are in.
        const bool broke = WaitForPreroll();
        events_->ended.store(broke);
        ended_ = broke;
        lastPosition_ = 0;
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

    // GUI thread: the overlay sink's picture has its shape; the surface places its window.
    void ShowShape(const PipelineEventsRef& e) {
        if (e != events_ || !display_) return;
        if (const QSize shape = PictureShape(*e); !shape.isEmpty()) display_->ShowPictureShape(shape);
    }

    GstDeviceOptions options_;
    VideoSurface::Overlay overlay_;  // the surface's native window, taken at Open
    QObject gui_;  // queued calls from GStreamer's threads land here
    std::shared_ptr<Waiting> waiting_;  // the Open waiting now
    std::list<Worker> workers_;
    std::string fileName_;
    std::string soundFont_;
    bool autoRewind_ = true;
    int lengthParts_ = kDefaultLengthParts;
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
    std::chrono::steady_clock::time_point prerolledAt_;
    bool hasVideo_ = false;
    std::int32_t length_ = 0;
    bool lengthExact_ = false;  // counted frame by frame
    std::unique_ptr<LengthScan> scan_;
    std::int32_t scanDueAt_ = 0;  // the position from which Length must be exact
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
