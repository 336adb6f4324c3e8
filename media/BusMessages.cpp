#include "media/BusMessages.h"

#include <gst/gst.h>

#include <QObject>

#include "media/GstRef.h"
#include "media/MediaLog.h"
#include "media/MissingFormat.h"
#include "media/VideoOverlay.h"

namespace media {

namespace {

// What the medium does by itself reaches the GUI thread's watcher at once.
void PostChanged(const PipelineEventsRef& events) {
    events->gui->Post([events] { events->changed(events); });
}

void LogProblem(const char* kind, GstMessage* msg, const GError* err, const gchar* debug) {
    qCDebug(lcMedia, "%s from %s: %s (%s)", kind, GST_MESSAGE_SRC_NAME(msg), err && err->message ? err->message : "",
            debug ? debug : "");
}

void OnError(const PipelineEventsRef& events, GstMessage* msg) {
    GError* err = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(msg, &err, lcMedia().isDebugEnabled() ? &debug : nullptr);
    GErrorRef ownedErr(err);
    GCharPtr ownedDebug(debug);
    LogProblem("error", msg, err, debug);
    const bool fromOutput = events->audioSink && gst_object_has_as_ancestor(GST_MESSAGE_SRC(msg),
                                                                            GST_OBJECT_CAST(events->audioSink));
    // The output's own failure, or the stream that it stopped upstream.
    if (fromOutput || events->outputLost.load()) {
        if (!events->outputLost.exchange(true)) {
            events->Wake();
            PostChanged(events);
        }
        return;
    }
    events->errors.fetch_add(1);
    {
        std::lock_guard lock(events->mutex);
        if (!events->failed.exchange(true)) {
            const bool missing = err && (g_error_matches(err, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN) ||
                                         g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND));
            if (missing && !events->unsupported.empty())
                events->error = events->unsupported;
            else if (err && err->message)
                events->error = err->message;
        }
    }
    // A medium that breaks while it plays has come to its end; the monitor would otherwise
    // wait for an end that never comes.
    events->ended.store(true);
    events->Wake();
    PostChanged(events);
}

void OnWarning(GstMessage* msg) {
    if (!lcMedia().isDebugEnabled()) return;
    GError* err = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_warning(msg, &err, &debug);
    GErrorRef ownedErr(err);
    GCharPtr ownedDebug(debug);
    LogProblem("warning", msg, err, debug);
}

void OnEndOfStream(const PipelineEventsRef& events) {
    events->ended.store(true);
    events->Wake();
    PostChanged(events);
}

void LoopBack(GstElement* pipeline, gpointer data) {
    auto& events = *static_cast<PipelineEventsRef*>(data);
    if (events->cancelled.load()) return;
    // Not flushing: what the sink still holds plays out, and the start follows its last
    // sample on the same stream.
    if (events->repeat.load() && gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT,
                                                  GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE)) {
        events->rounds.fetch_add(1);
        return;
    }
    events->looping.store(false);
    OnEndOfStream(events);
}

// The looping segment is through. The seek back may not be made on the streaming thread
// that says so: GStreamer's own thread pool makes it.
void OnSegmentDone(const PipelineEventsRef& events) {
    if (!events->looping.load() || !events->repeat.load()) {
        events->looping.store(false);
        OnEndOfStream(events);
        return;
    }
    gst_element_call_async(events->pipeline, LoopBack, new PipelineEventsRef(events),
                           [](gpointer p) { delete static_cast<PipelineEventsRef*>(p); });
}

// The pipeline as a whole has finished a state change or a flushing seek: it is prerolled.
void OnAsyncDone(const PipelineEventsRef& events, GstMessage* msg) {
    if (GST_MESSAGE_SRC(msg) != GST_OBJECT_CAST(events->pipeline)) return;
    events->prerolled.store(true);
    events->Wake();
}

// Kept for the error that follows, which says less.
void OnMissingPlugin(const PipelineEventsRef& events, GstMessage* msg) {
    std::string text = UnsupportedFormatText(msg);
    if (text.empty()) return;
    std::lock_guard lock(events->mutex);
    if (events->unsupported.empty()) events->unsupported = std::move(text);
}

void OnDurationChanged(const PipelineEventsRef& events) {
    events->durationChanged.store(true);
    events->Wake();
    PostChanged(events);
}

void OnTag(const PipelineEventsRef& events, GstMessage* msg) {
    GstTagList* list = nullptr;
    gst_message_parse_tag(msg, &list);
    if (!list) return;
    bool changed = false;
    {
        std::lock_guard lock(events->mutex);
        for (auto [tag, field] : {std::pair{GST_TAG_TITLE, &events->title}, std::pair{GST_TAG_ARTIST, &events->artist},
                                  std::pair{GST_TAG_ALBUM, &events->album}}) {
            gchar* value = nullptr;
            if (field->empty() && gst_tag_list_get_string(list, tag, &value) && value && *value) {
                *field = value;
                changed = true;
            }
            g_free(value);
        }
    }
    gst_tag_list_unref(list);
    if (changed) PostChanged(events);
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* msg, gpointer data) {
    // Dropping hands the message back to us.
    GstMessageRef owned(msg);
    const PipelineEventsRef& events = *static_cast<PipelineEventsRef*>(data);
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ERROR:
        OnError(events, msg);
        break;
    case GST_MESSAGE_WARNING:
        OnWarning(msg);
        break;
    case GST_MESSAGE_EOS:
        OnEndOfStream(events);
        break;
    case GST_MESSAGE_SEGMENT_DONE:
        if (GST_MESSAGE_SRC(msg) == GST_OBJECT_CAST(events->pipeline)) OnSegmentDone(events);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        OnAsyncDone(events, msg);
        break;
    case GST_MESSAGE_ELEMENT:
        if (!OnPrepareWindowHandle(*events, msg)) OnMissingPlugin(events, msg);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        OnDurationChanged(events);
        break;
    case GST_MESSAGE_TAG:
        OnTag(events, msg);
        break;
    default:
        break;
    }
    return GST_BUS_DROP;
}

void DeleteEventsRef(gpointer p) { delete static_cast<PipelineEventsRef*>(p); }

}  // namespace

void WatchBus(GstElement* pipeline, const PipelineEventsRef& events) {
    GstRef<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), OnBusMessage, new PipelineEventsRef(events), DeleteEventsRef);
}

void NoteSilentOutputLoss(const PipelineEventsRef& events) {
    if (!events->audioSink || events->outputLost.load()) return;
    GstState current = GST_STATE_VOID_PENDING;
    if (gst_element_get_state(events->audioSink, &current, nullptr, 0) != GST_STATE_CHANGE_FAILURE ||
        current != GST_STATE_NULL)
        return;
    if (!events->outputLost.exchange(true)) {
        events->Wake();
        PostChanged(events);
    }
}

void UnwatchBus(GstElement* pipeline) {
    GstRef<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

}  // namespace media
