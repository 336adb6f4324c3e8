#include "media/GstMediaDevice.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/stat.h>

#include <QImage>
#include <QObject>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "media/DibVideo.h"
#include "media/GstRef.h"
#include "media/MediaSource.h"
#include "media/MissingFormat.h"
#include "platform/Failure.h"

namespace media {

void EnsureGstInit() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::string MidiSoundFont() {
    EnsureGstInit();
    for (const char* name : {"TimGM6mb.sf2", "default-GM.sf2"}) {
        for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
            GCharPtr path(g_build_filename(*dir, "sounds", "sf2", name, nullptr));
            if (g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) return path.get();
        }
    }
    return {};
}

namespace {

constexpr const char* kStreamAppName = "Drovix Player";
// Measured: a one-voice piano tune at velocity 100 plays at -26.7 dBFS RMS (peak -15.5);
// the default 0.2 gives -40.7.
constexpr double kMidiGain = 1.0;
// How long a new output stream may wait before its first start.
constexpr auto kStaleOutput = std::chrono::milliseconds(200);

// autoaudiosink falls back to a fakesink of its own when no output works; whether that
// one keeps to the clock is its business, so the device puts its own in its place.
bool HasRealOutput(GstElement* autoSink) {
    bool real = false;
    GstIterator* it = gst_bin_iterate_sinks(GST_BIN(autoSink));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* child = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* f = gst_element_get_factory(child);
        const char* name = f ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)) : "";
        if (g_strcmp0(name, "fakesink") != 0 && g_strcmp0(name, "fakeaudiosink") != 0) real = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return real;
}

}  // namespace

GstElement* MakeDefaultAudioSink() {
    EnsureGstInit();
    // The sound server directly, named for desktop mixers; the name has to be set before
    // the sink first connects, which is when it goes to READY.
    if (GstElement* pulse = gst_element_factory_make("pulsesink", nullptr)) {
        gst_object_ref_sink(pulse);
        GstStructure* props = gst_structure_new("props", "application.name", G_TYPE_STRING, kStreamAppName,
                                                "media.role", G_TYPE_STRING, "music", nullptr);
        g_object_set(pulse, "client-name", kStreamAppName, "stream-properties", props, nullptr);
        gst_structure_free(props);
        if (gst_element_set_state(pulse, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) return pulse;
        gst_element_set_state(pulse, GST_STATE_NULL);
        gst_object_unref(pulse);
    }
    if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) {
        gst_object_ref_sink(sink);
        // The output is chosen when the sink goes to READY.
        if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE &&
            HasRealOutput(sink))
            return sink;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    g_object_set(fake, "sync", TRUE, nullptr);
    return fake;
}

namespace {

constexpr std::int32_t ToMs(gint64 ns) {
    if (ns <= 0) return 0;
    const gint64 ms = ns / GST_MSECOND;
    return ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms);
}

std::string GstOpenReadText() {
    GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ));
    return text && *text ? text.get() : kUnknownError;
}

// What GStreamer's threads report to the GUI thread about one open medium.
struct Shared {
    GstElement* pipeline = nullptr;  // only compared against, never used from here
    QObject* gui = nullptr;          // outlives the pipeline's threads

    std::mutex mutex;
    std::condition_variable cv;
    bool prerolled = false;
    bool failed = false;
    std::string error;
    std::string unsupported;  // a decoder was missing: what for, in plain words
    QImage frame;            // newest picture not yet taken by the GUI thread
    bool framePosted = false;

    std::atomic<bool> ended{false};
    std::atomic<bool> durationChanged{false};
    std::atomic<unsigned> errors{0};
    std::function<void(std::shared_ptr<Shared>)> deliver;  // runs on the GUI thread
    std::function<void(std::shared_ptr<Shared>)> changed;  // runs on the GUI thread
};

using SharedRef = std::shared_ptr<Shared>;

void DeleteSharedRef(gpointer p) { delete static_cast<SharedRef*>(p); }

// What the medium does by itself reaches the GUI thread's watcher at once.
void PostChanged(const SharedRef& s) {
    QMetaObject::invokeMethod(
        s->gui, [s] { s->changed(s); }, Qt::QueuedConnection);
}

// Runs on whichever thread posts; every message is handled here and dropped, so the
// bus never queues and the queries never have to drain it.
GstBusSyncReply OnBusMessage(GstBus*, GstMessage* msg, gpointer data) {
    const SharedRef& ref = *static_cast<SharedRef*>(data);
    Shared& s = *ref;
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ERROR: {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);  // the debug detail is not wanted
        GErrorRef owned(err);
        s.errors.fetch_add(1);
        {
            std::lock_guard lock(s.mutex);
            if (!s.failed) {
                s.failed = true;
                const bool missing = err && (g_error_matches(err, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN) ||
                                             g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND));
                if (missing && !s.unsupported.empty())
                    s.error = s.unsupported;
                else if (err && err->message)
                    s.error = err->message;
            }
        }
        // A medium that breaks while it plays has come to its end; the monitor would
        // otherwise wait for an end that never comes.
        s.ended.store(true);
        s.cv.notify_all();
        PostChanged(ref);
        break;
    }
    case GST_MESSAGE_EOS:
        s.ended.store(true);
        s.cv.notify_all();
        PostChanged(ref);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(msg) == GST_OBJECT_CAST(s.pipeline)) {
            {
                std::lock_guard lock(s.mutex);
                s.prerolled = true;
            }
            s.cv.notify_all();
        }
        break;
    case GST_MESSAGE_ELEMENT: {
        std::string text = UnsupportedFormatText(msg);
        if (!text.empty()) {
            std::lock_guard lock(s.mutex);
            if (s.unsupported.empty()) s.unsupported = std::move(text);
        }
        break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        s.durationChanged.store(true);
        s.cv.notify_all();
        PostChanged(ref);
        break;
    default:
        break;
    }
    // Dropping hands the message back to us.
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

QImage ImageFromSample(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return {};
    GstVideoFrame vf;
    if (!gst_video_frame_map(&vf, &info, buffer, GST_MAP_READ)) return {};
    // BGRx in memory is QImage's RGB32 on little-endian machines; the copy lets the
    // buffer go back to its pool at once.
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0)),
                 GST_VIDEO_FRAME_WIDTH(&vf), GST_VIDEO_FRAME_HEIGHT(&vf),
                 GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0), QImage::Format_RGB32);
    QImage copy = image.copy();
    gst_video_frame_unmap(&vf);
    return copy;
}

// Streaming thread: keep the newest picture and wake the GUI thread once for it.
void OfferFrame(const SharedRef& s, GstSample* sample) {
    if (!sample) return;
    QImage image = ImageFromSample(sample);
    gst_sample_unref(sample);
    if (image.isNull()) return;
    bool post;
    {
        std::lock_guard lock(s->mutex);
        s->frame = std::move(image);
        post = !s->framePosted;
        s->framePosted = true;
    }
    if (post) {
        QMetaObject::invokeMethod(
            s->gui, [s] { s->deliver(s); }, Qt::QueuedConnection);
    }
}

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
    OfferFrame(*static_cast<SharedRef*>(data), gst_app_sink_pull_sample(sink));
    return GST_FLOW_OK;
}

GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer data) {
    OfferFrame(*static_cast<SharedRef*>(data), gst_app_sink_pull_preroll(sink));
    return GST_FLOW_OK;
}

void OnElementSetup(GstElement*, GstElement* element, gpointer data) {
    GstElementFactory* f = gst_element_get_factory(element);
    if (!f || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), "fluiddec") != 0) return;
    const auto* soundFont = static_cast<const std::string*>(data);
    if (!soundFont->empty()) g_object_set(element, "soundfont", soundFont->c_str(), nullptr);
    // The synthesizer's own default leaves a one-voice tune some 20 dB under other media.
    g_object_set(element, "synth-gain", kMidiGain, nullptr);
}

// A Standard MIDI File, bare or wrapped in RIFF as RMID.
bool IsMidiFile(const std::string& fileName) {
    char head[12] = {};
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return (n >= 4 && std::memcmp(head, "MThd", 4) == 0) ||
           (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0);
}

// At that gain sixteen channels of full-velocity chords reach 8.6 times full scale. A
// memoryless compressor keeps everything under half scale as it is (a plain tune peaks near
// 0.17) and folds the rest into what is left: up to 25 times full scale stays below it.
GstElement* MakeMidiLimiter() {
    GstElement* limiter = gst_element_factory_make("audiodynamic", nullptr);
    if (limiter) g_object_set(limiter, "threshold", 0.5f, "ratio", 0.02f, nullptr);
    return limiter;
}

// playbin made the appsrc of a stream the device supplies itself.
void OnSourceSetup(GstElement*, GstElement* source, gpointer data) {
    if (GST_IS_APP_SRC(source)) (*static_cast<std::shared_ptr<const MediaSource>*>(data))->Setup(source);
}

// The decoder for 16-bit RGB pictures reads its format from the file's headers; the AVI
// reader gets its aspect ratios mended.
void OnDibSetup(GstElement*, GstElement* element, gpointer fileName) {
    ConfigureDibDecoder(element, *static_cast<const std::string*>(fileName));
    MendAviReader(element);
}

void DeleteString(gpointer data, GClosure*) { delete static_cast<std::string*>(data); }

void DeleteSourceRef(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<const MediaSource>*>(data); }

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
        source_ = ChooseMediaSource(fileName_);

        GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
        if (!pipeline) throw Failure(kUnknownError);
        GstRef<GstElement> owned(GST_ELEMENT(gst_object_ref_sink(pipeline)));

        auto shared = std::make_shared<Shared>();
        shared->pipeline = pipeline;
        shared->gui = &gui_;
        shared->deliver = [this](SharedRef s) { DeliverFrame(s); };
        shared->changed = [this](SharedRef s) {
            if (s == shared_) Changed();
        };

        GstElement* video = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
        g_object_set(video, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE,
                     "enable-last-sample", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = OnNewSample;
        callbacks.new_preroll = OnNewPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, new SharedRef(shared),
                                   DeleteSharedRef);

        GstElement* audio = options_.makeAudioSink ? options_.makeAudioSink() : MakeDefaultAudioSink();
        if (g_object_is_floating(audio)) gst_object_ref_sink(audio);
        GstRef<GstElement> audioOwned(audio);
        GstRef<GstElement> videoOwned(GST_ELEMENT(gst_object_ref(video)));
        g_object_set(pipeline, "uri", source_ ? kMediaSourceUri : uri.get(), "video-sink", video, "audio-sink", audio,
                     nullptr);
        if (source_)
            g_signal_connect_data(pipeline, "source-setup", G_CALLBACK(OnSourceSetup),
                                  new std::shared_ptr<const MediaSource>(source_), DeleteSourceRef, GConnectFlags(0));
        // Subtitles are not part of any medium here.
        guint flags = 0;
        g_object_get(pipeline, "flags", &flags, nullptr);
        g_object_set(pipeline, "flags", flags & ~0x4u /* text */, nullptr);
        g_signal_connect(pipeline, "element-setup", G_CALLBACK(OnElementSetup), &soundFont_);
        g_signal_connect_data(pipeline, "element-setup", G_CALLBACK(OnDibSetup), new std::string(fileName_),
                              DeleteString, GConnectFlags(0));
        if (IsMidiFile(fileName_)) {
            if (GstElement* limiter = MakeMidiLimiter()) g_object_set(pipeline, "audio-filter", limiter, nullptr);
        }

        GstRef<GstBus> bus(gst_element_get_bus(pipeline));
        gst_bus_set_sync_handler(bus.get(), OnBusMessage, new SharedRef(shared), DeleteSharedRef);

        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        const GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PAUSED);
        std::string refusal;
        bool refused = false;
        {
            std::unique_lock lock(shared->mutex);
            if (ret == GST_STATE_CHANGE_ASYNC)
                shared->cv.wait_until(lock, deadline, [&] { return shared->prerolled || shared->failed; });
            else if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL)
                shared->prerolled = true;
            if (shared->failed || !shared->prerolled || ret == GST_STATE_CHANGE_FAILURE) {
                refused = true;
                refusal = shared->error.empty() ? kUnknownError : shared->error;
            }
        }
        if (refused) {
            Dispose(owned.release());
            source_.reset();
            throw Failure(refusal);
        }

        Close();
        pipeline_ = owned.release();
        shared_ = std::move(shared);
        run_ = Run::Stopped;
        ended_ = false;
        everPlayed_ = false;
        prerolledAt_ = std::chrono::steady_clock::now();
        lastPosition_ = 0;
        positionQuery_ = gst_query_new_position(GST_FORMAT_TIME);
        gint nVideo = 0, nAudio = 0;
        g_object_get(pipeline_, "n-video", &nVideo, "n-audio", &nAudio, nullptr);
        hasVideo_ = nVideo > 0;
        // Asking the sinks themselves is what the pipeline does, less its walk through
        // every bin on the way: a tenth of the cost at a thousand questions a second.
        if (nAudio > 0) positionSinks_.emplace_back(LeafSink(audio));
        if (hasVideo_) positionSinks_.emplace_back(LeafSink(video));
        WaitForLength(deadline);
        if (hasVideo_) {
            // Until told otherwise the picture keeps its own size at the top left.
            rect_ = QRect(QPoint(0, 0), NaturalSize(video));
            if (display_) display_->SetPictureRect(rect_);
        }
        Changed();
    }

    void Close() override {
        if (!pipeline_) return;
        GstElement* pipeline = pipeline_;
        pipeline_ = nullptr;
        Dispose(pipeline);
        gst_query_unref(positionQuery_);
        positionQuery_ = nullptr;
        positionSinks_.clear();
        shared_.reset();
        source_.reset();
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
            gst_element_set_state(pipeline_, GST_STATE_PAUSED);
            run_ = Run::Paused;
        } else if (mode == MediaMode::Paused) {
            SetPlaying();
        }
        Changed();
    }

    void Stop() override {
        Need();
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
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
        // The parsers' later estimates are not better than a length counted frame by frame.
        if (shared_->durationChanged.exchange(false) && !lengthScanned_) ReadLength();
        return length_;
    }

    std::int32_t Position() override {
        if (!pipeline_) return 0;
        if (AtEnd()) return length_;
        gint64 best = -1;
        for (const auto& sink : positionSinks_) best = std::max(best, QueryPosition(sink.get()));
        if (best < 0) best = QueryPosition(pipeline_);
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
    void SetPlaying() {
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        run_ = Run::Playing;
        everPlayed_ = true;
    }

    // PulseAudio's stream clock runs on from its last timing report, and a stream that has
    // never played gets no report while it waits corked: when it starts, its clock has
    // jumped by the whole wait, and the audio sink writes that far ahead (a second's wait
    // is a second of silence). A stream that waited long is made anew instead: a new
    // preroll from READY, which also leaves the medium at its start, where it stood.
    void Reprime() {
        gst_element_set_state(pipeline_, GST_STATE_READY);
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        WaitForPreroll();
    }

    // Waits for the pipeline's preroll; true when it broke on the way.
    bool WaitForPreroll() {
        const unsigned errorsBefore = shared_->errors.load();
        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        while (gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_MSECOND) == GST_STATE_CHANGE_ASYNC &&
               shared_->errors.load() == errorsBefore && std::chrono::steady_clock::now() < deadline) {
        }
        prerolledAt_ = std::chrono::steady_clock::now();
        return shared_->errors.load() != errorsBefore;
    }

    void Need() const {
        if (!pipeline_) throw Failure(kNoDeviceOpen);
    }

    bool AtEnd() {
        if (!ended_ && shared_->ended.load(std::memory_order_relaxed)) ended_ = true;
        return ended_;
    }

    gint64 QueryPosition(GstElement* e) {
        gint64 ns = -1;
        if (gst_element_query(e, positionQuery_)) gst_query_parse_position(positionQuery_, nullptr, &ns);
        return ns;
    }

    // The sink element at the bottom of a sink bin (autoaudiosink holds the real one).
    static GstElement* LeafSink(GstElement* sink) {
        GstElement* e = GST_ELEMENT(gst_object_ref(sink));
        while (GST_IS_BIN(e)) {
            GstElement* child = nullptr;
            GstIterator* it = gst_bin_iterate_sinks(GST_BIN(e));
            GValue item = G_VALUE_INIT;
            if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
                child = GST_ELEMENT(g_value_dup_object(&item));
            g_value_unset(&item);
            gst_iterator_free(it);
            if (!child) break;
            gst_object_unref(e);
            e = child;
        }
        return e;
    }

    bool ReadLength() {
        gint64 ns = -1;
        // A failed query keeps what was known.
        const bool known = gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) && ns >= 0;
        if (known) length_ = ToMs(ns);
        return known;
    }

    // Length must be right from the start. A parser that estimates the length from the
    // bit rate (an MP3 without a header that gives it) knows it a moment after the
    // preroll when it has seen the whole file, or only seconds into playback when not;
    // then the file is parsed through on the side, which also gives the exact length.
    void WaitForLength(std::chrono::steady_clock::time_point deadline) {
        using std::chrono::steady_clock;
        length_ = 0;
        lengthScanned_ = false;
        const auto shortWait = std::min(deadline, steady_clock::now() + std::chrono::milliseconds(5));
        for (;;) {
            shared_->durationChanged.store(false);
            if (ReadLength()) return;
            if (steady_clock::now() >= shortWait) break;
            std::unique_lock lock(shared_->mutex);
            shared_->cv.wait_for(lock, std::chrono::milliseconds(2));
        }
        const gint64 ns = ScanLength(fileName_, source_.get(), deadline);
        if (ns >= 0) {
            length_ = ToMs(ns);
            lengthScanned_ = true;
        }
    }

    // The end of the last frame, found by running the file through its parsers at full
    // speed; -1 when that fails or the deadline comes first.
    static gint64 ScanLength(const std::string& fileName, const MediaSource* source,
                             std::chrono::steady_clock::time_point deadline) {
        GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
        GstElement* src = gst_element_factory_make(source ? "appsrc" : "filesrc", nullptr);
        GstElement* parse = gst_element_factory_make("parsebin", nullptr);
        if (!src || !parse) {
            if (src) gst_object_unref(gst_object_ref_sink(src));
            if (parse) gst_object_unref(gst_object_ref_sink(parse));
            return -1;
        }
        if (source)
            source->Setup(src);
        else
            g_object_set(src, "location", fileName.c_str(), nullptr);
        gst_bin_add_many(GST_BIN(pipeline.get()), src, parse, nullptr);
        gst_element_link(src, parse);
        // Every stream gets a sink of its own, so no stream stops the others.
        g_signal_connect(parse, "pad-added", G_CALLBACK(+[](GstElement* e, GstPad* pad, gpointer) {
                             GstElement* sink = gst_element_factory_make("fakesink", nullptr);
                             g_object_set(sink, "sync", FALSE, nullptr);
                             auto* bin = GST_BIN(GST_ELEMENT_PARENT(e));
                             gst_bin_add(bin, sink);
                             gst_element_sync_state_with_parent(sink);
                             GstRef<GstPad> sinkPad(gst_element_get_static_pad(sink, "sink"));
                             gst_pad_link(pad, sinkPad.get());
                         }),
                         nullptr);
        gint64 end = -1;
        if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
            GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                deadline - std::chrono::steady_clock::now());
            GstMessage* msg = gst_bus_timed_pop_filtered(
                bus.get(), left.count() > 0 ? GstClockTime(left.count()) : 0,
                GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS &&
                !gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &end))
                end = -1;
            if (msg) gst_message_unref(msg);
        }
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        return end;
    }

    // Seeks to the start with the pipeline paused and waits for the preroll there, so no
    // end from before the seek can slip in after the latch is cleared. A medium that
    // breaks again on the way counts as ended at once instead of holding the caller.
    void RewindPaused() {
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0)) {
            // A medium that cannot seek starts again from scratch.
            gst_element_set_state(pipeline_, GST_STATE_READY);
            gst_element_set_state(pipeline_, GST_STATE_PAUSED);
            everPlayed_ = false;
        }
        // The flush has waited for every streaming thread, so errors from before are in.
        const bool broke = WaitForPreroll();
        shared_->ended.store(broke);
        ended_ = broke;
        lastPosition_ = 0;
    }

    static QSize NaturalSize(GstElement* appsink) {
        QSize size;
        GstRef<GstPad> pad(gst_element_get_static_pad(appsink, "sink"));
        if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad.get()) : nullptr) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps)) size = QSize(info.width, info.height);
            gst_caps_unref(caps);
        }
        return size;
    }

    // Stops every thread of the pipeline before its callbacks' data can go.
    static void Dispose(GstElement* pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        GstRef<GstBus> bus(gst_element_get_bus(pipeline));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        gst_object_unref(pipeline);
    }

    // GUI thread, queued from the streaming thread.
    void DeliverFrame(const SharedRef& s) {
        QImage image;
        {
            std::lock_guard lock(s->mutex);
            image = std::move(s->frame);
            s->frame = QImage();
            s->framePosted = false;
        }
        if (s != shared_ || image.isNull()) return;
        frame_ = image;
        if (display_) display_->ShowFrame(frame_);
    }

    GstDeviceOptions options_;
    QObject gui_;  // queued calls from GStreamer's threads land here
    std::string fileName_;
    std::string soundFont_;
    bool autoRewind_ = true;
    VideoSurface* display_ = nullptr;

    GstElement* pipeline_ = nullptr;
    std::shared_ptr<const MediaSource> source_;
    GstQuery* positionQuery_ = nullptr;
    std::vector<GstRef<GstElement>> positionSinks_;
    SharedRef shared_;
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
