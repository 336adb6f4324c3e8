#pragma once
// Between the open medium's pictures and the display surface the device was given: the
// newest picture, the display rectangle, and the bare surface once no video is open.
#include <QImage>
#include <QRect>
#include <QSize>

#include "media/MediaDevice.h"
#include "media/PipelineEvents.h"

namespace media {

class VideoLink {
public:
    // A medium with video is open; until told otherwise its picture keeps its own size at
    // the top left.
    void Start(QSize pictureSize, PipelineEvents& events);
    // No video medium is open any more.
    void Stop();
    bool Active() const { return active_; }
    // False when nothing changed.
    bool SetRect(const QRect& rect);
    void SetDisplay(VideoSurface* surface);
    // GUI thread, from the streaming thread's report: the newest picture, if any.
    void Deliver(PipelineEvents& events);
    // X11: the surface's own window for the sink to draw into, taken on the GUI thread
    // before a medium is prepared.
    VideoSurface::Overlay OverlayTarget() const { return display_ ? display_->OverlayTarget() : VideoSurface::Overlay{}; }
    // The overlay sink's picture has its shape: the surface places its window.
    void Reshape(PipelineEvents& events);

private:
    VideoSurface* display_ = nullptr;
    bool active_ = false;
    QRect rect_;
    QImage frame_;
};

}  // namespace media
