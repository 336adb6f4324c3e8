#pragma once
#include <memory>

#include "media/MediaDevice.h"

namespace app {

// Creates the five windows once, hidden, in the order main, video, playlist, about,
// settings, and links them: the device draws on the video panel, Open records in the
// playlist, a playlist selection plays through the main window.
void CreateWindowSet(std::unique_ptr<media::MediaDevice> device);
// Destroys every window; the device closes an open medium on the way.
void DestroyWindowSet();

}  // namespace app
