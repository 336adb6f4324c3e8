#include "settings/Unit5.h"

#include "app/SkinCursor.h"
#include "player/Unit1.h"
#include "ui/Picture.h"
#include "ui/Skin.h"

TForm5* Form5 = nullptr;

TForm5::TForm5() : SkinWindow(552, 354, 216, 216, Form1) {
    Image1 = new ui::Picture(this);
    Image1->setGeometry(0, 0, 216, 216);
    Image1->SetPicture(ui::Skin(QStringLiteral("settings_background")));
    Image2 = new ui::Picture(this);
    Image2->setGeometry(198, 2, 15, 11);
    Image2->SetPicture(ui::Skin(QStringLiteral("close")));
    connect(Image2, &ui::Picture::Click, this, &TForm5::Image7Click);
    Form5 = this;
    FormClick();
}

void TForm5::FormClick() { LoadSkinCursor("c:\\Windows\\cursor.cur"); }

void TForm5::Image7Click() { close(); }
