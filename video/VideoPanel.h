#pragma once
#include <QImage>
#include <QRect>

#include "media/MediaDevice.h"
#include "ui/Panel.h"

namespace video {

// The white panel on which the device shows a video picture: scaled to fit the panel with
// its aspect ratio kept, centred, white around it. The device's display rectangle is
// taken but does not move or size the picture: the player sets the main window's
// rectangle at every tick, which would squash every video into a corner.
class VideoPanel : public ui::Panel, public media::VideoSurface {
    Q_OBJECT
public:
    explicit VideoPanel(QWidget* parent);

    void ShowFrame(const QImage& frame) override;
    void SetPictureRect(const QRect& rect) override;
    void ClearPicture() override;

    const QImage& Frame() const { return frame_; }
    // The display rectangle last requested by the device.
    QRect PictureRect() const { return rect_; }
    // Where the current picture is drawn: fitted and centred; empty with no picture.
    QRect FittedRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage frame_;
    QRect rect_;
};

}  // namespace video
