#pragma once
#include "ui/SkinWindow.h"

namespace ui {
class Picture;
}

// The about window: credits, web links and the update check.
class TForm4 : public ui::SkinWindow {
    Q_OBJECT
public:
    TForm4();

    ui::Picture* Image1 = nullptr;  // background
    ui::Picture* Image2 = nullptr;  // close

    void Image2Click();
};

extern TForm4* Form4;
