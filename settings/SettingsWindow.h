#pragma once
#include "ui/SkinButton.h"  // the boxes are used through their Picture base too
#include "ui/SkinWindow.h"

namespace ui {
class Label;
}  // namespace ui

// The settings window: the two options, saved with OK, abandoned with Cancel.
class SettingsWindow : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* owner);

    ui::Picture* background = nullptr;
    ui::Picture* closeButton = nullptr;
    ui::ToggleButton* startOption = nullptr;  // box of the start option
    ui::Label* startOptionLabel = nullptr;
    ui::Picture* okButton = nullptr;
    ui::Picture* cancelButton = nullptr;
    ui::ToggleButton* repeatOption = nullptr;  // box of the repeat option
    ui::Label* repeatOptionLabel = nullptr;

    // The window's own copies of the start and repeat options; only OK writes them to the
    // file.
    bool autoStart = false;
    bool repeatTrack = false;

    // The creation step: both flags loaded, the boxes set, the skin cursor.
    void FormCreate();
    void StartOptionClick();   // toggles autoStart
    void RepeatOptionClick();  // toggles repeatTrack
    void OkClick();
    void CancelClick();  // also the close picture

private:
    void LoadFlags();
    void ShowFlags();
};

extern SettingsWindow* settingsWindow;
