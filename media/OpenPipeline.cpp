#include "media/OpenPipeline.h"

#include "media/BusMessages.h"
#include "media/Preparation.h"
#include "media/SparePlaybin.h"

namespace media {

namespace {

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

// On the worker, after a state change or a step: an output lost on the way is noted, and
// once the medium is under way (by whichever start) the next one's playbin is readied.
void AfterStateChange(GstElement* pipeline, const PipelineEventsRef& events) {
    NoteSilentOutputLoss(events);
    if (GST_STATE_TARGET(pipeline) == GST_STATE_PLAYING) ReadySparePlaybin();
}

}  // namespace

void OpenPipeline::Adopt(PreparedMedium& m) {
    Drop();
    pipeline_ = std::move(m.pipeline);
    events_ = m.events;
    videoSink_ = std::move(m.video);
    positionQuery_.reset(gst_query_new_position(GST_FORMAT_TIME));
    // Asking the sinks themselves is what the pipeline does, less its walk through every
    // bin on the way: a tenth of the cost at a thousand questions a second.
    if (m.hasAudio) positionSinks_.push_back(LeafSink(m.audio.get()));
    if (m.hasVideo) positionSinks_.push_back(LeafSink(videoSink_.get()));
    hasVideo_ = m.hasVideo;
}

void OpenPipeline::Drop() {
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
    settling_ = 0;
}

void OpenPipeline::SetState(GstState state, std::function<void()> after) {
    GstRef<GstElement> p(GST_ELEMENT(gst_object_ref(pipeline_.get())));
    worker_.Post([p = std::move(p), e = events_, state, after = std::move(after), relay = relay_, this] {
        if (e->cancelled.load()) return;
        gst_element_set_state(p.get(), state);
        AfterStateChange(p.get(), e);
        if (!after) return;
        relay->Post([this, e, after] {
            if (e == events_) after();
        });
    });
}

void OpenPipeline::Run(std::function<void(GstElement*)> job, std::function<void()> after) {
    GstRef<GstElement> p(GST_ELEMENT(gst_object_ref(pipeline_.get())));
    worker_.Post([p = std::move(p), e = events_, job = std::move(job), after = std::move(after), relay = relay_, this] {
        if (e->cancelled.load()) return;
        job(p.get());
        if (!after) return;
        relay->Post([this, e, after] {
            if (e == events_) after();
        });
    });
}

void OpenPipeline::Settle(std::function<Rewound(GstElement*, PipelineEvents&)> step,
                          std::function<void(Rewound)> settled) {
    ++settling_;
    GstRef<GstElement> p(GST_ELEMENT(gst_object_ref(pipeline_.get())));
    worker_.Post([p = std::move(p), e = events_, step = std::move(step), settled = std::move(settled), relay = relay_,
                  this] {
        if (e->cancelled.load()) return;
        const Rewound r = step(p.get(), *e);
        AfterStateChange(p.get(), e);
        relay->Post([this, e, r, settled] {
            if (e != events_) return;
            --settling_;
            settled(r);
        });
    });
}

void OpenPipeline::Retire(std::function<void()> next) {
    events_->cancelled.store(true);  // nothing more is asked of it
    events_->Wake();
    GstRef<GstElement> old(GST_ELEMENT(gst_object_ref(pipeline_.get())));
    worker_.Post([old = std::move(old), next = std::move(next)] {
        gst_element_set_state(old.get(), GST_STATE_NULL);
        next();
    });
}

gint64 OpenPipeline::Position() {
    gint64 best = -1;
    const auto ask = [&](GstElement* e) {
        gint64 ns = -1;
        if (gst_element_query(e, positionQuery_.get())) gst_query_parse_position(positionQuery_.get(), nullptr, &ns);
        return ns;
    };
    for (const auto& sink : positionSinks_) best = std::max(best, ask(sink.get()));
    if (best < 0) best = ask(pipeline_.get());
    return best;
}

}  // namespace media
