#pragma once
#include "ui/SkinWindow.h"

namespace ui {
class Label;
class Picture;
}  // namespace ui

// The settings window: the two options, saved with OK, abandoned with Cancel.
class SettingsWindow : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* owner);

    ui::Picture* background = nullptr;  // background
    ui::Picture* closeButton = nullptr;  // close
    ui::Picture* checkedPicture = nullptr;     // hidden stock picture: box with a cross
    ui::Picture* uncheckedPicture = nullptr;      // hidden stock picture: empty box
    ui::Picture* startOption = nullptr;  // check box of Set1
    ui::Label* startOptionLabel = nullptr;
    ui::Picture* okButton = nullptr;  // OK
    ui::Picture* cancelButton = nullptr;  // STORNO
    ui::Picture* repeatOption = nullptr;  // check box of Set2
    ui::Label* repeatOptionLabel = nullptr;

    // The window's own copies of Set1 and Set2; only OK writes them to the file.
    bool autoStart = false;
    bool repeatTrack = false;

    // The creation step, named as the window always named it.
    void FormCreate();
    void StartOptionClick();  // toggles autoStart
    void RepeatOptionClick();  // toggles repeatTrack
    void OkClick();  // OK
    void CancelClick();  // Cancel, and the close picture

private:
    void LoadFlags();
    void ShowFlags();
};

extern SettingsWindow* settingsWindow;
