#pragma once
// An audio output for the media device that plays nowhere and notes what it was given:
// how many buffers, the loudest sample, where the stream ended and where its last sample
// above a threshold ended.
#include <gst/gst.h>

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <vector>

class AudioTap {
public:
    struct Options {
        bool sync = true;   // keep to the pipeline clock, as a sound card does
        int channels = 0;   // asked of the converter in front; 0 takes what comes
        int loudAbove = 0;  // a sample beyond this, either way, is sound
        bool keep = false;  // keep every sample, at its place in time (see Kept)
    };
    AudioTap() = default;
    explicit AudioTap(Options options) : options_(options) {}
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    // A new appsink that reports to this tap, which must outlive the pipeline.
    GstElement* MakeSink();

    std::atomic<int> buffers{0};
    std::atomic<int> peak{0};
    std::atomic<gint64> endNs{0};
    std::atomic<gint64> soundEndNs{0};
    qint64 endMs() const { return endNs / GST_MSECOND; }
    qint64 soundEndMs() const { return soundEndNs / GST_MSECOND; }

    // The kept samples, interleaved, each at the frame its time gives (a stream the device
    // starts again overwrites the first), and their rate.
    std::vector<qint16> Kept() const {
        std::lock_guard lock(keptMutex_);
        return kept_;
    }
    int keptRate() const { return keptRate_; }

private:
    void Take(GstSample* sample);
    Options options_;
    mutable std::mutex keptMutex_;
    std::vector<qint16> kept_;
    std::atomic<int> keptRate_{0};
};
