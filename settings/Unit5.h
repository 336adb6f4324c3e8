#pragma once
#include "ui/SkinWindow.h"

namespace ui {
class Picture;
}

// The settings window: the two options, saved with OK, abandoned with Cancel.
class TForm5 : public ui::SkinWindow {
    Q_OBJECT
public:
    TForm5();

    ui::Picture* Image1 = nullptr;  // background
    ui::Picture* Image2 = nullptr;  // close

    // The creation step, named as the window always named it.
    void FormClick();
    void Image7Click();
};

extern TForm5* Form5;
