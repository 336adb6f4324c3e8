#include "video/VideoPanel.h"

#include <QPainter>

namespace video {

VideoPanel::VideoPanel(QWidget* parent) : ui::Panel(parent, Qt::white) {}

void VideoPanel::ShowFrame(const QImage& frame) {
    const QRect before = FittedRect();
    frame_ = frame;
    update(before | FittedRect());
}

void VideoPanel::SetPictureRect(const QRect& r) { rect_ = r; }

void VideoPanel::ClearPicture() {
    frame_ = QImage();
    update();
}

QRect VideoPanel::FittedRect() const {
    if (frame_.isNull() || width() <= 0 || height() <= 0) return {};
    // Even a picture of extreme shape keeps a line of at least one pixel.
    const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoPanel::paintEvent(QPaintEvent* e) {
    ui::Panel::paintEvent(e);
    const QRect target = FittedRect();
    if (target.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame_);
}

}  // namespace video
