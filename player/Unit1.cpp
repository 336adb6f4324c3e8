#include "player/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "about/Unit4.h"
#include "app/SkinCursor.h"
#include "platform/DesktopWindow.h"
#include "player/MonitorSchedule.h"
#include "playlist/Unit3.h"
#include "settings/SettingsStore.h"
#include "settings/Unit5.h"
#include "ui/Panel.h"
#include "ui/Picture.h"
#include "ui/Skin.h"

TForm1* Form1 = nullptr;
std::int32_t StripFrame = 1;
std::int32_t FrameSpan = 0;

namespace {

constexpr int kBandHeight = 15;
constexpr int kBands = 28;
const QRect kClientRect(0, 0, 275, 165);

// The monitor's arithmetic is signed 32-bit and wraps, as the original integers did.
std::int32_t Mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t Inc32(std::int32_t a) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + 1u); }

ui::Picture* MakeHidden(QWidget* parent, const QString& skin) {
    auto* p = new ui::Picture(parent);
    p->SetAutoSize(true);
    p->SetPicture(ui::Skin(skin));
    p->hide();
    return p;
}

}  // namespace

bool TOpenDialog::Execute(QWidget* owner) {
    QFileDialog dialog(owner, Title);
    dialog.setNameFilter(Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    FileName = chosen.isEmpty() ? QString() : chosen.front();
    return true;
}

TForm1::TForm1(std::unique_ptr<media::MediaDevice> device)
    : SkinWindow(384, 283, 275, 165), MediaPlayer1(std::move(device)) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(240, 240, 240));  // the face colour
    setPalette(pal);
    setAutoFillBackground(true);
    MediaPlayer1->SetAutoRewind(true);
    BuildMenu();
    BuildComponents();
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    Timer1->setTimerType(Qt::PreciseTimer);
    Monitor = new MonitorSchedule(Timer1, MediaPlayer1.get(), this);
    connect(Timer1, &QTimer::timeout, this, &TForm1::MonitorTick);
    OpenDialog1.Title = QStringLiteral("Otevřít");
    OpenDialog1.Filter = QStringLiteral("Media soubory (*.mp3 *.mid *.wav)");
    Form1 = this;
    FormCreate();
}

TForm1::~TForm1() {
    delete Monitor;  // it listens to the device, which goes first
    Timer1->stop();
    if (MediaPlayer1->IsOpen()) MediaPlayer1->Close();
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildMenu() {
    PopupMenu1 = new QMenu(this);
    auto item = [this](const QString& caption, const QString& skin, QKeySequence key, void (TForm1::*command)()) {
        QAction* a = PopupMenu1->addAction(caption);
        if (!skin.isEmpty()) a->setIcon(QIcon(QPixmap::fromImage(ui::Skin(skin))));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutVisibleInContextMenu(true);
        }
        a->setIconVisibleInMenu(true);
        connect(a, &QAction::triggered, this, command);
        return a;
    };
    Otevrit1 = item(QStringLiteral("Otevrit"), QStringLiteral("menu_open"), QKeySequence(Qt::CTRL | Qt::Key_O),
                    &TForm1::Image3Click);
    PopupMenu1->addSeparator();  // N3
    Pehrt1 = item(QStringLiteral("Prehrat"), QStringLiteral("play"), QKeySequence(Qt::CTRL | Qt::Key_P),
                  &TForm1::Image4Click);
    Zastavit1 = item(QStringLiteral("Zastavit"), QStringLiteral("stop"), QKeySequence(Qt::CTRL | Qt::Key_S),
                     &TForm1::Image6Click);
    Pauza1 = item(QStringLiteral("Pauza"), QStringLiteral("pause"), QKeySequence(Qt::CTRL | Qt::Key_K),
                  &TForm1::Image5Click);
    PopupMenu1->addSeparator();  // N1
    ZobrazitPlayList1 = item(QStringLiteral("Zobrazit PlayList"), {}, QKeySequence(Qt::CTRL | Qt::Key_L),
                             &TForm1::ZobrazitPlayList1Click);
    PopupMenu1->addSeparator();  // N2
    About1 = item(QStringLiteral("About"), {}, QKeySequence(Qt::CTRL | Qt::Key_A), &TForm1::Image17Click);
    PopupMenu1->addSeparator();  // N4
    Konec1 = item(QStringLiteral("Konec"), QStringLiteral("close"), {}, &TForm1::Image15Click);
}

void TForm1::BuildComponents() {
    // Bottom to top, at the stored layout; the creation step places them.
    Image2 = ui::MakeSkinPicture(this, QStringLiteral("main_background"), {0, 0, 275, 165});
    Image2->SetAutoSize(true);
    Image2->SetStretch(true);
    Image2->SetTransparent(true);
    Image3 = ui::MakeSkinPicture(this, QStringLiteral("open"), {28, 31, 56, 22});
    Image3->SetAutoSize(true);
    Image5 = ui::MakeSkinPicture(this, QStringLiteral("pause"), {125, 72, 14, 14});
    Image5->SetStretch(true);
    Image5->SetTransparent(true);
    Image5->SetHint(QStringLiteral("Pauza"));
    Image6 = ui::MakeSkinPicture(this, QStringLiteral("stop"), {72, 72, 14, 14});
    Image6->SetStretch(true);
    Image6->SetTransparent(true);
    Image6->SetHint(QStringLiteral("Stop"));
    Image8 = MakeHidden(this, QStringLiteral("open"));
    Image1 = MakeHidden(this, QStringLiteral("open"));
    Image9 = MakeHidden(this, QStringLiteral("pause_pressed"));
    Image10 = MakeHidden(this, QStringLiteral("pause"));
    Image11 = MakeHidden(this, QStringLiteral("stop_pressed"));
    Image12 = MakeHidden(this, QStringLiteral("stop_released"));
    Image4 = ui::MakeSkinPicture(this, QStringLiteral("play"), {98, 72, 16, 14});
    Image4->SetStretch(true);
    Image4->SetHint(QStringLiteral("Přehrát"));
    Image13 = MakeHidden(this, QStringLiteral("play_pressed"));
    Image14 = MakeHidden(this, QStringLiteral("play"));
    Image15 = ui::MakeSkinPicture(this, QStringLiteral("close"), {201, 2, 15, 11});
    Image15->SetAutoSize(true);
    Image15->SetHint(QStringLiteral("Konec"));
    Image16 = ui::MakeSkinPicture(this, QStringLiteral("minimise"), {189, 2, 15, 11});
    Image16->SetAutoSize(true);
    Image17 = ui::MakeSkinPicture(this, QStringLiteral("about"), {2, 112, 26, 19});
    Image17->SetAutoSize(true);
    Image17->SetHint(QStringLiteral("About..."));
    Image7 = ui::MakeSkinPicture(this, QStringLiteral("options"), {143, 31, 56, 22});
    Image7->SetAutoSize(true);
    Panel1 = new ui::Panel(this, QColor(240, 240, 240));
    Panel1->setGeometry(78, 100, 53, 11);
    Image18 = ui::MakeSkinPicture(Panel1, QStringLiteral("strip"), {0, 0, 68, 420});
    Image18->SetAutoSize(true);

    for (ui::Picture* p : {Image2, Image3, Image5, Image6, Image4, Image15, Image16, Image17, Image18})
        p->SetPopupMenu(PopupMenu1);
    for (ui::Picture* p : {Image4, Image5, Image6}) p->SetInputEnabled(false);
    Pehrt1->setEnabled(false);
    Zastavit1->setEnabled(false);
    Pauza1->setEnabled(false);

    connect(Image2, &ui::Picture::MouseMove, this, &TForm1::Image2MouseMove);
    connect(Image3, &ui::Picture::MouseDown, this, &TForm1::Image3MouseDown);
    connect(Image3, &ui::Picture::MouseUp, this, &TForm1::Image3MouseUp);
    connect(Image5, &ui::Picture::MouseDown, this, &TForm1::Image5MouseDown);
    connect(Image5, &ui::Picture::MouseUp, this, &TForm1::Image5MouseUp);
    connect(Image6, &ui::Picture::MouseDown, this, &TForm1::Image6MouseDown);
    connect(Image6, &ui::Picture::MouseUp, this, &TForm1::Image6MouseUp);
    connect(Image4, &ui::Picture::MouseDown, this, &TForm1::Image4MouseDown);
    connect(Image4, &ui::Picture::MouseUp, this, &TForm1::Image4MouseUp);
    connect(Image3, &ui::Picture::Click, this, &TForm1::Image3Click);
    connect(Image4, &ui::Picture::Click, this, &TForm1::Image4Click);
    connect(Image5, &ui::Picture::Click, this, &TForm1::Image5Click);
    connect(Image6, &ui::Picture::Click, this, &TForm1::Image6Click);
    connect(Image15, &ui::Picture::Click, this, &TForm1::Image15Click);
    connect(Image16, &ui::Picture::Click, this, &TForm1::Image16Click);
    connect(Image17, &ui::Picture::Click, this, &TForm1::Image17Click);
    connect(Image7, &ui::Picture::Click, this, &TForm1::Image7Click);
}

void TForm1::FormCreate() {
    LoadSkinCursor("C:\\windows\\cursor.cur");
    MediaPlayer1->SetDisplayRect(kClientRect);
    StripFrame = 1;
    FrameSpan = 0;
    Image16->move(243, 2);
    Image15->move(258, 2);
    Image3->move(36, 40);
    Image17->move(2, 144);
    Image6->setGeometry(92, 92, 18, 18);
    Image4->setGeometry(126, 92, 20, 18);
    Image5->setGeometry(161, 92, 18, 18);
    Panel1->setGeometry(100, 128, 68, 15);
    Image7->move(184, 40);
}

void TForm1::FormResize() {
    if (MediaPlayer1) MediaPlayer1->SetDisplayRect(rect());
}

void TForm1::Image2MouseMove() { LoadSkinCursor("C:\\windows\\cursor.cur"); }
void TForm1::Image3MouseDown() { Image3->SetPicture(Image8->picture()); }
void TForm1::Image3MouseUp() { Image3->SetPicture(Image1->picture()); }
void TForm1::Image5MouseDown() { Image5->SetPicture(Image9->picture()); }
void TForm1::Image5MouseUp() { Image5->SetPicture(Image10->picture()); }
void TForm1::Image6MouseDown() { Image6->SetPicture(Image11->picture()); }
void TForm1::Image6MouseUp() { Image6->SetPicture(Image12->picture()); }
void TForm1::Image4MouseDown() { Image4->SetPicture(Image13->picture()); }
void TForm1::Image4MouseUp() { Image4->SetPicture(Image14->picture()); }

void TForm1::SetControls(bool play, bool pause, bool stop) {
    Image4->SetInputEnabled(play);
    Pehrt1->setEnabled(play);
    Image5->SetInputEnabled(pause);
    Pauza1->setEnabled(pause);
    Image6->SetInputEnabled(stop);
    Zastavit1->setEnabled(stop);
    emit ControlsChanged();
}

void TForm1::SetPlayingControls() {
    Timer1->start();
    SetControls(false, true, true);
}

void TForm1::SetHaltedControls() {
    Timer1->stop();
    SetControls(true, false, false);
}

void TForm1::SetInitialControls() {
    Timer1->stop();
    SetControls(false, false, false);
    // A press that a failed command left behind shows no more.
    Image4->SetPicture(Image14->picture());
    Image5->SetPicture(Image10->picture());
    Image6->SetPicture(Image12->picture());
}

void TForm1::StripReset() {
    FrameSpan = MediaPlayer1->Length() / kBands;
    StripFrame = 1;
    ShowStripFrame(1);
}

void TForm1::ShowStripFrame(std::int32_t n) {
    if (n < 1 || n > kBands) return;
    Image18->move(0, -kBandHeight * (n - 1));
}

void TForm1::Image3Click() {
    const bool chosen = OpenDialog1.Execute(this) && !OpenDialog1.FileName.isEmpty();
    OpenChosenFile(chosen ? OpenDialog1.FileName : QString());
}

void TForm1::OpenChosenFile(const QString& name) {
    if (!name.isEmpty()) {
        if (RecordOpenedFile) RecordOpenedFile(name);
        MediaPlayer1->SetFileName(name.toStdString());
        MediaPlayer1->Open();
        if (ReadSetting(CurrentUserName(), "Set1", "1") == "1") {
            MediaPlayer1->Play();
            SetPlayingControls();
        } else {
            // Opened but not started: Play is what starts it.
            SetHaltedControls();
        }
    }
    StripFrame = 1;
    ShowStripFrame(1);
    if (MediaPlayer1->IsOpen()) FrameSpan = MediaPlayer1->Length() / kBands;
}

void TForm1::Image4Click() {
    MediaPlayer1->Play();
    StripReset();
    SetPlayingControls();
    MediaPlayer1->SetTimeFormat(1);
}

void TForm1::Image5Click() {
    MediaPlayer1->Pause();
    SetHaltedControls();
}

void TForm1::Image6Click() {
    MediaPlayer1->Stop();
    MediaPlayer1->Previous();
    SetHaltedControls();
}

void TForm1::Timer1Timer() {
    MediaPlayer1->SetDisplayRect(kClientRect);
    if (!MediaPlayer1->IsOpen()) {
        // An Open that failed during playback closed the medium: nothing is left to play,
        // pause or stop, so only Open acts until the next start.
        SetInitialControls();
        return;
    }
    // Two statements: the order of the device's answers is part of the end test.
    const std::int32_t length = MediaPlayer1->Length();
    const std::int32_t position = MediaPlayer1->Position();
    if (length == position) {
        SetHaltedControls();
        // A medium of no length ends as soon as it starts: repeating it would restart it
        // at every tick.
        if (length != 0 && ReadSetting(CurrentUserName(), "Set2", "0") == "1") {
            MediaPlayer1->Play();
            StripReset();
            SetPlayingControls();
        }
    }
    FrameSpan = MediaPlayer1->Length() / kBands;
    if (MediaPlayer1->Position() > Mul32(FrameSpan, StripFrame)) StripFrame = Inc32(StripFrame);
    ShowStripFrame(StripFrame);
}

void TForm1::MonitorTick() {
    Monitor->Tick([this] { Timer1Timer(); });
}

void TForm1::Image15Click() { close(); }

void TForm1::Image16Click() {
    // Through the window manager where there is one to ask: the toolkit does not see the
    // window come back when it minimised it itself and the taskbar restores it.
    if (!platform::AskToMinimise(this)) showMinimized();
}

void TForm1::Image17Click() { Form4->Show(); }
void TForm1::Image7Click() { Form5->Show(); }
void TForm1::ZobrazitPlayList1Click() { Form3->Show(); }

void TForm1::closeEvent(QCloseEvent* e) {
    e->accept();
    QCoreApplication::quit();
}

void TForm1::changeEvent(QEvent* e) {
    SkinWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    // The whole program leaves the screen with its main window and comes back with it,
    // whether the minimise picture or the taskbar minimised it.
    if (isMinimized()) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != this && w->isVisible() && !w->isMinimized() && qobject_cast<ui::SkinWindow*>(w)) {
                minimisedWith_.append(w);
                w->showMinimized();
            }
        }
    } else if (!minimisedWith_.isEmpty()) {
        const QList<QPointer<QWidget>> windows = std::exchange(minimisedWith_, {});
        for (const QPointer<QWidget>& w : windows)
            if (w) w->showNormal();
    }
}
