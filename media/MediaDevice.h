#pragma once
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <string>

class QImage;

namespace media {

// The surface that shows a medium's video picture. The device calls it on the GUI
// thread only.
class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    // The newest picture of the open medium.
    virtual void ShowFrame(const QImage& frame) = 0;
    // The display rectangle the device was given, in the surface's pixels (right and
    // bottom exclusive); how it places the picture is the surface's choice.
    virtual void SetPictureRect(const QRect& rect) = 0;
    // No video medium is open any more: show the bare surface.
    virtual void ClearPicture() = 0;

    // A native window the video sink may draw into itself (GStreamer's video overlay), and
    // the area it fits the picture into; window 0 where the platform has none, and the
    // pictures then come to ShowFrame. Made on the GUI thread, before a medium opens.
    struct Overlay {
        std::uintptr_t window = 0;
        QSize area;
    };
    virtual Overlay OverlayTarget() { return {}; }
    // The sink draws into the overlay window: the picture's display size (its pixel aspect
    // applied) is known, and the window goes where the fitted picture is.
    virtual void ShowPictureShape(QSize display) { (void)display; }
};

// What the open medium says of itself; empty strings where it says nothing.
struct MediaTags {
    std::string title;
    std::string artist;
    std::string album;
    bool operator==(const MediaTags&) const = default;
};

enum class MediaMode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

// What an operation that may finish later reports on the GUI thread: empty when it
// succeeded, else the device's text (no medium is open after a failed Open).
using Report = std::function<void(const std::string& failure)>;

// The one media player component that every window plays through. Failures are
// thrown as Failure with the device's text.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Closes the open medium, then prepares FileName and returns at once; `done` runs once
    // the medium is open or refused. Close (or the device's end) overtakes a preparation:
    // its `done` then never runs.
    virtual void Open(Report done) = 0;
    virtual void Close() = 0;
    // Plays from the current position; with AutoRewind at the end, from the start. Returns
    // at once; `done` runs when the start is made (at once, unless a lost output must be
    // made anew first, which can fail).
    virtual void Play(Report done) = 0;
    // Playing: pauses. Paused: resumes, as Play does. Otherwise nothing.
    virtual void Pause(Report done) = 0;
    virtual void Stop() = 0;
    // Seeks to the start and leaves the medium stopped there.
    virtual void Previous() = 0;
    // Moves the open medium to `ms` (kept inside it) in whatever state it is; Position
    // stands there at once. A medium that cannot seek stays where it is.
    virtual void Seek(std::int32_t ms) { (void)ms; }
    // The open medium can be sent to any position; false with none open.
    virtual bool Seekable() { return false; }
    // The stream's own volume, 0 to 1, kept for every medium opened later.
    virtual void SetVolume(double volume) { (void)volume; }
    virtual double Volume() const { return 1.0; }

    // In the current time format (milliseconds for every device kind here).
    virtual std::int32_t Length() = 0;
    // Never fails; meaningless with no medium open.
    virtual std::int32_t Position() = 0;
    virtual MediaMode Mode() = 0;
    virtual bool IsOpen() const = 0;
    // A medium is being prepared (an Open, or a new output for the open one): its answers
    // wait until it reports.
    virtual bool Preparing() const { return false; }
    // Length is exact, not still a lower bound while the medium is counted through.
    virtual bool LengthFinal() { return true; }
    // The open medium's tags as far as they are known; they may arrive after Open, with a
    // change report (see SetChangeListener). Empty with no medium open.
    virtual MediaTags Tags() const { return {}; }

    virtual void SetFileName(const std::string& name) = 0;
    virtual std::string FileName() const = 0;
    // A format no device kind here supports is ignored.
    virtual void SetTimeFormat(int code) = 0;
    virtual int TimeFormat() const = 0;
    // Where the picture goes on the display surface: the rectangle (left, top, right,
    // bottom) as a QRect of left, top, right - left, bottom - top. Does nothing unless
    // the open medium has video.
    virtual void SetDisplayRect(const QRect& rect) = 0;
    virtual void SetDisplay(VideoSurface* surface) = 0;
    virtual void SetAutoRewind(bool on) = 0;
    // Whether the track is played again at its end (the monitor still asks for it with Play):
    // told ahead, the stream that plays goes on from the start with no gap. Turned off once
    // the medium has come round to its start again, it stops there at once, at its end.
    virtual void SetRepeat(bool on) { (void)on; }
    // For a watcher that sleeps until an answer can change. Running: Position moves on
    // by itself now, never faster than one unit a millisecond.
    virtual bool Running() { return Mode() == MediaMode::Playing; }
    // Runs on the GUI thread after whatever the clock does not foretell: every operation,
    // a new display rectangle, and a medium that ends, breaks or learns its length by itself.
    void SetChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

protected:
    void Changed() {
        if (changed_) changed_();
    }

private:
    std::function<void()> changed_;
};

// The text of every operation but Open with no medium open.
inline constexpr const char* kNoDeviceOpen = "No MCI device open";
// A start that nothing could hear: the desktop's sound server went away and none answers.
inline constexpr const char* kNoSoundServer = "The sound server does not answer; nothing can be heard.";
// Open's text when the device gives none.
inline constexpr const char* kUnknownError = "Unknown error code";

}  // namespace media
