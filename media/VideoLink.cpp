/*
 * Keeps the rectangle and last picture of the open video, and repeats them to whichever surface is
 * attached. Surface and medium can come and go in either order, so each call to the surface is
 * guarded by display_.
 */
#include "media/VideoLink.h"

#include "media/VideoFrames.h"
#include "media/VideoOverlay.h"

namespace media {

void VideoLink::Start(QSize pictureSize, PipelineEvents& events) {
    active_ = true;
    rect_ = QRect(QPoint(0, 0), pictureSize);
    if (display_) display_->SetPictureRect(rect_);
    // Picks up a picture that the preroll may already have left waiting.
    Deliver(events);
    Reshape(events);
}

void VideoLink::Reshape(PipelineEvents& events) {
    if (!display_) return;
    if (const QSize shape = PictureShape(events); !shape.isEmpty()) display_->ShowPictureShape(shape);
}

void VideoLink::Stop() {
    frame_ = QImage();
    rect_ = QRect();
    // Clears only what a video drew; display_ stays for the next medium.
    if (active_ && display_) display_->ClearPicture();
    active_ = false;
}

bool VideoLink::SetRect(const QRect& rect) {
    if (!active_ || rect == rect_) return false;
    rect_ = rect;
    if (display_) display_->SetPictureRect(rect_);
    return true;
}

void VideoLink::SetDisplay(VideoSurface* surface) {
    if (surface == display_) return;
    if (active_ && display_) display_->ClearPicture();
    display_ = surface;
    if (active_ && display_) {
        display_->SetPictureRect(rect_);
        // A paused video sends no new picture, so the kept one fills the new surface.
        if (!frame_.isNull()) display_->ShowFrame(frame_);
    }
}

void VideoLink::Deliver(PipelineEvents& events) {
    QImage image = TakeFrame(events);
    if (image.isNull()) return;
    frame_ = image;
    if (display_) display_->ShowFrame(frame_);
}

}  // namespace media
