#include "video/Unit2.h"

#include "app/SkinCursor.h"
#include "media/MediaDevice.h"
#include "ui/Components.h"
#include "ui/Picture.h"
#include "video/Form2Layout.h"
#include "video/VideoPanel.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* owner, media::MediaDevice* device)
    : SkinWindow(video::kForm2Layout.place, owner), device_(device) {
    const ui::Components c = ui::BuildComponents(this, video::kForm2Layout.components, nullptr,
                                                 [](const ui::Component&, QWidget* parent) {
                                                     return new video::TVideoPanel(parent);
                                                 });
    Image1 = c.Get<ui::Picture>("Image1");
    Image2 = c.Get<ui::Picture>("Image2");
    Panel1 = c.Get<video::TVideoPanel>("Panel1");
    connect(Image2, &ui::Picture::Click, this, &TForm2::Image2Click);
    connect(Panel1, &ui::Panel::Resized, this, &TForm2::Panel1Resize);
    Form2 = this;
    FormCreate();
}

void TForm2::FormCreate() { app::LoadSkinCursor("C:\\cursor.cur"); }

// The device is given the window's client area; the panel fits the picture to itself
// whatever rectangle the device was given last.
void TForm2::FormShow() {
    if (device_) device_->SetDisplayRect(rect());
}
void TForm2::FormResize() { FormShow(); }
void TForm2::Panel1Resize() { FormShow(); }

void TForm2::Image2Click() { close(); }
