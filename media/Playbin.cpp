#include "media/Playbin.h"

#include <gst/app/gstappsrc.h>

#include "platform/Background.h"
#include "media/BusMessages.h"
#include "media/DibVideo.h"
#include "media/MediaDevice.h"
#include "media/MediaSource.h"
#include "media/MidiSynth.h"
#include "media/PlayFlags.h"
#include "media/SparePlaybin.h"
#include "platform/Failure.h"

namespace media {

namespace {

using SourceRef = std::shared_ptr<const MediaSource>;

struct Sources {
    MediaFileRef file;
    SourceRef source;
};

// playbin made the source: the opened file, or the appsrc of a stream the device supplies.
void OnSourceSetup(GstElement*, GstElement* element, gpointer data) {
    const auto& s = *static_cast<Sources*>(data);
    if (GST_IS_APP_SRC(element) && s.source)
        s.source->Setup(element);
    else
        SetupFileSource(element, s.file);
}

void OnMidiSetup(GstElement*, GstElement* element, gpointer soundFont) {
    TuneMidiSynth(element, *static_cast<const std::string*>(soundFont));
}

// The decoder for 16-bit RGB pictures reads its format from the file's headers; the AVI
// reader gets its aspect ratios mended.
void OnDibSetup(GstElement*, GstElement* element, gpointer data) {
    ConfigureDibDecoder(element, *static_cast<Sources*>(data)->file);
    MendAviReader(element);
}

void DeleteSources(gpointer data, GClosure*) { delete static_cast<Sources*>(data); }

}  // namespace

void PlaybinDisposer::operator()(GstElement* pipeline) const {
    // Stopping joins the pipeline's threads: never on the GUI thread.
    platform::RunInBackground([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        UnwatchBus(pipeline);
        gst_object_unref(pipeline);
    });
}

PlaybinRef MakePlaybin(const PlaybinSetup& setup) {
    RegisterFileSource();
    GstRef<GstElement> made = TakeSparePlaybin();
    if (!made) made = Owned(gst_element_factory_make("playbin", nullptr));
    if (!made) throw Failure(kUnknownError);
    PlaybinRef playbin(made.release());
    GstElement* p = playbin.get();
    g_object_set(p, "uri", setup.source ? kMediaSourceUri : kOpenedFileUri, "video-sink", setup.videoSink,
                 "audio-sink", setup.audioSink, nullptr);
    g_signal_connect_data(p, "source-setup", G_CALLBACK(OnSourceSetup), new Sources{setup.file, setup.source},
                          DeleteSources, GConnectFlags(0));
    // Subtitles are not part of any medium here.
    ClearPlayFlag(p, PlayFlag::Text);
    // Nothing sets a volume here; and playbin's own volume stage keeps some 4 kB of every
    // pipeline that had it (GStreamer 1.22). A volume, when one is wanted, is the sink's.
    ClearPlayFlag(p, PlayFlag::SoftVolume);
    g_signal_connect(p, "element-setup", G_CALLBACK(OnMidiSetup), const_cast<std::string*>(setup.soundFont));
    g_signal_connect_data(p, "element-setup", G_CALLBACK(OnDibSetup), new Sources{setup.file, nullptr},
                          DeleteSources, GConnectFlags(0));
    if (IsMidiFile(*setup.file)) {
        if (GstRef<GstElement> limiter = MakeMidiLimiter()) g_object_set(p, "audio-filter", limiter.get(), nullptr);
    }
    return playbin;
}

}  // namespace media
