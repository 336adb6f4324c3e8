#pragma once
#include "ui/SkinWindow.h"

namespace media {
class MediaDevice;
}
namespace ui {
class Picture;
}
namespace video {
class VideoPanel;
}

// The video window: its panel is the media device's display surface.
class VideoWindow : public ui::SkinWindow {
    Q_OBJECT
public:
    // `device` is the main window's. It goes first when the main window does (its member
    // before its child windows), so nothing here uses it on the way out.
    VideoWindow(QWidget* owner, media::MediaDevice* device);

    ui::Picture* background = nullptr;
    ui::Picture* closeButton = nullptr;
    video::VideoPanel* videoPanel = nullptr;

    void FormCreate();
    void FormShow();
    void FormResize();
    void VideoPanelResize();
    void CloseClick();

protected:
    void OnShown() override { FormShow(); }
    void OnResized() override { FormResize(); }

private:
    media::MediaDevice* device_;
};

extern VideoWindow* videoWindow;
