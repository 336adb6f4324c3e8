/*
 * Warms up one playbin in the background and parks it for the next taker. A readying run plays a
 * tiny sound to PAUSED through an app source, takes the pipeline back to NULL, strips what it
 * added and stores the result. Taking moves the spare out, so another must be asked for
 * afterwards. One mutex guards the slot and its two flags, and is not held while the pipeline
 * prerolls.
 */
#include "media/SparePlaybin.h"

#include <gst/app/gstappsrc.h>

#include <mutex>

#include "media/DibVideo.h"
#include "media/MediaFile.h"
#include "media/MediaSource.h"
#include "platform/Background.h"

namespace media {

namespace {

std::mutex spareMutex;
// A raw pointer that owns one reference: whoever exchanges it for null takes that reference over.
GstElement* spare = nullptr;  // under spareMutex
bool readying = false;        // under spareMutex
bool ended = false;           // under spareMutex: the program ends, no spare is kept

// A WAVE file of four silent samples: enough for typefinding, autoplugging and a preroll.
constexpr unsigned char kTinyWave[] = {
    'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
    0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void FeedTinyWave(GstElement*, GstElement* element, gpointer) {
    if (!GST_IS_APP_SRC(element)) return;
    // The buffer wraps the static array without a copy; read-only and with no notify, nothing
    // writes to it or frees it.
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<unsigned char*>(kTinyWave),
                                                    sizeof kTinyWave, 0, sizeof kTinyWave, nullptr, nullptr);
    gst_app_src_push_buffer(GST_APP_SRC(element), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(element));
}

GstRef<GstElement> ReadiedPlaybin() {
    EnsureGstInit();
    // Elements registered later would make the list stale again.
    RegisterFileSource();
    RegisterDibDecoder();
    GstRef<GstElement> p = Owned(gst_element_factory_make("playbin", nullptr));
    if (!p) return p;
    // What the preroll posts is nobody's: the medium's bus watch starts on an empty bus.
    GstRef<GstBus> bus = Owned(gst_element_get_bus(p.get()));
    gst_bus_set_flushing(bus.get(), TRUE);
    g_object_set(p.get(), "uri", kMediaSourceUri, "audio-sink", gst_element_factory_make("fakesink", nullptr),
                 "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    const gulong feeding = g_signal_connect(p.get(), "source-setup", G_CALLBACK(FeedTinyWave), nullptr);
    // The state change normally completes on other threads, so the second call waits for it, one
    // second at most; a timeout counts as not prerolled.
    bool prerolled = gst_element_set_state(p.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
                     gst_element_get_state(p.get(), nullptr, nullptr, GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    gst_element_set_state(p.get(), GST_STATE_NULL);
    // Left connected, the handler would push the tiny sound into the next medium's source too, if
    // that is an app source.
    g_signal_handler_disconnect(p.get(), feeding);
    g_object_set(p.get(), "audio-sink", nullptr, "video-sink", nullptr, nullptr);
    gst_bus_set_flushing(bus.get(), FALSE);
    if (!prerolled) return nullptr;
    return p;
}

}  // namespace

GstRef<GstElement> TakeSparePlaybin() {
    std::lock_guard lock(spareMutex);
    return GstRef<GstElement>(std::exchange(spare, nullptr));
}

bool SparePlaybinReady() {
    std::lock_guard lock(spareMutex);
    return spare != nullptr;
}

void ReadySparePlaybin() {
    {
        std::lock_guard lock(spareMutex);
        // readying covers the time between the request and the stored spare, so two quick calls
        // start one run.
        if (spare || readying || ended) return;
        readying = true;
    }
    platform::RunInBackground([] {
        GstRef<GstElement> p = ReadiedPlaybin();
        // Declared after p, the lock is released first, so a playbin that is not kept is
        // unreferenced outside the mutex.
        std::lock_guard lock(spareMutex);
        readying = false;
        // After a failed run this stores null, and with readying cleared a later call can try
        // again.
        if (!ended) spare = p.release();
    });
}

void DropSparePlaybin() {
    // Declared before the lock so that the last unreference happens once the mutex is free.
    GstRef<GstElement> gone;
    std::lock_guard lock(spareMutex);
    ended = true;
    gone.reset(std::exchange(spare, nullptr));
}

}  // namespace media
