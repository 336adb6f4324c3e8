// The device itself: one playbin per open medium, its transport and what the watcher asks.
// GStreamer's threads report through PipelineEvents (BusMessages.cpp, VideoFrames.cpp);
// the rest of a medium's set-up lives beside this file, one concern each.
#include "media/GstMediaDevice.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <QImage>
#include <QObject>
#include <vector>

#include "media/BusMessages.h"
#include "media/DibVideo.h"
#include "media/GstRef.h"
#include "media/LengthScan.h"
#include "media/MediaSource.h"
#include "media/Playbin.h"
#include "media/PipelineEvents.h"
#include "media/VideoFrames.h"
#include "platform/Failure.h"

namespace media {

namespace {

// How long a new output stream may wait before its first start.
constexpr auto kStaleOutput = std::chrono::milliseconds(200);

std::string GstOpenReadText() {
    GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ));
    return text && *text ? text.get() : kUnknownError;
}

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
    explicit GstMediaDevice(GstDeviceOptions options) : options_(std::move(options)) {}
    ~GstMediaDevice() override { Close(); }

    void Open() override {
        // What plays goes on until the next medium is ready to take over, so an Open while
        // a track plays is heard as soon as the new one can sound, not a preroll later.
        try {
            OpenNext();
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close() override {
        if (!pipeline_) return;
        pipeline_.reset();
        positionQuery_.reset();
        positionSinks_.clear();
        events_.reset();
        frame_ = QImage();
        const bool hadVideo = hasVideo_;
        hasVideo_ = false;
        ended_ = false;
        run_ = Run::Stopped;
        rect_ = QRect();
        if (hadVideo && display_) display_->ClearPicture();
        Changed();
    }

    void Play() override {
        Need();
        if (autoRewind_ && AtEnd()) {
            RewindPaused();
        }
        if (!everPlayed_ && std::chrono::steady_clock::now() - prerolledAt_ > kStaleOutput) Reprime();
        SetPlaying();
        Changed();
    }

    void Pause() override {
        Need();
        const MediaMode mode = Mode();
        if (mode == MediaMode::Playing) {
            gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
            run_ = Run::Paused;
        } else if (mode == MediaMode::Paused) {
            SetPlaying();
        }
        Changed();
    }

    void Stop() override {
        Need();
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        run_ = Run::Stopped;
        Changed();
    }

    void Previous() override {
        Need();
        RewindPaused();
        run_ = Run::Stopped;
        Changed();
    }

    std::int32_t Length() override {
        Need();
        // The parsers' later estimates are not better than a length counted frame by frame;
        // a failed query keeps what was known.
        if (events_->durationChanged.exchange(false) && !lengthScanned_) {
            if (const auto ms = QueryLengthMs(pipeline_.get())) length_ = *ms;
        }
        return length_;
    }

    std::int32_t Position() override {
        if (!pipeline_) return 0;
        if (AtEnd()) return length_;
        gint64 best = -1;
        for (const auto& sink : positionSinks_) best = std::max(best, QueryPosition(sink.get()));
        if (best < 0) best = QueryPosition(pipeline_.get());
        if (best >= 0) lastPosition_ = ToMs(best);
        // Position equals Length only once the medium has ended, and never passes it: a
        // medium of no length stands at 0, which the monitor takes as its end.
        if (lastPosition_ >= length_) return length_ > 0 ? length_ - 1 : 0;
        return lastPosition_;
    }

    MediaMode Mode() override {
        if (!pipeline_) return MediaMode::NotReady;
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
    void OpenNext() {
        EnsureGstInit();
        if (soundFont_.empty()) soundFont_ = MidiSoundFont();
        RegisterDibDecoder();

        // A name that is not a plain file (a FIFO blocks the opening thread for good,
        // before any deadline could help) is refused the way GStreamer refuses what it
        // cannot read. Directories are left to GStreamer, which says so itself.
        struct stat st;
        if (::stat(fileName_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            throw Failure(GstOpenReadText());

        GError* uriError = nullptr;
        GCharPtr uri(gst_filename_to_uri(fileName_.c_str(), &uriError));
        GErrorRef uriErrorOwned(uriError);
        if (!uri) throw Failure(uriError && uriError->message ? uriError->message : kUnknownError);

        // Files GStreamer would misread are handed over re-timed or re-shaped.
        const std::shared_ptr<const MediaSource> source = ChooseMediaSource(fileName_);

        auto events = std::make_shared<PipelineEvents>();
        events->gui = &gui_;
        events->deliver = [this](PipelineEventsRef e) { DeliverFrame(e); };
        events->changed = [this](PipelineEventsRef e) {
            if (e == events_) Changed();
        };
        GstRef<GstElement> video = MakeFrameSink(events);
        if (!video) throw Failure(kUnknownError);
        GstRef<GstElement> audio =
            Owned(options_.makeAudioSink ? options_.makeAudioSink() : MakeDefaultAudioSink());
        PlaybinRef pipeline =
            MakePlaybin({uri.get(), source, fileName_, &soundFont_, audio.get(), video.get()});
        events->pipeline = pipeline.get();
        WatchBus(pipeline.get(), events);

        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        const std::string refusal = Preroll(pipeline.get(), *events, deadline);
        if (!refusal.empty()) {
            pipeline.reset();
            throw Failure(refusal);
        }

        Close();
        pipeline_ = std::move(pipeline);
        events_ = std::move(events);
        run_ = Run::Stopped;
        ended_ = false;
        everPlayed_ = false;
        prerolledAt_ = std::chrono::steady_clock::now();
        lastPosition_ = 0;
        positionQuery_.reset(gst_query_new_position(GST_FORMAT_TIME));
        gint nVideo = 0, nAudio = 0;
        g_object_get(pipeline_.get(), "n-video", &nVideo, "n-audio", &nAudio, nullptr);
        hasVideo_ = nVideo > 0;
        // Asking the sinks themselves is what the pipeline does, less its walk through
        // every bin on the way: a tenth of the cost at a thousand questions a second.
        if (nAudio > 0) positionSinks_.push_back(LeafSink(audio.get()));
        if (hasVideo_) positionSinks_.push_back(LeafSink(video.get()));
        const MediaLength length = WaitForLength(pipeline_.get(), *events_, fileName_, source.get(), deadline);
        length_ = length.ms;
        lengthScanned_ = length.scanned;
        if (hasVideo_) {
            // Until told otherwise the picture keeps its own size at the top left.
            rect_ = QRect(QPoint(0, 0), NaturalSize(video.get()));
            if (display_) display_->SetPictureRect(rect_);
        }
        Changed();
    }

    // Brings a new medium to PAUSED; what it was refused with, or empty when it is ready.
    static std::string Preroll(GstElement* pipeline, PipelineEvents& events,
                               std::chrono::steady_clock::time_point deadline) {
        const GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PAUSED);
        if (ret == GST_STATE_CHANGE_ASYNC)
            events.WaitUntil(deadline, [&] { return events.prerolled.load() || events.failed.load(); });
        else if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL)
            events.prerolled.store(true);
        std::lock_guard lock(events.mutex);
        if (events.failed.load() || !events.prerolled.load() || ret == GST_STATE_CHANGE_FAILURE)
            return events.error.empty() ? kUnknownError : events.error;
        return {};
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
    void Reprime() {
        gst_element_set_state(pipeline_.get(), GST_STATE_READY);
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        WaitForPreroll();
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
        QImage image = TakeFrame(*e);
        if (e != events_ || image.isNull()) return;
        frame_ = image;
        if (display_) display_->ShowFrame(frame_);
    }

    GstDeviceOptions options_;
    QObject gui_;  // queued calls from GStreamer's threads land here
    std::string fileName_;
    std::string soundFont_;
    bool autoRewind_ = true;
    VideoSurface* display_ = nullptr;

    PlaybinRef pipeline_;
    GstQueryRef positionQuery_;
    std::vector<GstRef<GstElement>> positionSinks_;
    PipelineEventsRef events_;
    Run run_ = Run::Stopped;
    bool ended_ = false;
    bool everPlayed_ = false;  // since the audio output's stream was made
    std::chrono::steady_clock::time_point prerolledAt_;
    bool hasVideo_ = false;
    std::int32_t length_ = 0;
    bool lengthScanned_ = false;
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
