#pragma once
// The media module's entry (libdrovix-media.so): the program loads GStreamer and the
// device with it when a medium is first needed, not at start.
namespace media {
class MediaDevice;

inline constexpr char kMediaModuleFile[] = "libdrovix-media.so";
inline constexpr char kMediaModuleEntry[] = "drovix_media_device";
// A new GStreamer device, owned by the caller.
using MediaModuleEntry = MediaDevice* (*)();
// Waits until the module's own threads have ended (the program's last step).
inline constexpr char kMediaWaitEntry[] = "drovix_media_wait";
using MediaWaitEntry = void (*)();
// Starts GStreamer and loads what every medium's pipeline is made of (no file is read),
// so a start with a file to play does it alongside the windows' making.
inline constexpr char kMediaWarmEntry[] = "drovix_media_warm";
using MediaWarmEntry = void (*)();
// Starts GStreamer and prepares the file `name` names, on the calling thread, for the first
// device's Open of it to take over (a start with a file to play).
inline constexpr char kMediaPrepareEntry[] = "drovix_media_prepare";
using MediaPrepareEntry = void (*)(const char* name);
// Gives up an early preparation no Open took, and any to come.
inline constexpr char kMediaDropEntry[] = "drovix_media_drop";
using MediaDropEntry = void (*)();

}  // namespace media
