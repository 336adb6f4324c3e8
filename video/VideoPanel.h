#pragma once
#include <QImage>
#include <QRect>

#include "media/MediaDevice.h"
#include "ui/Panel.h"

// The white panel on which the device draws a video picture, scaled into the display
// rectangle from the panel's top-left corner and clipped to the panel.
class TVideoPanel : public ui::Panel, public media::VideoSurface {
    Q_OBJECT
public:
    explicit TVideoPanel(QWidget* parent);

    void ShowFrame(const QImage& frame) override;
    void SetPictureRect(const QRect& rect) override;
    void ClearPicture() override;

    const QImage& Frame() const { return frame_; }
    QRect PictureRect() const { return rect_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage frame_;
    QRect rect_;
};
