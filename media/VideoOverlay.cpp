#include "media/VideoOverlay.h"

#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <QObject>

#include "media/PictureShape.h"

namespace media {

namespace {

// Lives as long as the probe on the scaler's pad, inside the sink's bin.
struct Fitter {
    PipelineEventsRef events;
    QSize area;
    GstElement* filter;  // the bin's
    GstElement* sink;    // the bin's
};

// Streaming thread, before the scaler sees the stream's caps: the size it scales to is
// settled from the picture's own shape, so even the first picture is drawn fitted.
GstPadProbeReturn OnStreamCaps(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    auto* f = static_cast<Fitter*>(data);
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo vi;
    if (!caps || !gst_video_info_from_caps(&vi, caps)) return GST_PAD_PROBE_OK;
    // A picture is coming: the sink's X event thread starts (a no-op once it runs).
    g_object_set(f->sink, "handle-events", TRUE, "handle-expose", TRUE, nullptr);
    const QSize display = DisplaySize(QSize(vi.width, vi.height), vi.par_n, vi.par_d);
    const QRect fitted = FitPicture(display, f->area);
    if (fitted.isEmpty()) return GST_PAD_PROBE_OK;
    GstCapsRef out(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, fitted.width(), "height", G_TYPE_INT,
                                       fitted.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    g_object_set(f->filter, "caps", out.get(), nullptr);
    {
        std::lock_guard lock(f->events->mutex);
        if (f->events->pictureShape == display) return GST_PAD_PROBE_OK;
        f->events->pictureShape = display;
    }
    PipelineEventsRef events = f->events;
    events->gui->Post([events] { events->reshaped(events); });
    return GST_PAD_PROBE_OK;
}

void DeleteFitter(gpointer p) { delete static_cast<Fitter*>(p); }

}  // namespace

GstRef<GstElement> MakeOverlaySink(const PipelineEventsRef& events, const VideoSurface::Overlay& target) {
    if (!target.window || target.area.isEmpty()) return {};
    GstRef<GstElement> sink = Owned(gst_element_factory_make("ximagesink", nullptr));
    GstRef<GstElement> scale = Owned(gst_element_factory_make("videoscale", nullptr));
    GstRef<GstElement> filter = Owned(gst_element_factory_make("capsfilter", nullptr));
    if (!sink || !scale || !filter) return {};
    // The sink's X event thread sleeps 50 ms a turn, and ending it holds whoever stops the
    // sink that long: playbin stops an unused one in the middle of a sound file's preroll.
    // It starts only once a picture is coming.
    g_object_set(sink.get(), "handle-events", FALSE, "handle-expose", FALSE, nullptr);
    GstRef<GstElement> bin = Owned(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), scale.get(), filter.get(), sink.get(), nullptr);
    if (!gst_element_link_many(scale.get(), filter.get(), sink.get(), nullptr)) return {};
    GstRef<GstPad> pad(gst_element_get_static_pad(scale.get(), "sink"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", pad.get()));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnStreamCaps,
                      new Fitter{events, target.area, filter.get(), sink.get()}, DeleteFitter);
    events->overlayWindow.store(target.window);
    return bin;
}

bool OnPrepareWindowHandle(const PipelineEvents& events, GstMessage* msg) {
    if (!gst_is_video_overlay_prepare_window_handle_message(msg)) return false;
    const std::uintptr_t window = events.overlayWindow.load();
    if (window && GST_IS_VIDEO_OVERLAY(GST_MESSAGE_SRC(msg)))
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(msg)), guintptr(window));
    return true;
}

QSize PictureShape(PipelineEvents& events) {
    std::lock_guard lock(events.mutex);
    return events.pictureShape;
}

}  // namespace media
