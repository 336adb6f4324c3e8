#include "about/Unit4.h"

#include "player/Unit1.h"
#include "ui/Picture.h"
#include "ui/Skin.h"

TForm4* Form4 = nullptr;

TForm4::TForm4() : SkinWindow(537, 309, 216, 216, Form1) {
    Image1 = new ui::Picture(this);
    Image1->setGeometry(0, 0, 216, 216);
    Image1->SetPicture(ui::Skin(QStringLiteral("about_background")));
    Image2 = new ui::Picture(this);
    Image2->setGeometry(198, 2, 15, 11);
    Image2->SetPicture(ui::Skin(QStringLiteral("close")));
    connect(Image2, &ui::Picture::Click, this, &TForm4::Image2Click);
    Form4 = this;
}

void TForm4::Image2Click() { close(); }
