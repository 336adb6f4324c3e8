/*
 * Builds the playlist window from its layout table and keeps the list of opened files in the label
 * captions themselves, with no separate store. Recording a file shifts the captions down and
 * writes the name to slot 1; clicking a label passes its caption to PlayChosenFile. All of this
 * reaches the labels through PlaylistSlot, so the constructor has to fill slots_ first.
 */
#include "playlist/PlaylistWindow.h"

#include <QPushButton>

#include "platform/FormFont.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/SkinCursor.h"
#include "video/VideoWindow.h"

PlaylistWindow* playlistWindow = nullptr;

namespace {
const QColor kRed(Qt::red);
const QColor kWindowText(Qt::black);
}  // namespace

using playlist::kEmptySlot;

PlaylistWindow::PlaylistWindow(QWidget* owner) : SkinWindow(playlist::kPlaylistWindowLayout, owner) {
    // The skin's handwriting face where it is installed, another script face or the
    // default face otherwise.
    setFont(platform::InstalledFont({"Viner Hand ITC", "URW Chancery L", "Z003", "DejaVu Sans"}, 11));
    const ui::Components c = ui::BuildComponents(this, playlist::kPlaylistWindowLayout.components);
    background = c.Get<ui::Picture>("Image1");
    closeButton = c.Get<ui::Picture>("Image2");
    connect(closeButton, &ui::Picture::Click, this, &PlaylistWindow::CloseClick);

    ui::Label** labels[] = {&slot1, &slot2, &slot3, &slot4, &slot5, &slot6, &slot7, &slot8};
    const char* const names[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8"};
    for (int n = 1; n <= 8; ++n) {
        ui::Label* l = c.Get<ui::Label>(names[n - 1]);
        l->SetFontColor(kWindowText);
        *labels[n - 1] = l;
        // Index 0 stays free for otherSlot, so slot numbers index the array directly.
        slots_[n] = l;
        connect(l, &ui::Label::Click, this, [this, n] { PlaySlot(n); });
    }
    otherSlot = c.Get<ui::Label>("Label9");
    slots_[0] = otherSlot;
    // "Add" and "Delete" have no command.
    addButton = c.Get<QPushButton>("Button1");
    deleteButton = c.Get<QPushButton>("Button2");
    playlistWindow = this;
    FormCreate();
}

void PlaylistWindow::FormCreate() { ui::LoadSkinCursor("C:\\cursor.cur"); }

void PlaylistWindow::CloseClick() { close(); }

ui::Label* PlaylistWindow::PlaylistSlot(int n) const { return n >= 1 && n <= 8 ? slots_[n] : slots_[0]; }

void PlaylistWindow::ShiftSlots() {
    // From the bottom up, so each caption is read before it is overwritten; counting up from 2
    // would copy slot 1's text into every slot.
    for (int n = 8; n >= 2; --n) PlaylistSlot(n)->SetCaption(PlaylistSlot(n - 1)->text());
    PlaylistSlot(1)->SetCaption(kEmptySlot);
}

void PlaylistWindow::RecordOpenedFile(const QString& name) {
    ShiftSlots();
    PlaylistSlot(1)->SetCaption(name);
    for (int n = 1; n <= 8; ++n) PlaylistSlot(n)->SetFontColor(kWindowText);
    PlaylistSlot(1)->SetFontColor(kRed);
}

void PlaylistWindow::RecordOpenedFiles(const QStringList& names) {
    // Only the last eight can stand in the slots afterwards.
    for (const QString& name : names.mid(qMax<qsizetype>(0, names.size() - 8))) RecordOpenedFile(name);
    // Each recorded name turned slot 1 red, so the colours are cleared before the first name's
    // slot is picked.
    for (int n = 1; n <= 8; ++n) PlaylistSlot(n)->SetFontColor(kWindowText);
    // Names a, b, c leave a in slot 3, hence the size as index; an empty list gives 0 and colours
    // otherSlot.
    if (names.size() <= 8) PlaylistSlot(int(names.size()))->SetFontColor(kRed);
}

bool playlist::IsVideoName(const QString& name) {
    if (name.size() < 3) return false;
    const QString tail = name.right(3);
    return tail == QLatin1String("avi") || tail == QLatin1String("wmv") || tail == QLatin1String("AVI") ||
           tail == QLatin1String("WMV");
}

void PlaylistWindow::PlaySlot(int n) {
    const QString text = PlaylistSlot(n)->text();
    // Returning before the colours are reset keeps the current entry red when an empty slot is
    // clicked.
    if (text == kEmptySlot) return;
    for (int i = 1; i <= 8; ++i) PlaylistSlot(i)->SetFontColor(kWindowText);
    if (playlist::IsVideoName(text)) videoWindow->Show();
    PlaylistSlot(n)->SetFontColor(kRed);
    if (PlayChosenFile) PlayChosenFile(text);
}
