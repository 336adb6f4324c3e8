#include "media/Preparation.h"

#include <gst/gst.h>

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

void Preparation::Run(const std::shared_ptr<Preparation>& self) {
    std::shared_ptr<PreparedMedium> made;
    std::string failure;
    try {
        made = self->Build();
    } catch (const std::exception& e) {
        failure = *e.what() ? e.what() : kUnknownError;
    }
    if (self->Cancelled()) return;  // what was made goes with `made`, off the GUI thread
    self->relay_->Post([self, made = std::move(made), failure] {
        if (!self->Cancelled()) self->done_(made, failure);
    });
}

std::shared_ptr<PreparedMedium> Preparation::Build() {
    PrepareRequest& r = request_;
    EnsureGstInit();
    RegisterDibDecoder();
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
    p->video = MakeOverlaySink(events_, r.overlay);
    if (!p->video) p->video = MakeFrameSink(events_);
    if (!p->video) throw Failure(kUnknownError);
    if (r.makeAudioSink) {
        p->audio = WithVolume(Owned(r.makeAudioSink()));
        p->server = true;
    } else {
        AudioOutput output = MakeAudioOutput(p->file->Name());
        p->audio = std::move(output.sink);
        p->server = output.server;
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
    gint nVideo = 0, nAudio = 0;
    g_object_get(p->pipeline.get(), "n-video", &nVideo, "n-audio", &nAudio, nullptr);
    p->hasVideo = nVideo > 0;
    p->hasAudio = nAudio > 0;
    p->length = QueryLengthMs(p->pipeline.get());
    p->streamEnd = p->file->StreamEnd();
    if (p->hasVideo) p->pictureSize = NaturalSize(p->video.get());
    return p;
}

}  // namespace media
