#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "playlist/PlaylistWindowLayout.h"
#include "ui/SkinWindow.h"

class QPushButton;
namespace ui {
class Label;
class Picture;
}  // namespace ui

// The playlist window: the eight files opened last, newest first, the current one red.
class PlaylistWindow : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit PlaylistWindow(QWidget* owner);

    ui::Picture* background = nullptr;
    ui::Picture* closeButton = nullptr;
    ui::Label* slot1 = nullptr;
    ui::Label* slot2 = nullptr;
    ui::Label* slot3 = nullptr;
    ui::Label* slot4 = nullptr;
    ui::Label* slot5 = nullptr;
    ui::Label* slot6 = nullptr;
    ui::Label* slot7 = nullptr;
    ui::Label* slot8 = nullptr;
    ui::Label* otherSlot = nullptr;  // hidden; stands in for any number outside 1..8
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;

    // The main window's steps that play a chosen file (MainWindow::PlayChosenFile), linked
    // by app/WindowSet.
    std::function<void(const QString& name)> PlayChosenFile;

    // Slot n's label for n in 1..8, otherSlot for any other number.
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
    void CloseClick();

private:
    ui::Label* slots_[9] = {};
};

extern PlaylistWindow* playlistWindow;

namespace playlist {

// "----": the text of an empty slot.
inline const QString kEmptySlot = QString::fromLatin1(kEmptySlotText);

// Whether a playlist entry names a video: its last three characters are exactly
// "avi", "wmv", "AVI" or "WMV".
bool IsVideoName(const QString& name);

}  // namespace playlist
