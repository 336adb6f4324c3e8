#include "video/Unit2.h"

#include "app/SkinCursor.h"
#include "player/Unit1.h"
#include "ui/Picture.h"
#include "ui/Skin.h"
#include "video/VideoPanel.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() : SkinWindow(171, 247, 400, 400, Form1) {
    Image1 = ui::MakeSkinPicture(this, QStringLiteral("video_background"), {0, 0, 400, 400});
    Image2 = ui::MakeSkinPicture(this, QStringLiteral("close"), {382, 2, 15, 11});
    Panel1 = new TVideoPanel(this);
    Panel1->setGeometry(8, 16, 385, 369);
    connect(Image2, &ui::Picture::Click, this, &TForm2::Image2Click);
    connect(Panel1, &ui::Panel::Resized, this, &TForm2::Panel1Resize);
    Form2 = this;
    FormCreate();
}

void TForm2::FormCreate() { LoadSkinCursor("C:\\cursor.cur"); }

// The device is given the window's client area; the panel fits the picture to itself
// whatever rectangle the device was given last.
void TForm2::FormShow() {
    if (Form1) Form1->MediaPlayer1->SetDisplayRect(rect());
}
void TForm2::FormResize() { FormShow(); }
void TForm2::Panel1Resize() { FormShow(); }

void TForm2::Image2Click() { close(); }
