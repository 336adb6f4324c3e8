#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media/MediaFile.h"

typedef struct _GstElement GstElement;

namespace media {

// What the pipeline reads in place of a file that GStreamer's own parsers would misread:
// a MIDI file re-timed to one tempo, a WAV file with its chunks put in the order and
// shape wavparse reads right, the MPEG stream inside a WAV file, or the blocks of an
// ADPCM WAV file with their true times. The file is inspected once, from its header.
class MediaSource : public std::enable_shared_from_this<MediaSource> {
public:
    virtual ~MediaSource() = default;
    // Configures an appsrc to deliver the stream; each appsrc so configured reads on its
    // own, so several pipelines may read one source.
    virtual void Setup(GstElement* appsrc) const = 0;
    // What was chosen, for diagnostics and tests ("midi", "wav", "mpeg", "adpcm").
    virtual const char* Kind() const = 0;
};

// The source to play `file` through, or null when GStreamer reads the file right as it
// stands; throws Failure for a file whose layout no reader could walk in good time.
std::shared_ptr<const MediaSource> ChooseMediaSource(const MediaFileRef& file);

// The URI that makes playbin (or uridecodebin) create the appsrc to be set up.
inline constexpr const char* kMediaSourceUri = "appsrc://";

}  // namespace media
