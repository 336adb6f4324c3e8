/*
 * Keeps a newest-first list of eight file names directly in the captions of clickable labels, with
 * no separate list behind them. The constructor builds the labels and fills slots_, which the
 * other methods reach through PlaylistSlot. Recording a file shifts the captions down and writes
 * slot 1; a click sends a caption to PlayChosenFile. Red marks the current entry, so each change
 * of it first resets all eight colours.
 */
#include "playlist/Unit3.h"

#include <QPushButton>

#include "app/SkinCursor.h"
#include "platform/FormFont.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "video/Unit2.h"

TForm3* Form3 = nullptr;

namespace {
const QColor kRed(Qt::red);
const QColor kWindowText(Qt::black);
}  // namespace

using playlist::kEmptySlot;

TForm3::TForm3(QWidget* owner) : SkinWindow(playlist::kForm3Layout.place, owner) {
    // The skin's handwriting face where it is installed, another script face or the
    // default face otherwise.
    setFont(platform::InstalledFont({"Viner Hand ITC", "URW Chancery L", "Z003", "DejaVu Sans"}, 11));
    const ui::Components c = ui::BuildComponents(this, playlist::kForm3Layout.components);
    Image1 = c.Get<ui::Picture>("Image1");
    Image2 = c.Get<ui::Picture>("Image2");
    connect(Image2, &ui::Picture::Click, this, &TForm3::Image2Click);

    ui::Label** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8};
    const char* const names[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8"};
    for (int n = 1; n <= 8; ++n) {
        ui::Label* l = c.Get<ui::Label>(names[n - 1]);
        l->SetFontColor(kWindowText);
        *labels[n - 1] = l;
        slots_[n] = l;
        connect(l, &ui::Label::Click, this, [this, n] { PlaySlot(n); });
    }
    Label9 = c.Get<ui::Label>("Label9");
    // Index 0 holds the fallback label, so PlaylistSlot returns a label even for a number out of
    // range.
    slots_[0] = Label9;
    // "Add" and "Delete" have no command.
    Button1 = c.Get<QPushButton>("Button1");
    Button2 = c.Get<QPushButton>("Button2");
    Form3 = this;
    FormCreate();
}

void TForm3::FormCreate() { app::LoadSkinCursor("C:\\cursor.cur"); }

void TForm3::Image2Click() { close(); }

ui::Label* TForm3::PlaylistSlot(int n) const { return n >= 1 && n <= 8 ? slots_[n] : slots_[0]; }

void TForm3::ShiftSlots() {
    // Runs from the bottom up so that each caption is copied before it is overwritten; going down
    // would spread slot 1's text everywhere.
    for (int n = 8; n >= 2; --n) PlaylistSlot(n)->SetCaption(PlaylistSlot(n - 1)->text());
    PlaylistSlot(1)->SetCaption(kEmptySlot);
}

void TForm3::RecordOpenedFile(const QString& name) {
    ShiftSlots();
    PlaylistSlot(1)->SetCaption(name);
    for (int n = 1; n <= 8; ++n) PlaylistSlot(n)->SetFontColor(kWindowText);
    PlaylistSlot(1)->SetFontColor(kRed);
}

void TForm3::RecordOpenedFiles(const QStringList& names) {
    // Only the last eight can stand in the slots afterwards.
    for (const QString& name : names.mid(qMax<qsizetype>(0, names.size() - 8))) RecordOpenedFile(name);
    for (int n = 1; n <= 8; ++n) PlaylistSlot(n)->SetFontColor(kWindowText);
    // Each later name pushes the first one down a slot: after three names it stands in slot 3,
    // after ten it is gone. An empty list colours only the fallback label.
    if (names.size() <= 8) PlaylistSlot(int(names.size()))->SetFontColor(kRed);
}

bool playlist::IsVideoName(const QString& name) {
    if (name.size() < 3) return false;
    const QString tail = name.right(3);
    return tail == QLatin1String("avi") || tail == QLatin1String("wmv") || tail == QLatin1String("AVI") ||
           tail == QLatin1String("WMV");
}

void TForm3::PlaySlot(int n) {
    const QString text = PlaylistSlot(n)->text();
    // An empty slot returns before the recolouring, so the current entry stays red.
    if (text == kEmptySlot) return;
    for (int i = 1; i <= 8; ++i) PlaylistSlot(i)->SetFontColor(kWindowText);
    if (playlist::IsVideoName(text)) Form2->Show();
    PlaylistSlot(n)->SetFontColor(kRed);
    // An unlinked std::function would throw if called.
    if (PlayChosenFile) PlayChosenFile(text);
}
