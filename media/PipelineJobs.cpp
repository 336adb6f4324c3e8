/*
 * Carries out the blocking steps on a pipeline: each starts a state change or a seek, and most
 * then sleep in events.WaitUntil() until it finishes, an error arrives, the medium is cancelled or
 * the deadline passes. Breakage is detected by comparing the error counter with its value from
 * before the wait. The looping, ended and parkedAt fields carry the outcome on to later steps.
 */
#include "media/PipelineJobs.h"

#include <gst/gst.h>

namespace media {

// Errors counted before the call are not held against this wait. The state is asked for with a
// zero timeout, so the check itself never blocks. False doesn't prove that the preroll finished: a
// passed deadline or a cancelled medium returns it too.
bool WaitForPreroll(GstElement* pipeline, PipelineEvents& events, Deadline deadline) {
    const unsigned errorsBefore = events.errors.load();
    events.WaitUntil(deadline, [&] {
        return events.cancelled.load() || events.errors.load() != errorsBefore ||
               gst_element_get_state(pipeline, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC;
    });
    return events.errors.load() != errorsBefore;
}

bool Reprime(GstElement* pipeline, PipelineEvents& events, Deadline deadline) {
    // Going down to READY discards the segment seek that looping stands for.
    events.looping.store(false);
    gst_element_set_state(pipeline, GST_STATE_READY);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    return WaitForPreroll(pipeline, events, deadline);
}

bool SeekAndWait(GstElement* pipeline, PipelineEvents& events, std::int32_t ms, Deadline deadline, bool& broke) {
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // While playing, the pipeline is still on its way back to PLAYING when its async-done
    // wakes the wait: that message itself is what is waited for.
    const unsigned errorsBefore = events.errors.load();
    // Cleared before the seek, because the async-done may arrive before the seek call returns;
    // clearing it afterwards could erase that report and leave the wait to run out its deadline.
    events.prerolled.store(false);
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, gint64(ms) * GST_MSECOND)) {
        // A refused seek brings no new preroll to set the latch again. `broke` is left untouched
        // on this path.
        events.prerolled.store(true);
        return false;
    }
    events.WaitUntil(deadline, [&] {
        return events.cancelled.load() || events.errors.load() != errorsBefore || events.prerolled.load();
    });
    broke = events.errors.load() != errorsBefore;
    return true;
}

bool ArmLoop(GstElement* pipeline, PipelineEvents& events, Deadline deadline) {
    gint64 at = 0;
    if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &at) || at < 0) at = 0;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE);
    // With no stop time the segment runs to the medium's end: paused at 3 s, it plays from 3 s to
    // the end.
    if (!gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, at, GST_SEEK_TYPE_SET,
                          GST_CLOCK_TIME_NONE))
        return false;
    // Set only once the seek is accepted, so a medium that refuses it keeps its ordinary end of
    // stream.
    events.looping.store(true);
    return WaitForPreroll(pipeline, events, deadline);
}

void Park(GstElement* pipeline, PipelineEvents& events) {
    gint64 at = 0;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // Asked between the two state changes, since the position is lost in READY. An unanswered
    // query parks the medium at 0.
    if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &at) || at < 0) at = 0;
    events.parkedAt.store(at);
    gst_element_set_state(pipeline, GST_STATE_READY);
}

bool Unpark(GstElement* pipeline, PipelineEvents& events, Deadline deadline, bool fromStart) {
    if (Reprime(pipeline, events, deadline)) return true;
    const gint64 at = fromStart ? 0 : events.parkedAt.load();
    // Reprime() has already left the medium at its start, so only a later position needs a seek.
    if (at <= 0) return false;
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at))
        return false;
    return WaitForPreroll(pipeline, events, deadline);
}

Rewound RewindPaused(GstElement* pipeline, PipelineEvents& events, Deadline deadline) {
    Rewound r;
    events.looping.store(false);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0)) {
        // A medium that cannot seek starts again from scratch.
        gst_element_set_state(pipeline, GST_STATE_READY);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        r.restarted = true;
    }
    // The flush has waited for every streaming thread, so errors from before are in.
    r.broke = WaitForPreroll(pipeline, events, deadline);
    // Written after the wait, so an end reported before the flush is overwritten, while a medium
    // that broke is marked as ended.
    events.ended.store(r.broke);
    return r;
}

}  // namespace media
