#include "media/MediaLength.h"

#include <algorithm>
#include <climits>

#include "platform/Background.h"

namespace media {

namespace {

// The most an MPEG audio stream takes a millisecond (320 kbit/s): the size over it is
// less than the length of any such medium.
constexpr std::uint64_t kMaxBytesPerMs = 40;

}  // namespace

void MediaLength::Start(std::optional<std::int32_t> stated, std::uint64_t streamEnd, const MediaFileRef& file,
                        const std::shared_ptr<const MediaSource>& source, std::function<void()> counted) {
    Reset();
    exact_ = false;
    if (stated) {
        length_ = *stated;
        return;
    }
    const std::uint64_t bound = std::max<std::uint64_t>(1, streamEnd / kMaxBytesPerMs);
    length_ = std::int32_t(std::min<std::uint64_t>(bound, INT32_MAX));
    scan_ = std::make_unique<LengthScan>(file, source, std::move(counted));
}

void MediaLength::Reset() {
    // Stopping a count joins its thread.
    if (scan_) platform::RunInBackground([scan = std::move(scan_)] {});
}

std::int32_t MediaLength::Get(GstElement* pipeline, bool durationChanged) {
    Settle(pipeline);
    // The parsers' later estimates are not better than a length counted frame by frame; a
    // failed query keeps what was known.
    if (durationChanged && !exact_) {
        if (const auto ms = QueryLengthMs(pipeline); ms && *ms > 0) length_ = *ms;
    }
    return length_;
}

bool MediaLength::Final() { return !scan_ || scan_->Done(); }

void MediaLength::Settle(GstElement* pipeline) {
    if (!scan_ || !scan_->Done()) return;
    const auto ms = scan_->Wait(std::chrono::steady_clock::now());
    Reset();
    if (ms && *ms > 0) {
        length_ = *ms;
        exact_ = true;
    } else if (const auto stated = QueryLengthMs(pipeline); stated && *stated > 0) {
        length_ = *stated;
    }
}

}  // namespace media
