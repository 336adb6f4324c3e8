#include "ui/SkinButton.h"

#include <utility>

#include "ui/Accessible.h"

namespace ui {

const QImage& Look::Image() const {
    if (!skin_.isEmpty()) {
        image_ = Skin(skin_);
        skin_.clear();
    }
    return image_;
}

SkinButton::SkinButton(QWidget* parent) : Picture(parent) {
    // Connected first, so the looks change before anyone else hears of the press or release.
    connect(this, &Picture::MouseDown, this, [this] { SetPicture(PressedLook()); });
    connect(this, &Picture::MouseUp, this, [this] { SetPicture(ReleasedLook()); });
}

void SkinButton::SetLooks(Look pressed, Look released) {
    pressed_ = std::move(pressed);
    released_ = std::move(released);
}

void ToggleButton::SetLooks(Look on, Look off) {
    on_ = std::move(on);
    off_ = std::move(off);
}

void ToggleButton::SetOn(bool on) {
    const bool changed = isOn_ != on;
    isOn_ = on;
    SetPicture(on ? OnLook() : OffLook());
    if (changed) NoteCheckedChanged(this);
}

}  // namespace ui
