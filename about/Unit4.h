#pragma once
#include "ui/SkinWindow.h"

namespace ui {
class Label;
class Memo;
class Picture;
}  // namespace ui

// The about window: credits, web links and the update check.
class TForm4 : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit TForm4(QWidget* owner);

    ui::Picture* Image1 = nullptr;  // background
    ui::Label* Label1 = nullptr;    // program name and version
    ui::Label* Label3 = nullptr;    // "Grafika:"
    ui::Label* Label4 = nullptr;    // graphics author's address
    ui::Label* Label5 = nullptr;    // "Program:"
    ui::Label* Label2 = nullptr;    // graphics author
    ui::Label* Label6 = nullptr;    // program author
    ui::Label* Label7 = nullptr;    // program author's address
    ui::Label* Label8 = nullptr;    // thanks
    ui::Picture* Image2 = nullptr;  // close
    ui::Label* Label9 = nullptr;    // product page
    ui::Label* Label10 = nullptr;   // update check
    ui::Memo* Memo1 = nullptr;      // hidden; receives the version document

    void FormCreate();
    void Image1MouseMove();
    void Image2Click();
    void Label4Click();
    void Label7Click();
    void Label9Click();
    void Label4MouseMove();
    void Label7MouseMove();
    void Label9MouseMove();
    void Label10Click();  // the update check, or the product page in a build without it
};

extern TForm4* Form4;
