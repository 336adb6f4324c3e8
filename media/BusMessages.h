#pragma once
#include "media/PipelineEvents.h"

namespace media {

// Handles every message of the pipeline's bus on the thread that posts it, one handler per
// message type, and drops it: the bus never queues, so no query has to drain it.
void WatchBus(GstElement* pipeline, const PipelineEventsRef& events);
// For a pipeline in NULL, whose threads have all stopped.
void UnwatchBus(GstElement* pipeline);

}  // namespace media
