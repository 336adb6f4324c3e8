#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "media/MediaDevice.h"

typedef struct _GstElement GstElement;

namespace media {

struct GstDeviceOptions {
    // How long Open waits for a medium to preroll before it gives up on it.
    std::chrono::milliseconds openDeadline{10000};
    // How long a new output stream may wait before its first start makes it anew (see
    // Reprime in PipelineJobs.h).
    std::chrono::milliseconds staleOutput{200};
    // Makes the audio sink of each medium; the device takes the reference over (a
    // floating one, as factories give, or a full one). Empty: the system's
    // sound output, or a silent sink that keeps to the clock when there is none.
    std::function<GstElement*()> makeAudioSink;
};

// The GStreamer device: playbin, with video pictures delivered to the display surface.
std::unique_ptr<MediaDevice> CreateGstMediaDevice();
std::unique_ptr<MediaDevice> CreateGstMediaDevice(GstDeviceOptions options);

// The soundfont handed to the MIDI synthesizer; empty when none is installed, and the
// synthesizer then searches on its own.
std::string MidiSoundFont();

// The audio sink the device uses when no other is given: the system's sound output when
// one works, else a fakesink synchronised to the clock so playback runs silently in real
// time.
GstElement* MakeDefaultAudioSink();

}  // namespace media
