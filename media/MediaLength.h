#pragma once
// The open medium's Length: the one its pipeline states, or else a lower bound (its size
// at the highest MPEG bit rate) while the exact length is counted on the side, with a
// report once it is in.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "media/LengthScan.h"
#include "media/MediaFile.h"

namespace media {

class MediaSource;

class MediaLength {
public:
    ~MediaLength() { Reset(); }
    // A new medium; `counted` runs on the scan's thread once a count it starts is in.
    void Start(std::optional<std::int32_t> stated, std::uint64_t streamEnd, const MediaFileRef& file,
               const std::shared_ptr<const MediaSource>& source, std::function<void()> counted);
    // No medium: a count under way is stopped off the GUI thread.
    void Reset();
    // The length now; `pipeline` is asked again when the parsers changed their estimate.
    std::int32_t Get(GstElement* pipeline, bool durationChanged);
    // The length now, as last known (a count that is in is taken).
    std::int32_t Known(GstElement* pipeline) {
        Settle(pipeline);
        return length_;
    }
    // Exact, not a lower bound any more.
    bool Final();

private:
    void Settle(GstElement* pipeline);

    std::int32_t length_ = 0;
    bool exact_ = false;  // counted frame by frame
    std::unique_ptr<LengthScan> scan_;
};

}  // namespace media
