#include "settings/Unit5.h"

#include "app/SkinCursor.h"
#include "platform/FormFont.h"
#include "settings/Form5Layout.h"
#include "settings/SettingsStore.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Picture.h"

TForm5* Form5 = nullptr;

namespace {

constexpr int kFontPixels = 11;
constexpr int kFrame = 3;  // the skin's frame at the right edge

const char* Bit(bool on) { return on ? "1" : "0"; }

}  // namespace

TForm5::TForm5(QWidget* owner) : SkinWindow(settings::kForm5Layout.place, owner) {
    setFont(platform::FormFont(kFontPixels));
    const ui::Components c = ui::BuildComponents(this, settings::kForm5Layout.components);
    Image1 = c.Get<ui::Picture>("Image1");
    Image2 = c.Get<ui::Picture>("Image2");
    ixi = c.Get<ui::Picture>("ixi");
    ii = c.Get<ui::Picture>("ii");
    Image5 = c.Get<ui::Picture>("Image5");
    Label1 = c.Get<ui::Label>("Label1");
    Image6 = c.Get<ui::Picture>("Image6");
    Image7 = c.Get<ui::Picture>("Image7");
    Image8 = c.Get<ui::Picture>("Image8");
    Label2 = c.Get<ui::Label>("Label2");
    // A substitute face may run wider than the one the texts were laid out for.
    for (ui::Label* l : {Label1, Label2}) l->SetFitRight(width() - kFrame);

    connect(Image2, &ui::Picture::Click, this, &TForm5::Image7Click);
    connect(Image5, &ui::Picture::Click, this, &TForm5::Image5Click);
    connect(Image8, &ui::Picture::Click, this, &TForm5::Image8Click);
    connect(Image6, &ui::Picture::Click, this, &TForm5::Image6Click);
    connect(Image7, &ui::Picture::Click, this, &TForm5::Image7Click);
    Form5 = this;
    FormClick();
}

void TForm5::LoadFlags() {
    autoStart = settings::Set1On();
    repeatTrack = settings::Set2On();
}

void TForm5::ShowFlags() {
    Image5->SetPicture((autoStart ? ixi : ii)->picture());
    Image8->SetPicture((repeatTrack ? ixi : ii)->picture());
}

void TForm5::FormClick() {
    LoadFlags();
    ShowFlags();
    app::LoadSkinCursor("c:\\Windows\\cursor.cur");
}

void TForm5::Image5Click() {
    autoStart = !autoStart;
    Image5->SetPicture((autoStart ? ixi : ii)->picture());
}

void TForm5::Image8Click() {
    repeatTrack = !repeatTrack;
    Image8->SetPicture((repeatTrack ? ixi : ii)->picture());
}

void TForm5::Image6Click() {
    // Both options in one transaction, so that another user's save in between cannot
    // leave half of them. A refused write ends the command here with nothing written:
    // the window stays shown.
    settings::WriteSettings(settings::CurrentUserName(),
                            {{settings::kSet1.key, Bit(autoStart)}, {settings::kSet2.key, Bit(repeatTrack)}});
    hide();
}

void TForm5::Image7Click() {
    LoadFlags();
    ShowFlags();
    hide();
}
