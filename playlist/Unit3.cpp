#include "playlist/Unit3.h"

#include <QPushButton>
#include <QTimer>

#include "app/SkinCursor.h"
#include "platform/FormFont.h"
#include "player/Unit1.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/Skin.h"
#include "video/Unit2.h"

TForm3* Form3 = nullptr;

namespace {
const QColor kRed(Qt::red);
const QColor kWindowText(Qt::black);
}  // namespace

TForm3::TForm3() : SkinWindow(226, 205, 275, 182, Form1) {
    // The skin's handwriting face where it is installed, another script face or the
    // default face otherwise.
    setFont(platform::InstalledFont({"Viner Hand ITC", "URW Chancery L", "Z003", "DejaVu Sans"}, 11));
    Image1 = ui::MakeSkinPicture(this, QStringLiteral("playlist_background"), {0, 0, 275, 182});
    Image2 = ui::MakeSkinPicture(this, QStringLiteral("close"), {257, 2, 15, 11});
    connect(Image2, &ui::Picture::Click, this, &TForm3::Image2Click);

    ui::Label** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8};
    for (int n = 1; n <= 8; ++n) {
        auto* l = new ui::Label(this, kEmptySlot);
        l->setGeometry(8, 16 + 16 * (n - 1), 249, n == 3 ? 17 : 18);
        l->SetFontColor(kWindowText);
        *labels[n - 1] = l;
        slots_[n] = l;
        connect(l, &ui::Label::Click, this, [this, n] { PlaySlot(n); });
    }
    Label9 = new ui::Label(this);
    Label9->setGeometry(136, 152, 3, 18);
    Label9->hide();
    slots_[0] = Label9;
    // "Add" and "Delete" have no command.
    Button1 = new QPushButton(QStringLiteral("Add"), this);
    Button1->setGeometry(8, 152, 41, 25);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button2 = new QPushButton(QStringLiteral("Delete"), this);
    Button2->setGeometry(48, 152, 41, 25);
    Button2->setFocusPolicy(Qt::NoFocus);
    Form3 = this;
    FormCreate();
}

void TForm3::FormCreate() { LoadSkinCursor("C:\\cursor.cur"); }

void TForm3::Image2Click() { close(); }

ui::Label* TForm3::PlaylistSlot(int n) const { return n >= 1 && n <= 8 ? slots_[n] : slots_[0]; }

void TForm3::ShiftSlots() {
    for (int n = 8; n >= 2; --n) PlaylistSlot(n)->SetCaption(PlaylistSlot(n - 1)->text());
    PlaylistSlot(1)->SetCaption(kEmptySlot);
}

void TForm3::RecordOpenedFile(const QString& name) {
    ShiftSlots();
    PlaylistSlot(1)->SetCaption(name);
    for (int n = 1; n <= 8; ++n) PlaylistSlot(n)->SetFontColor(kWindowText);
    PlaylistSlot(1)->SetFontColor(kRed);
}

bool IsVideoName(const QString& name) {
    if (name.size() < 3) return false;
    const QString tail = name.right(3);
    return tail == QLatin1String("avi") || tail == QLatin1String("wmv") || tail == QLatin1String("AVI") ||
           tail == QLatin1String("WMV");
}

void TForm3::PlaySlot(int n) {
    const QString text = PlaylistSlot(n)->text();
    if (text == kEmptySlot) return;
    for (int i = 1; i <= 8; ++i) PlaylistSlot(i)->SetFontColor(kWindowText);
    if (IsVideoName(text)) Form2->Show();
    PlaylistSlot(n)->SetFontColor(kRed);
    auto& device = *Form1->MediaPlayer1;
    device.SetFileName(text.toStdString());
    device.Open();
    device.Play();
    Form1->Timer1->start();
    FrameSpan = device.Length() / 28;
    StripFrame = 1;
    Form1->SetPlayingControls();
}
