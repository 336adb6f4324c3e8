#include "video/VideoPanel.h"

#include <QGuiApplication>
#include <QPainter>

#include "media/PictureShape.h"

namespace video {

namespace {

// A native child window that Qt never paints: the video sink owns its pixels. It lets the
// mouse through, so the panel's clicks and menus behave as over the painted picture.
class SinkWindow : public QWidget {
public:
    explicit SinkWindow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

VideoPanel::VideoPanel(QWidget* parent) : ui::Panel(parent, Qt::white) {}

void VideoPanel::ShowFrame(const QImage& frame) {
    const QRect before = FittedRect();
    frame_ = frame;
    update(before | FittedRect());
}

void VideoPanel::SetPictureRect(const QRect& r) { rect_ = r; }

void VideoPanel::ClearPicture() {
    frame_ = QImage();
    shape_ = QSize();
    if (overlay_) overlay_->hide();
    update();
}

media::VideoSurface::Overlay VideoPanel::OverlayTarget() {
    // Only an X11 window can be handed to the X sink; elsewhere the pictures are painted.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    if (!overlay_) overlay_ = new SinkWindow(this);
    return {std::uintptr_t(overlay_->winId()), size()};
}

void VideoPanel::ShowPictureShape(QSize display) {
    shape_ = display;
    frame_ = QImage();
    PlaceOverlay();
    update();
}

void VideoPanel::PlaceOverlay() {
    if (!overlay_) return;
    const QRect r = FittedRect();
    if (r.isEmpty()) {
        overlay_->hide();
        return;
    }
    overlay_->setGeometry(r);
    overlay_->show();
}

QRect VideoPanel::FittedRect() const {
    if (!shape_.isEmpty()) return media::FitPicture(shape_, size());
    if (frame_.isNull()) return {};
    return media::FitPicture(media::DisplaySize(frame_), size());
}

void VideoPanel::paintEvent(QPaintEvent* e) {
    ui::Panel::paintEvent(e);
    if (frame_.isNull()) return;
    const QRect target = FittedRect();
    if (target.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame_);
}

void VideoPanel::resizeEvent(QResizeEvent* e) {
    ui::Panel::resizeEvent(e);
    PlaceOverlay();
}

}  // namespace video
