#include "media/LengthScan.h"

#include "media/GstRef.h"
#include "media/MediaSource.h"

namespace media {

namespace {

// Every stream parsebin finds gets a sink of its own, so no stream stops the others.
void OnParsedPad(GstElement* parse, GstPad* pad, gpointer) {
    GstRef<GstElement> sink = Owned(gst_element_factory_make("fakesink", nullptr));
    if (!sink) return;
    g_object_set(sink.get(), "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(parse)), sink.get());
    gst_element_sync_state_with_parent(sink.get());
    GstRef<GstPad> sinkPad(gst_element_get_static_pad(sink.get(), "sink"));
    gst_pad_link(pad, sinkPad.get());
}

// The end of the last frame, found by running the file through its parsers at full speed;
// -1 when that fails or the deadline comes first.
gint64 ScanLength(const std::string& fileName, const MediaSource* source,
                  std::chrono::steady_clock::time_point deadline) {
    GstRef<GstElement> pipeline = Owned(gst_pipeline_new(nullptr));
    GstRef<GstElement> src = Owned(gst_element_factory_make(source ? "appsrc" : "filesrc", nullptr));
    GstRef<GstElement> parse = Owned(gst_element_factory_make("parsebin", nullptr));
    if (!src || !parse) return -1;
    if (source)
        source->Setup(src.get());
    else
        g_object_set(src.get(), "location", fileName.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), src.get(), parse.get(), nullptr);
    gst_element_link(src.get(), parse.get());
    g_signal_connect(parse.get(), "pad-added", G_CALLBACK(OnParsedPad), nullptr);
    gint64 end = -1;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        GstMessageRef msg(gst_bus_timed_pop_filtered(bus.get(), left.count() > 0 ? GstClockTime(left.count()) : 0,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        if (msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS &&
            !gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &end))
            end = -1;
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return end;
}

}  // namespace

std::optional<std::int32_t> QueryLengthMs(GstElement* pipeline) {
    gint64 ns = -1;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &ns) && ns >= 0) return ToMs(ns);
    return std::nullopt;
}

MediaLength WaitForLength(GstElement* pipeline, PipelineEvents& events, const std::string& fileName,
                          const MediaSource* source, std::chrono::steady_clock::time_point deadline) {
    using std::chrono::steady_clock;
    MediaLength length;
    const auto shortWait = std::min(deadline, steady_clock::now() + std::chrono::milliseconds(5));
    const bool stated = events.WaitUntil(shortWait, [&] {
        events.durationChanged.store(false);
        const auto ms = QueryLengthMs(pipeline);
        if (ms) length.ms = *ms;
        return ms.has_value();
    });
    if (stated) return length;
    const gint64 ns = ScanLength(fileName, source, deadline);
    if (ns >= 0) length = {ToMs(ns), true};
    return length;
}

}  // namespace media

