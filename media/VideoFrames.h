#pragma once
// Video pictures come out of the pipeline through an appsink on a streaming thread; only the
// newest waits for the GUI thread, which is woken once for it.
#include <QImage>
#include <QSize>

#include "media/GstRef.h"
#include "media/PipelineEvents.h"

namespace media {

// The video sink of one medium: BGRx pictures handed to events->deliver on the GUI thread.
GstRef<GstElement> MakeFrameSink(const PipelineEventsRef& events);

// GUI thread, from events->deliver: the newest picture (null when there is none), after
// which the next one wakes the GUI thread again.
QImage TakeFrame(PipelineEvents& events);

// The picture size the sink was given; empty before the first picture.
QSize NaturalSize(GstElement* frameSink);

}  // namespace media
