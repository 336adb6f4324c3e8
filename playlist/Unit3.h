#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "playlist/Form3Layout.h"
#include "ui/SkinWindow.h"

class QPushButton;
namespace ui {
class Label;
class Picture;
}  // namespace ui

// The playlist window: the eight files opened last, newest first, the current one red.
class TForm3 : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner);

    ui::Picture* Image1 = nullptr;  // background
    ui::Picture* Image2 = nullptr;  // close
    ui::Label* Label1 = nullptr;
    ui::Label* Label2 = nullptr;
    ui::Label* Label3 = nullptr;
    ui::Label* Label4 = nullptr;
    ui::Label* Label5 = nullptr;
    ui::Label* Label6 = nullptr;
    ui::Label* Label7 = nullptr;
    ui::Label* Label8 = nullptr;
    ui::Label* Label9 = nullptr;  // hidden; stands in for any number outside 1..8
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    // The main window's steps that play a chosen file (TForm1::PlayChosenFile), linked
    // by app/WindowSet.
    std::function<void(const QString& name)> PlayChosenFile;

    // Slot n's label for n in 1..8, Label9 for any other number.
    ui::Label* PlaylistSlot(int n) const;
    // Moves every entry one slot down; slot 1 reads "----", slot 8's entry is dropped.
    void ShiftSlots();
    // The Open command's step: the chosen name goes to slot 1, in red.
    void RecordOpenedFile(const QString& name);
    // Several names chosen at once: recorded in turn, and the first of them, the one that
    // opens, is the red one (none once eight later names pushed it out).
    void RecordOpenedFiles(const QStringList& names);
    // Plays slot n's file through the main window.
    void PlaySlot(int n);

    void FormCreate();
    void Image2Click();

private:
    ui::Label* slots_[9] = {};
};

extern TForm3* Form3;

namespace playlist {

// "----": the text of an empty slot.
inline const QString kEmptySlot = QString::fromLatin1(kEmptySlotText);

// Whether a playlist entry names a video: its last three characters are exactly
// "avi", "wmv", "AVI" or "WMV".
bool IsVideoName(const QString& name);

}  // namespace playlist
