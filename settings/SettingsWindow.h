#pragma once
#include <vector>

#include "settings/SettingsStore.h"
#include "ui/SkinButton.h"  // the boxes are used through their Picture base too
#include "ui/SkinWindow.h"

namespace ui {
class Label;
}  // namespace ui

// The settings window: a box for each of settings::kOptions, saved with OK, abandoned
// with Cancel.
class SettingsWindow : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* owner);

    ui::Picture* background = nullptr;
    ui::Picture* closeButton = nullptr;
    ui::Picture* okButton = nullptr;
    ui::Picture* cancelButton = nullptr;

    // An option's box, its label, and the window's own copy of its value; only OK writes
    // the copies to the file.
    struct OptionBox {
        const settings::Option* option;
        ui::ToggleButton* box;
        ui::Label* label;
        bool on;
    };
    // In the order of settings::kOptions.
    std::vector<OptionBox> options;

    ui::ToggleButton* Box(const settings::Option& option) const { return Find(option).box; }
    ui::Label* BoxLabel(const settings::Option& option) const { return Find(option).label; }
    // The window's copy of the option, as its box shows it.
    bool On(const settings::Option& option) const { return Find(option).on; }

    // The creation step: every option loaded, the boxes set, the skin cursor.
    void FormCreate();
    void OptionClick(OptionBox& option);  // toggles the window's copy
    void OkClick();
    void CancelClick();  // also the close picture

private:
    const OptionBox& Find(const settings::Option& option) const;
    void LoadFlags();
    void ShowFlags();
};

extern SettingsWindow* settingsWindow;
