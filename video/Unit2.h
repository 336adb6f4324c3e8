#pragma once
#include "ui/SkinWindow.h"

namespace media {
class MediaDevice;
}
namespace ui {
class Picture;
}
namespace video {
class TVideoPanel;
}

// The video window: its panel is the media device's display surface.
class TForm2 : public ui::SkinWindow {
    Q_OBJECT
public:
    // `device` is the main window's. It goes first when the main window does (its member
    // before its child windows), so nothing here uses it on the way out.
    TForm2(QWidget* owner, media::MediaDevice* device);

    ui::Picture* Image1 = nullptr;  // background
    ui::Picture* Image2 = nullptr;  // close
    video::TVideoPanel* Panel1 = nullptr;

    void FormCreate();
    void FormShow();
    void FormResize();
    void Panel1Resize();
    void Image2Click();

protected:
    void OnShown() override { FormShow(); }
    void OnResized() override { FormResize(); }

private:
    media::MediaDevice* device_;
};

extern TForm2* Form2;
