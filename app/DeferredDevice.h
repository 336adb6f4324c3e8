#pragma once
#include <memory>
#include <string>

#include "media/MediaDevice.h"

class QWidget;

namespace app {

// The player's media device: GStreamer's, made from the media module when a command first
// needs it. Until then it answers as a device with nothing open, and keeps what it is told
// (file name, display surface, auto-rewind, the watcher's parts) for the real one.
std::unique_ptr<media::MediaDevice> MakeDeferredDevice();

// At the program's end: waits until the media module's threads (a read of a file that
// hangs among them) have ended; nothing when it was never loaded.
void WaitForMediaWork();

// Once `window` has been shown, loads the media module and starts GStreamer on a thread of
// its own, so the first Open finds both ready.
void LoadMediaModuleAfterShown(QWidget* window);

// A start with files to play: loads the media module and starts GStreamer on a thread of
// its own now, while the windows are made, and prepares `firstFile` there (none: empty)
// for the device's first Open of it to take over. WaitForMediaWork gives the preparation
// up and waits for the thread.
void WarmMediaModule(const std::string& firstFile);

}  // namespace app
