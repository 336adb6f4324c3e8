#pragma once
// A medium's exact length. A parser that estimates it from the bit rate (an MP3 without a
// header that gives it) states it a moment after the preroll or only seconds into
// playback; then the file is parsed through on the side, alongside playback, at full
// speed on a thread of lowered priority, which also gives the exact length.
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "media/MediaFile.h"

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

// Counts the end of the last frame of a medium, started at construction; the destructor
// stops it and waits for its thread.
class LengthScan {
public:
    // `done` runs on the scan's thread once the result is in.
    LengthScan(MediaFileRef file, std::shared_ptr<const MediaSource> source, std::function<void()> done);
    ~LengthScan();
    LengthScan(const LengthScan&) = delete;
    LengthScan& operator=(const LengthScan&) = delete;

    bool Done() const { return done_.load(); }
    // Waits for the result until the deadline; nullopt when the scan failed or is not done.
    std::optional<std::int32_t> Wait(std::chrono::steady_clock::time_point deadline);

private:
    void Run(MediaFileRef file, std::shared_ptr<const MediaSource> source);

    std::mutex mutex_;
    std::condition_variable cv_;
    GstBus* bus_ = nullptr;  // the running scan's, under mutex_
    bool cancelled_ = false;
    std::optional<std::int32_t> result_;
    std::atomic<bool> done_{false};
    std::function<void()> notify_;
    std::thread thread_;
};

}  // namespace media
