// The audio output every medium plays to unless the device is given another
// (MakeDefaultAudioSink, declared in GstMediaDevice.h).
#include <gst/gst.h>

#include <algorithm>

#include "media/GstMediaDevice.h"
#include "media/GstRef.h"

namespace media {

namespace {

constexpr const char* kStreamAppName = "Drovix Player";

// autoaudiosink falls back to a fakesink of its own when no output works; whether that
// one keeps to the clock is its business, so the device puts its own in its place.
bool HasRealOutput(GstElement* autoSink) {
    const auto sinks = SinksOf(GST_BIN(autoSink));
    return std::any_of(sinks.begin(), sinks.end(), [](const GstRef<GstElement>& child) {
        GstElementFactory* f = gst_element_get_factory(child.get());
        const char* name = f ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)) : "";
        return g_strcmp0(name, "fakesink") != 0 && g_strcmp0(name, "fakeaudiosink") != 0;
    });
}

// The sound server directly, named for desktop mixers; the name has to be set before the
// sink first connects, which is when it goes to READY.
GstRef<GstElement> MakePulseSink() {
    GstRef<GstElement> pulse = Owned(gst_element_factory_make("pulsesink", nullptr));
    if (!pulse) return pulse;
    GstStructureRef props(gst_structure_new("props", "application.name", G_TYPE_STRING, kStreamAppName,
                                            "media.role", G_TYPE_STRING, "music", nullptr));
    g_object_set(pulse.get(), "client-name", kStreamAppName, "stream-properties", props.get(), nullptr);
    if (gst_element_set_state(pulse.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) return pulse;
    gst_element_set_state(pulse.get(), GST_STATE_NULL);
    return nullptr;
}

GstRef<GstElement> MakeAutoSink() {
    GstRef<GstElement> sink = Owned(gst_element_factory_make("autoaudiosink", nullptr));
    if (!sink) return sink;
    // The output is chosen when the sink goes to READY.
    if (gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE && HasRealOutput(sink.get()))
        return sink;
    gst_element_set_state(sink.get(), GST_STATE_NULL);
    return nullptr;
}

}  // namespace

GstElement* MakeDefaultAudioSink() {
    EnsureGstInit();
    if (GstRef<GstElement> pulse = MakePulseSink()) return pulse.release();
    if (GstRef<GstElement> sink = MakeAutoSink()) return sink.release();
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    g_object_set(fake, "sync", TRUE, nullptr);
    return fake;
}

}  // namespace media
