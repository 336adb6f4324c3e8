// Seeking the open medium and the stream's volume. Both run on the device's worker: a seek
// as a step that moves the medium (Position stands at the target until it is done), the
// volume on playbin, which hands it to the output's own (pulsesink's stream volume, else
// the volume element WithVolume put in front) without a volume stage of its own.
#include <gst/gst.h>

#include <algorithm>

#include "media/GstDevice.h"

namespace media {

void GstMediaDevice::Seek(std::int32_t ms) {
    Need();
    NoteLoss();
    const std::int32_t length = length_.Known(pipeline_.Get());
    ms = std::clamp(ms, 0, std::max(length, 0));
    // A new output on its way has been sent where the old one stood.
    if (pending_.prep) return;
    if (lost_) {
        // The next output starts where it was sent.
        lostAt_ = ms;
        ended_ = false;
        Changed();
        return;
    }
    if (!Seekable()) return;
    // A medium that has played to its end is halted there: it is sent on halted.
    const bool playing = Mode() == MediaMode::Playing;
    if (!playing && run_ == Run::Playing) run_ = Run::Stopped;
    ended_ = false;
    lastPosition_ = ms;
    // A halted medium whose output was put away is made ready again to be sent, and put
    // away again where it was sent.
    const bool parked = std::exchange(parked_, false);
    Settle(
        [ms, playing, parked](GstElement* p, PipelineEvents& e, Deadline deadline) {
            bool broke = parked && Reprime(p, e, deadline);
            // Refused: the medium stays where it was, and so does its end.
            if (!playing) gst_element_set_state(p, GST_STATE_PAUSED);
            if (!broke && SeekAndWait(p, e, ms, deadline, broke)) e.ended.store(broke);
            return Rewound{broke, false};
        },
        true);
    if (!playing) Halt();
    Changed();
}

bool GstMediaDevice::Seekable() {
    return pipeline_.Open() && !pending_.prep && seekable_ && seekable_->load(std::memory_order_relaxed);
}

void GstMediaDevice::SetVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    volumeSet_ = true;
    if (!pipeline_.Open()) return;
    pipeline_.Run([v = volume_](GstElement* p) { g_object_set(p, "volume", v, nullptr); });
}

void GstMediaDevice::Adopted() {
    seekable_ = std::make_shared<std::atomic<bool>>(false);
    pipeline_.Run(
        [v = volumeSet_ ? volume_ : -1.0, seekable = seekable_](GstElement* p) {
            if (v >= 0) g_object_set(p, "volume", v, nullptr);
            GstQuery* q = gst_query_new_seeking(GST_FORMAT_TIME);
            gboolean can = FALSE;
            if (gst_element_query(p, q)) gst_query_parse_seeking(q, nullptr, &can, nullptr, nullptr);
            gst_query_unref(q);
            seekable->store(can);
        },
        [this] { Changed(); });
}

}  // namespace media
