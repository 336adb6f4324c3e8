#pragma once
// What the device's worker does to the open medium's pipeline. Each may wait for GStreamer
// (a preroll after a restart or a seek), never past the deadline nor once the medium is
// given up (events.cancelled).
#include <chrono>
#include <cstdint>

#include "media/PipelineEvents.h"

typedef struct _GstElement GstElement;

namespace media {

using Deadline = std::chrono::steady_clock::time_point;

// Waits for the pipeline's state change or flushing seek to finish; true when it broke on
// the way.
bool WaitForPreroll(GstElement* pipeline, PipelineEvents& events, Deadline deadline);

// PulseAudio's stream clock runs on from its last timing report, and a stream that has
// never played gets no report while it waits corked: when it starts, its clock has jumped
// by the whole wait, and the audio sink writes that far ahead (a second's wait is a second
// of silence). A stream that waited long is made anew instead: a new preroll from READY,
// which also leaves the medium at its start. True when the medium broke on the way.
bool Reprime(GstElement* pipeline, PipelineEvents& events, Deadline deadline);

// Repeat ahead: a flushing segment seek from where the paused medium stands, so that its end
// is a seek back to the start on the same stream (the bus handler makes it) instead of
// its end of stream. A medium that cannot seek so ends as before. Waits for the preroll.
bool ArmLoop(GstElement* pipeline, PipelineEvents& events, Deadline deadline);

// A halted medium is parked in READY: the sound client's stream goes, and with it every
// wake-up of its loop. Where it stood is kept in events.parkedAt.
void Park(GstElement* pipeline, PipelineEvents& events);
// A parked medium made anew from READY and sent back to where it stood (to its start when
// `fromStart`); true when it broke on the way.
bool Unpark(GstElement* pipeline, PipelineEvents& events, Deadline deadline, bool fromStart);

struct Rewound {
    bool broke = false;      // it broke on the way and counts as ended
    bool restarted = false;  // it could not seek and was made anew from READY
};
// A flushing seek to `ms`, waited for like a preroll; broke: true when it broke on the way.
// False when the medium refuses it and stays where it was.
bool SeekAndWait(GstElement* pipeline, PipelineEvents& events, std::int32_t ms, Deadline deadline, bool& broke);

// Seeks to the start with the pipeline paused and waits for the preroll there, so no end
// from before the seek can slip in after the latch is cleared.
Rewound RewindPaused(GstElement* pipeline, PipelineEvents& events, Deadline deadline);

}  // namespace media
