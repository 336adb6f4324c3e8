#include "media/VideoFrames.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QObject>

#include "media/PictureShape.h"

namespace media {

namespace {

QImage ImageFromSample(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return {};
    GstVideoFrame vf;
    if (!gst_video_frame_map(&vf, &info, buffer, GST_MAP_READ)) return {};
    // BGRx in memory is QImage's RGB32 on little-endian machines; the copy lets the
    // buffer go back to its pool at once.
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0)), GST_VIDEO_FRAME_WIDTH(&vf),
                 GST_VIDEO_FRAME_HEIGHT(&vf), GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0), QImage::Format_RGB32);
    QImage copy = image.copy();
    gst_video_frame_unmap(&vf);
    SetPixelAspect(copy, GST_VIDEO_INFO_PAR_N(&info), GST_VIDEO_INFO_PAR_D(&info));
    return copy;
}

// Streaming thread: keep the newest picture and wake the GUI thread once for it.
void OfferFrame(const PipelineEventsRef& events, GstSampleRef sample) {
    if (!sample) return;
    QImage image = ImageFromSample(sample.get());
    sample.reset();
    if (image.isNull()) return;
    bool post;
    {
        std::lock_guard lock(events->mutex);
        events->frame = std::move(image);
        post = !events->framePosted;
        events->framePosted = true;
    }
    if (post) {
        events->gui->Post([events] { events->deliver(events); });
    }
}

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
    OfferFrame(*static_cast<PipelineEventsRef*>(data), GstSampleRef(gst_app_sink_pull_sample(sink)));
    return GST_FLOW_OK;
}

GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer data) {
    OfferFrame(*static_cast<PipelineEventsRef*>(data), GstSampleRef(gst_app_sink_pull_preroll(sink)));
    return GST_FLOW_OK;
}

void DeleteEventsRef(gpointer p) { delete static_cast<PipelineEventsRef*>(p); }

}  // namespace

GstRef<GstElement> MakeFrameSink(const PipelineEventsRef& events) {
    GstRef<GstElement> sink = Owned(gst_element_factory_make("appsink", nullptr));
    if (!sink) return sink;
    GstCapsRef caps(gst_caps_from_string("video/x-raw,format=BGRx"));
    g_object_set(sink.get(), "caps", caps.get(), "max-buffers", 1u, "drop", TRUE, "sync", TRUE,
                 "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSample;
    callbacks.new_preroll = OnNewPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new PipelineEventsRef(events), DeleteEventsRef);
    return sink;
}

QImage TakeFrame(PipelineEvents& events) {
    std::lock_guard lock(events.mutex);
    QImage image = std::move(events.frame);
    events.frame = QImage();
    events.framePosted = false;
    return image;
}

QSize NaturalSize(GstElement* frameSink) {
    QSize size;
    GstRef<GstPad> pad(gst_element_get_static_pad(frameSink, "sink"));
    GstCapsRef caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
    GstVideoInfo info;
    if (caps && gst_video_info_from_caps(&info, caps.get())) size = QSize(info.width, info.height);
    return size;
}

}  // namespace media
