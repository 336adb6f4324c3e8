#pragma once
#include "ui/SkinWindow.h"

namespace ui {
class Label;
class Picture;
}  // namespace ui

// The settings window: the two options, saved with OK, abandoned with Cancel.
class TForm5 : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit TForm5(QWidget* owner);

    ui::Picture* Image1 = nullptr;  // background
    ui::Picture* Image2 = nullptr;  // close
    ui::Picture* ixi = nullptr;     // hidden stock picture: box with a cross
    ui::Picture* ii = nullptr;      // hidden stock picture: empty box
    ui::Picture* Image5 = nullptr;  // check box of Set1
    ui::Label* Label1 = nullptr;
    ui::Picture* Image6 = nullptr;  // OK
    ui::Picture* Image7 = nullptr;  // STORNO
    ui::Picture* Image8 = nullptr;  // check box of Set2
    ui::Label* Label2 = nullptr;

    // The window's own copies of Set1 and Set2; only OK writes them to the file.
    bool autoStart = false;
    bool repeatTrack = false;

    // The creation step, named as the window always named it.
    void FormClick();
    void Image5Click();  // toggles autoStart
    void Image8Click();  // toggles repeatTrack
    void Image6Click();  // OK
    void Image7Click();  // Cancel, and the close picture

private:
    void LoadFlags();
    void ShowFlags();
};

extern TForm5* Form5;
