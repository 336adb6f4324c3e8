#pragma once
#include <QImage>
#include <QRect>

#include "media/MediaDevice.h"
#include "ui/Panel.h"

namespace video {

// The white panel on which the device shows a video picture: fitted to the panel with its
// display aspect ratio (pixel aspect included), centred, white around it. On X11 the sink
// draws into a native window of the panel's own, placed where the fitted picture goes;
// elsewhere the panel paints the pictures it is given. The device's display rectangle is
// taken but does not move or size the picture: the player sets the main window's
// rectangle at every tick, which would squash every video into a corner.
class VideoPanel : public ui::Panel, public media::VideoSurface {
    Q_OBJECT
public:
    explicit VideoPanel(QWidget* parent);

    void ShowFrame(const QImage& frame) override;
    void SetPictureRect(const QRect& rect) override;
    void ClearPicture() override;
    Overlay OverlayTarget() override;
    void ShowPictureShape(QSize display) override;

    const QImage& Frame() const { return frame_; }
    // The display rectangle last requested by the device.
    QRect PictureRect() const { return rect_; }
    // Where the current picture is drawn: fitted and centred; empty with no picture.
    QRect FittedRect() const;
    // The native window the sink draws into; null until a medium asked for it, and where
    // the platform has none.
    QWidget* OverlayWindow() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceOverlay();

    QImage frame_;
    QRect rect_;
    QSize shape_;  // the overlay's picture, once the sink knows it
    QWidget* overlay_ = nullptr;
};

}  // namespace video
