#include "media/Preparation.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <future>
#include <string_view>

#include "media/AudioOutput.h"
#include "media/BusMessages.h"
#include "media/DibVideo.h"
#include "media/GstMediaDevice.h"
#include "media/LengthScan.h"
#include "media/MediaDevice.h"
#include "media/MediaSource.h"
#include "media/MidiLoop.h"
#include "media/MidiSynth.h"
#include "media/VideoFrames.h"
#include "media/VideoOverlay.h"
#include "platform/Failure.h"

namespace media {

namespace {

// Brings a new pipeline to PAUSED; what it was refused with, or empty when it is ready.
std::string Preroll(GstElement* pipeline, PipelineEvents& events, std::chrono::steady_clock::time_point deadline) {
    const GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    const auto answered = [&] {
        return events.prerolled.load() || events.failed.load() || events.outputLost.load() || events.cancelled.load();
    };
    if (ret == GST_STATE_CHANGE_ASYNC)
        events.WaitUntil(deadline, answered);
    else if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL)
        events.prerolled.store(true);
    std::lock_guard lock(events.mutex);
    if (events.outputLost.load() && !events.failed.load()) return kNoSoundServer;
    if (events.failed.load() || !events.prerolled.load() || ret == GST_STATE_CHANGE_FAILURE)
        return events.error.empty() ? kUnknownError : events.error;
    return {};
}

// A flushing seek of a prerolled pipeline, waited for like its preroll.
void SeekPrerolled(GstElement* pipeline, PipelineEvents& events, std::int32_t ms,
                   std::chrono::steady_clock::time_point deadline) {
    const unsigned errorsBefore = events.errors.load();
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(ms) * GST_MSECOND))
        return;
    events.WaitUntil(deadline, [&] {
        return events.cancelled.load() || events.errors.load() != errorsBefore ||
               gst_element_get_state(pipeline, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC;
    });
}

// A file whose kind holds no pictures (MIDI, WAVE, MPEG audio, FLAC): its pipeline gets no
// X sink, which would connect to the display as the pipeline starts, for nothing.
bool SoundOnly(const MediaFile& file) {
    unsigned char head[12] = {};
    if (file.ReadAt(0, reinterpret_cast<char*>(head), sizeof head) < sizeof head) return false;
    const std::string_view magic(reinterpret_cast<const char*>(head), 4), kind(reinterpret_cast<const char*>(head) + 8, 4);
    if (magic == "MThd" || magic == "fLaC" || magic.substr(0, 3) == "ID3") return true;
    if (magic == "RIFF") return kind == "WAVE" || kind == "RMID";
    return head[0] == 0xff && (head[1] & 0xe0) == 0xe0;  // an MPEG audio frame
}

// An output made for a medium whose preparation ends before it takes it.
struct UnusedOutput {
    std::future<AudioOutput> made;
    ~UnusedOutput() {
        if (!made.valid()) return;
        if (GstRef<GstElement> sink = made.get().sink) gst_element_set_state(sink.get(), GST_STATE_NULL);
    }
};

// Looked up once, on the first preparation's thread; the synthesizers keep its address.
const std::string* SoundFont() {
    static const std::string font = MidiSoundFont();
    return &font;
}

}  // namespace

Preparation::Preparation(PrepareRequest request, platform::GuiRelayRef relay, Done done)
    : request_(std::move(request)), relay_(std::move(relay)), done_(std::move(done)), events_(request_.events),
      ownsFile_(!request_.file) {}

std::shared_ptr<Preparation> Preparation::Make(PrepareRequest request, platform::GuiRelayRef relay, Done done) {
    return std::shared_ptr<Preparation>(new Preparation(std::move(request), std::move(relay), std::move(done)));
}

void Preparation::Start(const std::shared_ptr<Preparation>& self) {
    platform::RunInBackground([self] { Run(self); });
}

void Preparation::Cancel() {
    done_ = nullptr;
    events_->cancelled.store(true);
    events_->Wake();
    if (!ownsFile_) return;
    std::lock_guard lock(mutex_);
    if (file_) file_->Cancel();
}

std::shared_ptr<PreparedMedium> Preparation::Produce(std::string& failure) {
    try {
        return Build();
    } catch (const std::exception& e) {
        failure = *e.what() ? e.what() : kUnknownError;
    }
    return nullptr;
}

void Preparation::Run(const std::shared_ptr<Preparation>& self) {
    std::string failure;
    std::shared_ptr<PreparedMedium> made = self->Produce(failure);
    if (self->Cancelled()) return;  // what was made goes with `made`, off the GUI thread
    self->relay_->Post([self, made = std::move(made), failure] {
        if (!self->Cancelled()) self->done_(made, failure);
    });
}

std::shared_ptr<PreparedMedium> Preparation::Build() {
    PrepareRequest& r = request_;
    if (r.early) {
        if (std::shared_ptr<PreparedMedium> m = r.early->Claim(r, events_)) return m;
        r.early.reset();
        if (Cancelled()) return nullptr;
    }
    EnsureGstInit();
    RegisterDibDecoder();
    // The sound server is connected to while the file is opened and sniffed.
    UnusedOutput output;
    if (!r.makeAudioSink) output.made = std::async(std::launch::async, MakeAudioOutput, r.file ? r.file->Name() : r.name);
    auto p = std::make_shared<PreparedMedium>();
    p->events = events_;
    if (r.file) {
        p->file = r.file;
        p->source = r.source;
    } else {
        // The one time the name is looked up: every reader from here on reads this file.
        p->file = MediaFile::Open(r.name);
        {
            std::lock_guard lock(mutex_);
            file_ = p->file;
        }
        if (Cancelled()) p->file->Cancel();
        // Files GStreamer would misread are handed over re-timed or re-shaped.
        p->source = ChooseMediaSource(p->file);
    }
    if (Cancelled()) return nullptr;
    if (SoundOnly(*p->file)) p->video = Owned(gst_element_factory_make("fakesink", nullptr));
    if (!p->video) p->video = MakeOverlaySink(events_, r.overlay);
    if (!p->video) p->video = MakeFrameSink(events_);
    if (!p->video) throw Failure(kUnknownError);
    if (r.makeAudioSink) {
        p->audio = WithVolume(Owned(r.makeAudioSink()));
        p->server = true;
    } else {
        AudioOutput made = output.made.get();
        p->audio = std::move(made.sink);
        p->server = made.server;
    }
    p->pipeline = MakePlaybin({p->file, p->source, SoundFont(), p->audio.get(), p->video.get()});
    events_->pipeline = p->pipeline.get();
    events_->audioSink = p->audio.get();
    WatchBus(p->pipeline.get(), events_);
    if (IsMidiFile(*p->file)) LoopMidiOnOneSynth(p->pipeline.get(), events_);
    const std::string refusal = Preroll(p->pipeline.get(), *events_, r.deadline);
    if (Cancelled()) return nullptr;
    if (!refusal.empty()) throw Failure(refusal);
    if (r.seekTo > 0) SeekPrerolled(p->pipeline.get(), *events_, r.seekTo, r.deadline);
    p->prerolledAt = std::chrono::steady_clock::now();
    gint nVideo = 0, nAudio = 0;
    g_object_get(p->pipeline.get(), "n-video", &nVideo, "n-audio", &nAudio, nullptr);
    p->hasVideo = nVideo > 0;
    p->hasAudio = nAudio > 0;
    p->length = QueryLengthMs(p->pipeline.get());
    p->streamEnd = p->file->StreamEnd();
    if (p->hasVideo) p->pictureSize = NaturalSize(p->video.get());
    return p;
}

std::optional<FileIdentity> IdentityOf(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

namespace {

std::mutex earlyMutex;
std::shared_ptr<EarlyPreparation> early;  // under earlyMutex, until taken or dropped
bool earlyClosed = false;                 // under earlyMutex: an Open or Drop came

}  // namespace

void EarlyPreparation::Run(const std::string& name) {
    std::shared_ptr<EarlyPreparation> self(new EarlyPreparation(name));
    // Nothing posts to the GUI thread before a device takes the medium over.
    platform::GuiRelayRef relay = platform::GuiRelay::Make(nullptr);
    PrepareRequest r;
    r.name = name;
    r.events = std::make_shared<PipelineEvents>();
    r.events->gui = relay;
    r.deadline = std::chrono::steady_clock::now() + GstDeviceOptions{}.openDeadline;
    self->prep_ = Preparation::Make(std::move(r), relay, nullptr);
    {
        std::lock_guard lock(earlyMutex);
        if (earlyClosed) return;
        early = self;
    }
    // A file replaced while it was opened has no identity: no Open takes it.
    const std::optional<FileIdentity> before = IdentityOf(name);
    std::string failure;
    std::shared_ptr<PreparedMedium> m = self->prep_->Produce(failure);
    const std::optional<FileIdentity> after = IdentityOf(name);
    if (m) m->relay = relay;
    PipelineEventsRef waiter;
    {
        std::lock_guard lock(self->mutex_);
        self->done_ = true;
        // A failure is found again by the Open, in its own words as ever.
        if (failure.empty() && !self->prep_->Cancelled()) self->medium_ = std::move(m);
        if (before && before == after) self->identity_ = before;
        waiter = self->waiter_;
    }
    if (waiter) waiter->Wake();
}

std::shared_ptr<EarlyPreparation> EarlyPreparation::Take(const std::string& name) {
    std::shared_ptr<EarlyPreparation> taken;
    {
        std::lock_guard lock(earlyMutex);
        earlyClosed = true;
        taken = std::move(early);
    }
    if (!taken || taken->name_ == name) return taken;
    platform::RunInBackground([taken] { taken->Cancel(); });
    return nullptr;
}

void EarlyPreparation::Drop() {
    std::shared_ptr<EarlyPreparation> dropped;
    {
        std::lock_guard lock(earlyMutex);
        earlyClosed = true;
        dropped = std::move(early);
    }
    if (dropped) dropped->Cancel();
}

void EarlyPreparation::Cancel() {
    if (cancelled_.exchange(true)) return;
    prep_->Cancel();
    std::shared_ptr<PreparedMedium> m;
    std::lock_guard lock(mutex_);
    m = std::move(medium_);
}

std::shared_ptr<PreparedMedium> EarlyPreparation::Claim(const PrepareRequest& request, const PipelineEventsRef& waiter) {
    {
        std::lock_guard lock(mutex_);
        waiter_ = waiter;
    }
    waiter->WaitUntil(request.deadline, [&] {
        std::lock_guard lock(mutex_);
        return done_ || waiter->cancelled.load();
    });
    std::shared_ptr<PreparedMedium> m;
    std::optional<FileIdentity> identity;
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        waiter_.reset();
        done = done_;
        m = std::move(medium_);
        identity = identity_;
    }
    if (!done) {
        Cancel();
        return nullptr;
    }
    // What plays is the file the name names now; the early medium knew no display surface.
    if (!m || !identity || IdentityOf(request.name) != identity || (m->hasVideo && request.overlay.window))
        return nullptr;
    return m;
}

}  // namespace media
