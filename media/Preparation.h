#pragma once
// Preparing a medium for the device, on a thread of its own: the file opened and read
// (sniffing, chunk walks, MIDI re-timing), its pipeline made and prerolled, within one
// deadline. The GUI thread only starts it and takes the result.
#include <QSize>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Background.h"
#include "media/MediaDevice.h"
#include "media/MediaFile.h"
#include "media/PipelineEvents.h"
#include "media/Playbin.h"

namespace media {

class MediaSource;

// A pipeline for the open file, prerolled, and what it says of itself.
struct PreparedMedium {
    MediaFileRef file;
    std::shared_ptr<const MediaSource> source;
    PlaybinRef pipeline;
    PipelineEventsRef events;
    GstRef<GstElement> audio, video;
    bool server = false;  // its sound reaches a server (or a sink the device was given)
    bool hasAudio = false, hasVideo = false;
    std::optional<std::int32_t> length;  // as the pipeline states it
    std::uint64_t streamEnd = 0;         // bytes of the stream, for a length's lower bound
    QSize pictureSize;
};

struct PrepareRequest {
    std::string name;                           // the file to open, unless `file` is given
    MediaFileRef file;                          // a new output for a medium already open
    std::shared_ptr<const MediaSource> source;  // with `file`
    std::int32_t seekTo = 0;                    // with `file`: where the new one stands
    PipelineEventsRef events;                   // made by the device, reports to it
    VideoSurface::Overlay overlay;              // X11: the surface's window for the sink
    std::function<GstElement*()> makeAudioSink;
    std::chrono::steady_clock::time_point deadline;
};

class Preparation {
public:
    // The result or the refusal's text, on the GUI thread through `relay`; never once
    // Cancel has run there.
    using Done = std::function<void(std::shared_ptr<PreparedMedium>, const std::string& failure)>;
    static std::shared_ptr<Preparation> Make(PrepareRequest request, platform::GuiRelayRef relay, Done done);
    // On a thread of its own.
    static void Start(const std::shared_ptr<Preparation>& self);
    // On the calling thread (a worker's, never the GUI thread's).
    static void Run(const std::shared_ptr<Preparation>& self);

    // GUI thread: the result is not wanted. What was made is torn down on the way out, and a
    // medium it opened stops reading at once.
    void Cancel();
    bool Cancelled() const { return events_->cancelled.load(); }

private:
    Preparation(PrepareRequest request, platform::GuiRelayRef relay, Done done);
    std::shared_ptr<PreparedMedium> Build();

    PrepareRequest request_;
    platform::GuiRelayRef relay_;
    Done done_;
    PipelineEventsRef events_;
    bool ownsFile_;
    std::mutex mutex_;
    MediaFileRef file_;  // once opened, under mutex_
};

}  // namespace media
