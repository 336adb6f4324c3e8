// A GStreamer tracer the first-sound benchmark loads into the player and the bare playbin
// alike (GST_PLUGIN_PATH, GST_TRACERS=firstbuffer): when an audio sink both holds a buffer
// and runs (PLAYING), it appends that moment, in steady-clock milliseconds, to the file
// FIRST_BUFFER_LOG names. The sound server's monitor is too coarse for onsets of a few ms.
#include <gst/gst.h>
#include <time.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex mutex;
GstElement* sinkWithBuffer = nullptr;  // the last audio sink given a buffer while not running
GstElement* runningSink = nullptr;     // the last one gone to PLAYING without one

double NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Note() {
    if (const char* path = g_getenv("FIRST_BUFFER_LOG"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%.3f\n", NowMs());
            std::fclose(f);
        }
}

bool IsAudioSink(GstElement* e) {
    if (!e || !GST_OBJECT_FLAG_IS_SET(e, GST_ELEMENT_FLAG_SINK)) return false;
    GstElementFactory* f = gst_element_get_factory(e);
    const char* klass = f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && g_strrstr(klass, "Audio") && !g_strrstr(klass, "Bin");
}

void OnPush(GObject*, GstClockTime, GstPad* pad, GstBuffer*) {
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer) return;
    GstElement* sink = gst_pad_get_parent_element(peer);
    gst_object_unref(peer);
    if (!sink) return;
    if (IsAudioSink(sink)) {
        std::lock_guard lock(mutex);
        if (GST_STATE(sink) == GST_STATE_PLAYING && runningSink == sink) {
            runningSink = nullptr;
            Note();
        } else if (GST_STATE(sink) != GST_STATE_PLAYING) {
            sinkWithBuffer = sink;
        }
    }
    gst_object_unref(sink);
}

void OnStateChanged(GObject*, GstClockTime, GstElement* e, GstStateChange change, GstStateChangeReturn ret) {
    if (!IsAudioSink(e) || ret == GST_STATE_CHANGE_FAILURE) return;
    std::lock_guard lock(mutex);
    if (change == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
        if (sinkWithBuffer == e) {
            sinkWithBuffer = nullptr;
            Note();
        } else {
            runningSink = e;
        }
    } else if (change == GST_STATE_CHANGE_PAUSED_TO_READY) {
        if (sinkWithBuffer == e) sinkWithBuffer = nullptr;
        if (runningSink == e) runningSink = nullptr;
    }
}

struct FirstBufferTracer {
    GstTracer parent;
};
struct FirstBufferTracerClass {
    GstTracerClass parent;
};

G_DEFINE_TYPE(FirstBufferTracer, first_buffer_tracer, GST_TYPE_TRACER)

void first_buffer_tracer_class_init(FirstBufferTracerClass*) {}

void first_buffer_tracer_init(FirstBufferTracer* self) {
    GstTracer* t = GST_TRACER(self);
    gst_tracing_register_hook(t, "pad-push-pre", G_CALLBACK(OnPush));
    gst_tracing_register_hook(t, "element-change-state-post", G_CALLBACK(OnStateChanged));
}

gboolean PluginInit(GstPlugin* plugin) {
    return gst_tracer_register(plugin, "firstbuffer", first_buffer_tracer_get_type());
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, firstbuffer, "first audio buffer tracer", PluginInit, "1.0",
                  "LGPL", "drovix-bench", "drovix")
