#include "settings/Unit5.h"

#include "app/SkinCursor.h"
#include "platform/FormFont.h"
#include "player/Unit1.h"
#include "settings/SettingsStore.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/Skin.h"

TForm5* Form5 = nullptr;

namespace {

constexpr int kFontPixels = 11;
constexpr int kFrame = 3;  // the skin's frame at the right edge

ui::Label* MakeLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* l = new ui::Label(parent, text);
    l->move(x, y);
    l->SetAutoSize(true);
    // A substitute face may run wider than the one the texts were laid out for.
    l->SetFitRight(parent->width() - kFrame);
    return l;
}

const char* Bit(bool on) { return on ? "1" : "0"; }

}  // namespace

TForm5::TForm5() : SkinWindow(552, 354, 216, 216, Form1) {
    setFont(platform::FormFont(kFontPixels));
    Image1 = ui::MakeSkinPicture(this, QStringLiteral("settings_background"), {0, 0, 216, 216}, true);
    Image2 = ui::MakeSkinPicture(this, QStringLiteral("close"), {198, 2, 15, 11}, true);
    ixi = ui::MakeSkinPicture(this, QStringLiteral("check_on"), {144, 8, 19, 20}, true);
    ixi->hide();
    ii = ui::MakeSkinPicture(this, QStringLiteral("check_off"), {168, 8, 19, 20}, true);
    ii->hide();
    Image5 = ui::MakeSkinPicture(this, QStringLiteral("check_off"), {8, 24, 19, 20}, true);
    Label1 = MakeLabel(this, QStringLiteral("Spustit melodii ihned po jejím otevření"), 32, 32);
    Image6 = ui::MakeSkinPicture(this, QStringLiteral("ok"), {8, 184, 56, 22}, true);
    Image7 = ui::MakeSkinPicture(this, QStringLiteral("storno"), {152, 184, 56, 22}, true);
    Image8 = ui::MakeSkinPicture(this, QStringLiteral("check_off"), {8, 56, 19, 20}, true);
    Label2 = MakeLabel(this, QStringLiteral("Opakovat melodii"), 32, 64);

    connect(Image2, &ui::Picture::Click, this, &TForm5::Image7Click);
    connect(Image5, &ui::Picture::Click, this, &TForm5::Image5Click);
    connect(Image8, &ui::Picture::Click, this, &TForm5::Image8Click);
    connect(Image6, &ui::Picture::Click, this, &TForm5::Image6Click);
    connect(Image7, &ui::Picture::Click, this, &TForm5::Image7Click);
    Form5 = this;
    FormClick();
}

void TForm5::LoadFlags() {
    autoStart = ReadSetting(CurrentUserName(), "Set1", "1") == "1";
    repeatTrack = ReadSetting(CurrentUserName(), "Set2", "0") == "1";
}

void TForm5::ShowFlags() {
    Image5->SetPicture((autoStart ? ixi : ii)->picture());
    Image8->SetPicture((repeatTrack ? ixi : ii)->picture());
}

void TForm5::FormClick() {
    LoadFlags();
    ShowFlags();
    LoadSkinCursor("c:\\Windows\\cursor.cur");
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
    WriteSettings(CurrentUserName(), {{"Set1", Bit(autoStart)}, {"Set2", Bit(repeatTrack)}});
    hide();
}

void TForm5::Image7Click() {
    LoadFlags();
    ShowFlags();
    hide();
}
