#pragma once
#include "ui/SkinWindow.h"

namespace ui {
class Picture;
}
class TVideoPanel;

// The video window: its panel is the media device's display surface.
class TForm2 : public ui::SkinWindow {
    Q_OBJECT
public:
    TForm2();

    ui::Picture* Image1 = nullptr;  // background
    ui::Picture* Image2 = nullptr;  // close
    TVideoPanel* Panel1 = nullptr;

    void FormCreate();
    void FormShow();
    void FormResize();
    void Panel1Resize();
    void Image2Click();

protected:
    void OnShown() override { FormShow(); }
    void OnResized() override { FormResize(); }
};

extern TForm2* Form2;
