#include "settings/SettingsWindow.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/FormFont.h"
#include "settings/SettingsWindowLayout.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Picture.h"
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
    okButton = c.Get<ui::Picture>("Image6");
    cancelButton = c.Get<ui::Picture>("Image7");
    options.reserve(std::size(settings::kOptionBoxes));
    for (const settings::OptionBox& row : settings::kOptionBoxes)
        options.push_back({row.option, c.Get<ui::ToggleButton>(row.box), c.Get<ui::Label>(row.label), false});
    for (std::size_t i = 0; i < options.size(); ++i) {
        // A substitute face may run wider than the one the texts were laid out for.
        options[i].label->SetFitRight(width() - kFrame);
        connect(options[i].box, &ui::Picture::Click, this, [this, i] { OptionClick(options[i]); });
    }

    connect(closeButton, &ui::Picture::Click, this, &SettingsWindow::CancelClick);
    connect(okButton, &ui::Picture::Click, this, &SettingsWindow::OkClick);
    connect(cancelButton, &ui::Picture::Click, this, &SettingsWindow::CancelClick);
    settingsWindow = this;
    FormCreate();
}

const SettingsWindow::OptionBox& SettingsWindow::Find(const settings::Option& option) const {
    for (const OptionBox& o : options)
        if (std::strcmp(o.option->key, option.key) == 0) return o;
    throw std::logic_error(std::string("the settings window has no box for ") + option.key);
}

void SettingsWindow::LoadFlags() {
    for (OptionBox& o : options) o.on = settings::OptionOn(*o.option);
}

void SettingsWindow::ShowFlags() {
    for (const OptionBox& o : options) o.box->SetOn(o.on);
}

void SettingsWindow::FormCreate() {
    LoadFlags();
    ShowFlags();
    ui::LoadSkinCursor("c:\\Windows\\cursor.cur");
}

void SettingsWindow::OptionClick(OptionBox& option) {
    option.on = !option.on;
    option.box->SetOn(option.on);
}

void SettingsWindow::OkClick() {
    // Every option in one transaction, so that another user's save in between cannot
    // leave part of them. A refused write ends the command here with nothing written:
    // the window stays shown.
    std::vector<std::pair<std::string, std::string>> values;
    for (const OptionBox& o : options) values.emplace_back(o.option->key, Bit(o.on));
    settings::WriteSettings(settings::CurrentUserName(), values);
    hide();
}

void SettingsWindow::CancelClick() {
    LoadFlags();
    ShowFlags();
    hide();
}
