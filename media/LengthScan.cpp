/*
 * Measures a medium's length by pushing it through parsebin into fakesinks and reading the
 * position at end of stream. The constructor starts a thread in Run, which builds the pipeline,
 * blocks on its bus and stores the result. Wait and the destructor meet that thread through
 * mutex_; the destructor ends a running scan by posting a message on the bus, which leaves the
 * teardown of the pipeline to Run.
 */
#include "media/LengthScan.h"

#include <sys/resource.h>

#include "media/GstRef.h"
#include "media/MediaSource.h"

namespace media {

namespace {

// Playback comes first: the scan's threads run at a lower priority.
void Lower() { ::setpriority(PRIO_PROCESS, 0, 10); }

// The scan's streaming threads come from a pool of its own, so that no thread it lowered
// goes back to GStreamer's shared pool to run someone's playback later.
GstBusSyncReply OnScanMessage(GstBus*, GstMessage* msg, gpointer pool) {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_STREAM_STATUS) {
        GstStreamStatusType type;
        gst_message_parse_stream_status(msg, &type, nullptr);
        // CREATE is posted before the task starts its thread, so the pool can still be replaced
        // here.
        if (type == GST_STREAM_STATUS_TYPE_CREATE) {
            const GValue* value = gst_message_get_stream_status_object(msg);
            if (value && G_VALUE_HOLDS_OBJECT(value) && GST_IS_TASK(g_value_get_object(value)))
                gst_task_set_pool(GST_TASK(g_value_get_object(value)), static_cast<GstTaskPool*>(pool));
        } else if (type == GST_STREAM_STATUS_TYPE_ENTER) {
            // Posted by the streaming thread itself as it starts.
            Lower();
        }
    }
    // Passed on, so that end of stream and errors still reach the queue Run pops from.
    return GST_BUS_PASS;
}

// Every stream parsebin finds gets a sink of its own, so no stream stops the others.
void OnParsedPad(GstElement* parse, GstPad* pad, gpointer) {
    GstRef<GstElement> sink = Owned(gst_element_factory_make("fakesink", nullptr));
    if (!sink) return;
    // Otherwise the sink would hold each buffer until its clock time, and the scan would last as
    // long as playback.
    g_object_set(sink.get(), "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(parse)), sink.get());
    gst_element_sync_state_with_parent(sink.get());
    GstRef<GstPad> sinkPad(gst_element_get_static_pad(sink.get(), "sink"));
    gst_pad_link(pad, sinkPad.get());
}

}  // namespace

std::optional<std::int32_t> QueryLengthMs(GstElement* pipeline) {
    gint64 ns = -1;
    // A stated length of 0 counts as an answer; fractions are cut, so 1999999 ns gives 1 ms.
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &ns) && ns >= 0) return ToMs(ns);
    return std::nullopt;
}

LengthScan::LengthScan(MediaFileRef file, std::shared_ptr<const MediaSource> source, std::function<void()> done)
    : notify_(std::move(done)) {
    thread_ = std::thread([this, file = std::move(file), source = std::move(source)] { Run(file, source); });
}

LengthScan::~LengthScan() {
    {
        // A stop before Run takes the lock is seen through cancelled_, a later one through the
        // message. Run clears bus_ under the same lock before it lets go of the bus, so the
        // pointer is valid here.
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        if (bus_) gst_bus_post(bus_, gst_message_new_application(nullptr, gst_structure_new_empty("stop")));
    }
    thread_.join();
}

std::optional<std::int32_t> LengthScan::Wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, deadline, [&] { return done_.load(); });
    return result_;
}

void LengthScan::Run(MediaFileRef file, std::shared_ptr<const MediaSource> source) {
    Lower();
    gint64 end = -1;
    GstRef<GstElement> pipeline = Owned(gst_pipeline_new(nullptr));
    GstRef<GstElement> src = Owned(source ? gst_element_factory_make("appsrc", nullptr) : MakeFileSource(file));
    GstRef<GstElement> parse = Owned(gst_element_factory_make("parsebin", nullptr));
    GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
    GstRef<GstTaskPool> pool = Owned(gst_task_pool_new());
    gst_task_pool_prepare(pool.get(), nullptr);
    if (src && parse) {
        if (source) source->Setup(src.get());
        gst_bin_add_many(GST_BIN(pipeline.get()), src.get(), parse.get(), nullptr);
        gst_element_link(src.get(), parse.get());
        g_signal_connect(parse.get(), "pad-added", G_CALLBACK(OnParsedPad), nullptr);
        gst_bus_set_sync_handler(bus.get(), OnScanMessage, pool.get(), nullptr);
        bool go;
        {
            std::lock_guard lock(mutex_);
            go = !cancelled_;
            bus_ = bus.get();
        }
        if (go && gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
            // No timeout: end of stream, an error or the destructor's message ends the wait.
            GstMessageRef msg(gst_bus_timed_pop_filtered(
                bus.get(), GST_CLOCK_TIME_NONE,
                GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION)));
            // Asked before the pipeline goes to NULL, where the position is lost.
            if (msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS &&
                !gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &end))
                end = -1;
        }
        // Stops the streaming threads first, as they use the handler and the pool.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }
    gst_task_pool_cleanup(pool.get());
    {
        // done_ changes under the lock so that Wait cannot miss the wakeup between its check and
        // its sleep.
        std::lock_guard lock(mutex_);
        bus_ = nullptr;
        if (end >= 0) result_ = ToMs(end);
        done_.store(true);
    }
    cv_.notify_all();
    // Called unlocked, so it may call Wait; it must not destroy the scan, whose destructor joins
    // this thread.
    if (notify_) notify_();
}

}  // namespace media
