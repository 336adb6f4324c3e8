#pragma once
// Preparing a medium for the device, on a thread of its own: the file opened and read
// (sniffing, chunk walks, MIDI re-timing), its pipeline made and prerolled, within one
// deadline. The GUI thread only starts it and takes the result.
#include <sys/types.h>

#include <QSize>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    std::chrono::steady_clock::time_point prerolledAt;
    // Prepared before the device existed: its events report through this relay, which the
    // device that takes it over attaches to itself.
    platform::GuiRelayRef relay;
};

class EarlyPreparation;

struct PrepareRequest {
    std::string name;                           // the file to open, unless `file` is given
    MediaFileRef file;                          // a new output for a medium already open
    std::shared_ptr<const MediaSource> source;  // with `file`
    std::int32_t seekTo = 0;                    // with `file`: where the new one stands
    PipelineEventsRef events;                   // made by the device, reports to it
    VideoSurface::Overlay overlay;              // X11: the surface's window for the sink
    std::function<GstElement*()> makeAudioSink;
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<EarlyPreparation> early;    // taken over when it still fits (Open only)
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

    // On the calling thread: the medium, or null with the refusal's text in `failure`.
    std::shared_ptr<PreparedMedium> Produce(std::string& failure);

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

// What a name's file is now (device, inode, size, change times): a file replaced or
// rewritten since is another; nullopt when it cannot be looked at.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0, changed = 0;  // ns
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& name);

// A start with a file to play prepares its medium while the windows are made, before any
// device exists; the device's first Open of the same file takes it over, once it is ready,
// when the name still names the file it opened.
class EarlyPreparation {
public:
    // On the calling thread (never the GUI thread's); nothing once an Open or Drop came.
    static void Run(const std::string& name);
    // GUI thread, at every Open: the early preparation of `name` the first time (nullptr
    // when there is none); one of another file is given up, off the GUI thread.
    static std::shared_ptr<EarlyPreparation> Take(const std::string& name);
    // Any thread: what no Open took is given up, and none starts from now on.
    static void Drop();

    // On the preparation of `request` (its events `waiter`): the medium once it is ready,
    // when it fits; else nullptr, and the early one is given up.
    std::shared_ptr<PreparedMedium> Claim(const PrepareRequest& request, const PipelineEventsRef& waiter);
    void Cancel();

private:
    explicit EarlyPreparation(std::string name) : name_(std::move(name)) {}

    const std::string name_;
    std::shared_ptr<Preparation> prep_;  // set before it is shared
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    bool done_ = false;                        // under mutex_, as the rest
    std::shared_ptr<PreparedMedium> medium_;   // once done, unless it failed
    std::optional<FileIdentity> identity_;     // of the file it opened
    PipelineEventsRef waiter_;                 // woken once done
};

}  // namespace media
