#pragma once
// The open medium's pipeline and the worker that drives it: what the GUI thread asks of it
// (a state change, a restart, a seek) runs on the worker in order; its position is asked of
// its sinks directly, which never waits.
#include <gst/gst.h>

#include <functional>
#include <vector>

#include "media/DeviceWorker.h"
#include "media/GstRef.h"
#include "media/PipelineJobs.h"
#include "media/Playbin.h"
#include "platform/Background.h"

namespace media {

struct PreparedMedium;

class OpenPipeline {
public:
    explicit OpenPipeline(platform::GuiRelayRef relay) : relay_(std::move(relay)) {}

    // Takes the prepared one; the one before goes as Drop says.
    void Adopt(PreparedMedium& m);
    // Nothing more is asked of it; it goes on the worker after whatever was asked before.
    void Drop();
    bool Open() const { return pipeline_ != nullptr; }
    GstElement* Get() const { return pipeline_.get(); }
    const PipelineEventsRef& Events() const { return events_; }
    bool HasVideo() const { return hasVideo_; }

    // On the worker; skipped once the medium is given up. `after` runs on the GUI thread
    // once the state change was asked for, unless the medium went meanwhile.
    void SetState(GstState state, std::function<void()> after = {});
    // Anything else asked of the pipeline, on the worker in turn; `after` as for SetState.
    void Run(std::function<void(GstElement*)> job, std::function<void()> after = {});
    // A step that moves the medium (a restart, a seek), on the worker; `settled` runs on the
    // GUI thread with its outcome once it is done, unless the medium went meanwhile.
    void Settle(std::function<Rewound(GstElement*, PipelineEvents&)> step, std::function<void(Rewound)> settled);
    // Steps under way.
    int Settling() const { return settling_; }
    // Once the pipeline is stopped on the worker, `next` runs there (a new output is made).
    void Retire(std::function<void()> next);

    // The furthest position its sinks report, in nanoseconds; -1 when none answers.
    gint64 Position();

private:
    platform::GuiRelayRef relay_;
    DeviceWorker worker_;
    PlaybinRef pipeline_;
    PipelineEventsRef events_;
    GstRef<GstElement> videoSink_;
    GstQueryRef positionQuery_;
    std::vector<GstRef<GstElement>> positionSinks_;
    int settling_ = 0;
    bool hasVideo_ = false;
};

}  // namespace media
