#pragma once
#include "media/PipelineEvents.h"

namespace media {

// Handles every message of the pipeline's bus on the thread that posts it, one handler per
// message type, and drops it: the bus never queues, so no query has to drain it.
void WatchBus(GstElement* pipeline, const PipelineEventsRef& events);
// An output whose server is gone as it opens can fail without a word on the bus (the audio
// bin swallows its sink's error): a sink left in NULL by a failed change is a lost output.
void NoteSilentOutputLoss(const PipelineEventsRef& events);
// For a pipeline in NULL, whose threads have all stopped.
void UnwatchBus(GstElement* pipeline);

}  // namespace media
