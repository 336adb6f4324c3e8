#include "video/VideoPanel.h"

#include <QPainter>

TVideoPanel::TVideoPanel(QWidget* parent) : ui::Panel(parent, Qt::white) {}

void TVideoPanel::ShowFrame(const QImage& frame) {
    frame_ = frame;
    update(rect_.intersected(rect()));
}

void TVideoPanel::SetPictureRect(const QRect& r) {
    if (r == rect_) return;
    const QRect old = rect_;
    rect_ = r;
    if (!frame_.isNull()) update((old | rect_).intersected(rect()));
}

void TVideoPanel::ClearPicture() {
    frame_ = QImage();
    update();
}

void TVideoPanel::paintEvent(QPaintEvent* e) {
    ui::Panel::paintEvent(e);
    if (frame_.isNull() || rect_.isEmpty()) return;
    QPainter p(this);
    p.setClipRect(rect());
    p.drawImage(rect_, frame_);
}
