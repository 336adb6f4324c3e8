#include "settings/SettingsWindow.h"

#include "platform/FormFont.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindowLayout.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/SkinButton.h"
#include "ui/SkinCursor.h"

SettingsWindow* settingsWindow = nullptr;

namespace {

constexpr int kFontPixels = 11;
constexpr int kFrame = 3;  // the skin's frame at the right edge

const char* Bit(bool on) { return on ? "1" : "0"; }

}  // namespace

SettingsWindow::SettingsWindow(QWidget* owner) : SkinWindow(settings::kSettingsWindowLayout, owner) {
    setFont(platform::FormFont(kFontPixels));
    const ui::Components c = ui::BuildComponents(this, settings::kSettingsWindowLayout.components);
    background = c.Get<ui::Picture>("Image1");
    closeButton = c.Get<ui::Picture>("Image2");
    startOption = c.Get<ui::ToggleButton>("Image5");
    startOptionLabel = c.Get<ui::Label>("Label1");
    okButton = c.Get<ui::Picture>("Image6");
    cancelButton = c.Get<ui::Picture>("Image7");
    repeatOption = c.Get<ui::ToggleButton>("Image8");
    repeatOptionLabel = c.Get<ui::Label>("Label2");
    // A substitute face may run wider than the one the texts were laid out for.
    for (ui::Label* l : {startOptionLabel, repeatOptionLabel}) l->SetFitRight(width() - kFrame);

    connect(closeButton, &ui::Picture::Click, this, &SettingsWindow::CancelClick);
    connect(startOption, &ui::Picture::Click, this, &SettingsWindow::StartOptionClick);
    connect(repeatOption, &ui::Picture::Click, this, &SettingsWindow::RepeatOptionClick);
    connect(okButton, &ui::Picture::Click, this, &SettingsWindow::OkClick);
    connect(cancelButton, &ui::Picture::Click, this, &SettingsWindow::CancelClick);
    settingsWindow = this;
    FormCreate();
}

void SettingsWindow::LoadFlags() {
    autoStart = settings::StartOptionOn();
    repeatTrack = settings::RepeatOptionOn();
}

void SettingsWindow::ShowFlags() {
    startOption->SetOn(autoStart);
    repeatOption->SetOn(repeatTrack);
}

void SettingsWindow::FormCreate() {
    LoadFlags();
    ShowFlags();
    ui::LoadSkinCursor("c:\\Windows\\cursor.cur");
}

void SettingsWindow::StartOptionClick() {
    autoStart = !autoStart;
    startOption->SetOn(autoStart);
}

void SettingsWindow::RepeatOptionClick() {
    repeatTrack = !repeatTrack;
    repeatOption->SetOn(repeatTrack);
}

void SettingsWindow::OkClick() {
    // Both options in one transaction, so that another user's save in between cannot
    // leave half of them. A refused write ends the command here with nothing written:
    // the window stays shown.
    settings::WriteSettings(settings::CurrentUserName(), {{settings::kStartOption.key, Bit(autoStart)},
                                                          {settings::kRepeatOption.key, Bit(repeatTrack)}});
    hide();
}

void SettingsWindow::CancelClick() {
    LoadFlags();
    ShowFlags();
    hide();
}
