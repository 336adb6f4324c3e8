#pragma once
// The bits of playbin's "flags" property by name; GStreamer keeps their enum out of its
// public headers, but the values are part of the element's documented interface.
#include <gst/gst.h>

namespace media {

enum class PlayFlag : guint {
    Video = 1u << 0,
    Audio = 1u << 1,
    Text = 1u << 2,  // subtitles
    Vis = 1u << 3,   // visualisation when there is no video
    SoftVolume = 1u << 4,
    NativeAudio = 1u << 5,
    NativeVideo = 1u << 6,
    Download = 1u << 7,
    Buffering = 1u << 8,
    Deinterlace = 1u << 9,
    SoftColorbalance = 1u << 10,
    ForceFilters = 1u << 11,
    ForceSwDecoders = 1u << 12,
};

inline void ClearPlayFlag(GstElement* playbin, PlayFlag flag) {
    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "flags", flags & ~static_cast<guint>(flag), nullptr);
}

}  // namespace media
