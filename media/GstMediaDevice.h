#pragma once
#include <memory>

#include "media/MediaDevice.h"

namespace media {

// The GStreamer device: playbin, with video pictures delivered to the display surface.
std::unique_ptr<MediaDevice> CreateGstMediaDevice();

}  // namespace media
