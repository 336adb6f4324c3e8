#include "ui/Picture.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "ui/Accessible.h"
#include "ui/Commands.h"
#include "ui/Keyboard.h"
#include "ui/Skin.h"

namespace ui {

Picture::Picture(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void Picture::SetPicture(const QImage& image) {
    pending_.clear();
    image_ = image;
    if (autoSize_ && !image_.isNull()) resize(image_.size());
    Rebuild();
}

void Picture::SetSkinPicture(const QString& name) {
    image_ = QImage();
    shown_ = QImage();
    pendingSize_ = SkinSize(name);
    pending_ = pendingSize_.isEmpty() ? QString() : name;  // a missing picture stays null
    if (autoSize_ && !pending_.isEmpty()) resize(pendingSize_);
    Rebuild();
}

const QImage& Picture::picture() const {
    Decode();
    return image_;
}

void Picture::Decode() const {
    if (pending_.isEmpty()) return;
    auto* self = const_cast<Picture*>(this);
    self->image_ = Skin(pending_);
    self->pending_.clear();
    KeyOut();
}

void Picture::SetAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && !pending_.isEmpty())
        resize(pendingSize_);
    else if (autoSize_ && !image_.isNull())
        resize(image_.size());
}

void Picture::SetStretch(bool on) {
    stretch_ = on;
    update();
}

void Picture::SetTransparent(bool on) {
    transparent_ = on;
    Rebuild();
}

void Picture::SetInputEnabled(bool on) {
    inputEnabled_ = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    if (!on) leftDown_ = false;
    if (IsFocusControl(this)) {
        setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
        // Once the command that disabled it has set its other controls: Play's focus goes
        // on to Pause, enabled in the same step.
        if (!on && hasFocus())
            QTimer::singleShot(0, this, [this] {
                if (!inputEnabled_) MoveFocusOn(this);
            });
        NoteDisabledChanged(this);
    }
}

void Picture::Rebuild() {
    if (pending_.isEmpty()) KeyOut();  // else once decoded
    update();
}

void Picture::KeyOut() const {
    if (image_.isNull() || !transparent_) {
        shown_ = image_;
    } else {
        shown_ = image_.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = image_.pixel(0, image_.height() - 1) | 0xff000000u;
        for (int y = 0; y < shown_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
            for (int x = 0; x < shown_.width(); ++x)
                if ((line[x] | 0xff000000u) == key) line[x] = 0;
        }
    }
}

void Picture::paintEvent(QPaintEvent*) {
    Decode();
    QPainter p(this);
    if (shown_.isNull()) {
        if (ShowsFocusLook(this)) DrawFocusLook(p, FocusLookRect(this));
        return;
    }
    if (stretch_)
        p.drawImage(rect(), shown_);
    else
        p.drawImage(0, 0, shown_);
    if (ShowsFocusLook(this)) DrawFocusLook(p, FocusLookRect(this));
}

void Picture::keyPressEvent(QKeyEvent* e) {
    if (!IsActivationKey(e) || !IsFocusControl(this)) return QWidget::keyPressEvent(e);
    NoteKeyboardUse(this);
    if (inputEnabled_) Activate();
}

void Picture::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) leftDown_ = true;
    emit MouseDown(e->button(), e->position().toPoint());
}

// The second press of a double-click shows the pressed look, but its release is no click.
void Picture::mouseDoubleClickEvent(QMouseEvent* e) { emit MouseDown(e->button(), e->position().toPoint()); }

void Picture::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const bool click = e->button() == Qt::LeftButton && leftDown_ && rect().contains(pos);
    if (e->button() == Qt::LeftButton) leftDown_ = false;
    if (click) Activate();
    emit MouseUp(e->button(), pos);
    if (e->button() == Qt::RightButton && popup_ && rect().contains(pos))
        popup_->exec(e->globalPosition().toPoint());
}

void Picture::Activate() {
    if (actsAtOnce_ || !CommandsWaiting()) {
        emit Click();
        return;
    }
    // A command held behind another finds the picture as that one left it: one that is
    // disabled by then takes no click, as it would have taken none then.
    RunCommand([self = QPointer<Picture>(this)] {
        if (self && self->inputEnabled_ && self->isEnabled()) emit self->Click();
    });
}

void Picture::mouseMoveEvent(QMouseEvent* e) { emit MouseMove(e->position().toPoint()); }

Picture* MakeSkinPicture(QWidget* parent, const QString& skin, const QRect& where, bool autoSize) {
    auto* p = new Picture(parent);
    p->setGeometry(where);
    p->SetAutoSize(autoSize);
    p->SetSkinPicture(skin);
    return p;
}

Picture* MakeSkinPicture(QWidget* parent, Pic skin, const QRect& where, bool autoSize) {
    return MakeSkinPicture(parent, SkinName(skin), where, autoSize);
}

}  // namespace ui
