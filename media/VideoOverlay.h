#pragma once
// X11: the video sink draws straight into a native window of the display surface
// (GStreamer's video overlay), each picture scaled once to the fitted size. The window is
// handed over on the bus's prepare-window-handle, from the handle the GUI thread put into
// the medium's events before its pipeline ran.
#include <QSize>

#include "media/GstRef.h"
#include "media/MediaDevice.h"
#include "media/PipelineEvents.h"

namespace media {

// videoscale ! capsfilter ! ximagesink, fitted to target.area with the picture's display
// aspect; null when the target has no window or there is no X sink (the caller then paints
// the pictures). Tells events->reshaped the picture's display size.
GstRef<GstElement> MakeOverlaySink(const PipelineEventsRef& events, const VideoSurface::Overlay& target);

// Bus sync handler: hands the window to the sink that asks for one; true when it was that.
bool OnPrepareWindowHandle(const PipelineEvents& events, GstMessage* msg);

// GUI thread: the display size the overlay sink last reported; empty before.
QSize PictureShape(PipelineEvents& events);

}  // namespace media
