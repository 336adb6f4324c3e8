#pragma once
// A medium's length must be right from the start. A parser that estimates it from the bit
// rate (an MP3 without a header that gives it) knows it a moment after the preroll when it
// has seen the whole file, or only seconds into playback when not; then the file is parsed
// through on the side at full speed, which also gives the exact length.
#include <gst/gst.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "media/PipelineEvents.h"

namespace media {

class MediaSource;

// GStreamer's nanoseconds as the device's milliseconds.
constexpr std::int32_t ToMs(gint64 ns) {
    if (ns <= 0) return 0;
    const gint64 ms = ns / GST_MSECOND;
    return ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms);
}

// The length the pipeline states now; nullopt when it states none.
std::optional<std::int32_t> QueryLengthMs(GstElement* pipeline);

struct MediaLength {
    std::int32_t ms = 0;   // 0 when neither the pipeline nor the scan gave one
    bool scanned = false;  // counted frame by frame: the parsers' later estimates are no better
};

// Right after the preroll: the pipeline's own length when it states one within a few
// milliseconds, else the end of the last frame found by the scan (until the deadline).
MediaLength WaitForLength(GstElement* pipeline, PipelineEvents& events, const std::string& fileName,
                          const MediaSource* source, std::chrono::steady_clock::time_point deadline);

}  // namespace media
