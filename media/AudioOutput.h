#pragma once
// The sound output of one pipeline.
#include <string>

#include "media/GstRef.h"

namespace media {

struct AudioOutput {
    GstRef<GstElement> sink;
    bool server = false;  // the desktop's sound server (or another real output) takes it
};

// The desktop's sound server, its stream named for mixers: the player, its icon, the role
// music, and as the stream's own name the medium's title once its tags give one, else
// `fileName`'s last part. Else autoaudiosink's real output; else a fakesink on the clock.
AudioOutput MakeAudioOutput(const std::string& fileName);

// The sink as it is when it has a stream volume (pulsesink), else behind a `volume`
// element in a bin: playbin hands its volume to the first element inside that has one.
GstRef<GstElement> WithVolume(GstRef<GstElement> sink);

}  // namespace media
