#pragma once
#include <QImage>
#include <QString>

#include "ui/Picture.h"
#include "ui/Skin.h"

namespace ui {

// A picture a button shows in one of its states: a skin picture, decoded when first
// shown, or an image given outright.
class Look {
public:
    Look() = default;
    explicit Look(Pic skin) : skin_(SkinName(skin)) {}
    explicit Look(const QImage& image) : image_(image) {}
    const QImage& Image() const;

private:
    mutable QString skin_;  // not yet decoded into image_
    mutable QImage image_;
};

// A picture button that owns its looks: pressing any mouse button over it shows the
// pressed look, releasing any shows the released look. A click's command runs before the
// released look comes back (Click is emitted before MouseUp).
class SkinButton : public Picture {
    Q_OBJECT
public:
    explicit SkinButton(QWidget* parent);

    void SetLooks(Look pressed, Look released);
    const QImage& PressedLook() const { return pressed_.Image(); }
    const QImage& ReleasedLook() const { return released_.Image(); }
    // The released look, whatever a press left behind.
    void ShowReleased() { SetPicture(ReleasedLook()); }

private:
    Look pressed_, released_;
};

// A check box drawn as a picture: it shows its on or its off look. Its owner keeps the
// state and sets it; a click only reports (Click).
class ToggleButton : public Picture {
    Q_OBJECT
public:
    explicit ToggleButton(QWidget* parent) : Picture(parent) {}

    void SetLooks(Look on, Look off);
    const QImage& OnLook() const { return on_.Image(); }
    const QImage& OffLook() const { return off_.Image(); }
    void SetOn(bool on);
    bool IsOn() const { return isOn_; }

private:
    Look on_, off_;
    bool isOn_ = false;
};

}  // namespace ui
