// The audio output every medium plays to unless the device is given another
// (MakeAudioOutput; MakeDefaultAudioSink, declared in GstMediaDevice.h).
#include "media/AudioOutput.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>

#include "media/GstMediaDevice.h"
#include "platform/CleanText.h"

namespace media {

namespace {

constexpr const char* kStreamAppName = "Drovix Player";
constexpr const char* kStreamAppId = "drovix";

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

// pulsesink names its stream after the tags that reach it ("'title' by 'artist'", or a
// description or location) and "Playback Stream" until then. Every tag list on the way
// in is replaced by one that gives the name wanted: the title alone, else the file name
// as the location; and one such list follows the first buffer, when the stream exists.
struct StreamNamer {
    std::mutex mutex;
    std::string fileName;
    std::string title;
    bool named = false;

    GstEvent* NameEvent() {
        GstTagList* list = title.empty() ? gst_tag_list_new(GST_TAG_LOCATION, fileName.c_str(), nullptr)
                                         : gst_tag_list_new(GST_TAG_TITLE, title.c_str(), nullptr);
        return gst_event_new_tag(list);
    }
};

GstPadProbeReturn NameStream(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* namer = static_cast<StreamNamer*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstEvent* event = nullptr;
        {
            std::lock_guard lock(namer->mutex);
            if (namer->named) return GST_PAD_PROBE_OK;
            namer->named = true;
            event = namer->NameEvent();
        }
        gst_pad_send_event(pad, event);
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
    GstTagList* list = nullptr;
    gst_event_parse_tag(event, &list);
    std::lock_guard lock(namer->mutex);
    gchar* title = nullptr;
    bool cleanTitle = false;
    if (list && gst_tag_list_get_string(list, GST_TAG_TITLE, &title) && title && *title) {
        namer->title = platform::CleanText(title);
        cleanTitle = namer->title == title;
    }
    g_free(title);
    // A list that names the stream as wanted (ours, sent above) passes as it is.
    gchar* location = nullptr;
    const bool ours = list && gst_tag_list_n_tags(list) == 1 &&
                      ((gst_tag_list_get_tag_size(list, GST_TAG_TITLE) == 1 && cleanTitle) ||
                       (gst_tag_list_get_string(list, GST_TAG_LOCATION, &location) && namer->fileName == location));
    g_free(location);
    if (ours) return GST_PAD_PROBE_OK;
    // The sink tells the bus what it is given; the whole list goes there as it came.
    if (GstElement* sink = GST_ELEMENT(GST_PAD_PARENT(pad)); sink && list)
        gst_element_post_message(sink, gst_message_new_tag(GST_OBJECT(sink), gst_tag_list_copy(list)));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = namer->NameEvent();
    return GST_PAD_PROBE_OK;
}

// The sound server directly, named for desktop mixers; the names have to be set before the
// sink first connects, which is when it goes to READY.
GstRef<GstElement> MakePulseSink(const std::string& fileName) {
    GstRef<GstElement> pulse = Owned(gst_element_factory_make("pulsesink", nullptr));
    if (!pulse) return pulse;
    GstStructureRef props(gst_structure_new("props", "application.name", G_TYPE_STRING, kStreamAppName,
                                            "application.id", G_TYPE_STRING, kStreamAppId, "application.icon_name",
                                            G_TYPE_STRING, kStreamAppId, "media.role", G_TYPE_STRING, "music",
                                            nullptr));
    g_object_set(pulse.get(), "client-name", kStreamAppName, "stream-properties", props.get(), nullptr);
    if (gst_element_set_state(pulse.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pulse.get(), GST_STATE_NULL);
        return nullptr;
    }
    if (!fileName.empty()) {
        GstRef<GstPad> pad(gst_element_get_static_pad(pulse.get(), "sink"));
        auto* namer = new StreamNamer;
        GCharPtr base(g_path_get_basename(fileName.c_str()));
        namer->fileName = platform::CleanText(base.get());
        gst_pad_add_probe(pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                          NameStream, namer, [](gpointer p) { delete static_cast<StreamNamer*>(p); });
    }
    return pulse;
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

AudioOutput MakeAudioOutput(const std::string& fileName) {
    EnsureGstInit();
    if (GstRef<GstElement> pulse = MakePulseSink(fileName)) return {std::move(pulse), true};
    if (GstRef<GstElement> sink = MakeAutoSink()) return {WithVolume(std::move(sink)), true};
    GstRef<GstElement> fake = Owned(gst_element_factory_make("fakesink", nullptr));
    g_object_set(fake.get(), "sync", TRUE, nullptr);
    return {std::move(fake), false};
}

GstRef<GstElement> WithVolume(GstRef<GstElement> sink) {
    if (!sink) return sink;
    // The interface lives in the audio library, which every sink that has it has loaded.
    if (const GType streamVolume = g_type_from_name("GstStreamVolume")) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(sink.get(), streamVolume)) return sink;
        // autoaudiosink has made its choice: a pulsesink inside has a volume.
        if (GST_IS_BIN(sink.get())) {
            if (GstElement* inside = gst_bin_get_by_interface(GST_BIN(sink.get()), streamVolume)) {
                gst_object_unref(inside);
                return sink;
            }
        }
    }
    GstElement* volume = gst_element_factory_make("volume", nullptr);
    if (!volume) return sink;
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* out = sink.get();
    gst_bin_add_many(GST_BIN(bin), volume, out, nullptr);  // the bin holds its own reference
    gst_element_link(volume, out);
    GstRef<GstPad> in(gst_element_get_static_pad(volume, "sink"));
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in.get()));
    return Owned(bin);
}

GstElement* MakeDefaultAudioSink() { return MakeAudioOutput({}).sink.release(); }

}  // namespace media
