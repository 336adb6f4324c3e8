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

}  // namespace media
