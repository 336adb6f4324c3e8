#include "AudioTap.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cstdlib>
#include <string>

GstElement* AudioTap::MakeSink() {
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    std::string caps = "audio/x-raw,format=S16LE,layout=interleaved";
    if (options_.channels > 0) caps += ",channels=" + std::to_string(options_.channels);
    GstCaps* c = gst_caps_from_string(caps.c_str());
    g_object_set(sink, "caps", c, "sync", options_.sync ? TRUE : FALSE, nullptr);
    gst_caps_unref(c);
    GstAppSinkCallbacks cb{};
    cb.new_sample = [](GstAppSink* s, gpointer data) {
        GstSample* sample = gst_app_sink_pull_sample(s);
        if (sample) {
            static_cast<AudioTap*>(data)->Take(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, this, nullptr);
    return sink;
}

void AudioTap::Take(GstSample* sample) {
    GstBuffer* b = gst_sample_get_buffer(sample);
    gint rate = 0, channels = 1;
    if (GstCaps* c = gst_sample_get_caps(sample)) {
        GstStructure* st = gst_caps_get_structure(c, 0);
        gst_structure_get_int(st, "rate", &rate);
        gst_structure_get_int(st, "channels", &channels);
    }
    channels = std::max(channels, 1);
    GstMapInfo map;
    if (!b || !gst_buffer_map(b, &map, GST_MAP_READ)) return;
    const auto* v = reinterpret_cast<const gint16*>(map.data);
    const gsize samples = map.size / 2;
    int loudest = peak.load();
    for (gsize i = 0; i < samples; ++i) loudest = std::max(loudest, std::abs(int(v[i])));
    peak.store(loudest);
    buffers.fetch_add(1);
    if (rate > 0 && GST_BUFFER_PTS_IS_VALID(b)) {
        const gsize frames = samples / gsize(channels);
        const gint64 pts = gint64(GST_BUFFER_PTS(b));
        const auto at = [&](gsize frame) { return pts + gint64(gst_util_uint64_scale(frame, GST_SECOND, rate)); };
        endNs = std::max<gint64>(endNs, at(frames));
        if (options_.keep) {
            std::lock_guard lock(keptMutex_);
            keptRate_ = rate;
            const gsize first = gsize(gst_util_uint64_scale(GST_BUFFER_PTS(b), rate, GST_SECOND)) * gsize(channels);
            if (kept_.size() < first + samples) kept_.resize(first + samples);
            std::copy(v, v + samples, kept_.begin() + std::ptrdiff_t(first));
        }
        for (gsize i = frames; i-- > 0;) {
            bool loud = false;
            for (int ch = 0; ch < channels; ++ch) loud |= std::abs(int(v[i * gsize(channels) + gsize(ch)])) > options_.loudAbove;
            if (loud) {
                soundEndNs = std::max<gint64>(soundEndNs, at(i + 1));
                break;
            }
        }
    }
    gst_buffer_unmap(b, &map);
}
