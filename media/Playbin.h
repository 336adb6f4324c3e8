#pragma once
// The playbin of one medium, wired the way every medium here needs it.
#include <memory>
#include <string>

#include "media/GstRef.h"
#include "media/MediaFile.h"

namespace media {

class MediaSource;

// Stops every thread of the pipeline, then its bus watch, before its callbacks' data can go.
struct PlaybinDisposer {
    void operator()(GstElement* pipeline) const;
};
using PlaybinRef = std::unique_ptr<GstElement, PlaybinDisposer>;

struct PlaybinSetup {
    MediaFileRef file;                          // what plays, read through its descriptor
    std::shared_ptr<const MediaSource> source;  // when set, read in place of the file
    const std::string* soundFont = nullptr;  // outlives the playbin
    GstElement* audioSink = nullptr;
    GstElement* videoSink = nullptr;
};

// Throws Failure when there is no playbin.
PlaybinRef MakePlaybin(const PlaybinSetup& setup);

}  // namespace media
