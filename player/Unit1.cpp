/*
 * Runs the main player window: skin pictures and menu items lead to the same command methods,
 * which drive the media device and then switch the controls. SetPlayingControls starts Timer1 and
 * SetHaltedControls stops it. While it runs, each timeout goes through MonitorTick to Timer1Timer,
 * which tests for the end of the medium and moves the progress strip. StripFrame and FrameSpan
 * carry the strip's state between commands and ticks. The menu must be built before the
 * components, and the timer and its schedule need the device to outlive them.
 */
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
#include "media/PlayableFormats.h"
#include "platform/DesktopWindow.h"
#include "player/Form1Layout.h"
#include "player/LocalName.h"
#include "player/MonitorSchedule.h"
#include "settings/SettingsStore.h"
#include "settings/Unit5.h"
#include "ui/Components.h"
#include "ui/Panel.h"
#include "ui/Picture.h"
#include "ui/Skin.h"

TForm1* Form1 = nullptr;
// The band to show, counted from 1. It can run past kBands, where ShowStripFrame leaves the last
// band standing.
std::int32_t StripFrame = 1;
std::int32_t FrameSpan = 0;

namespace {

using player::kBandHeight;
using player::kBands;
const QRect kClientRect(QPoint(0, 0), player::kForm1Layout.place.size());
const QColor kFace(240, 240, 240);

// The monitor's arithmetic is signed 32-bit and wraps, as the original integers did.
std::int32_t Mul32(std::int32_t a, std::int32_t b) {
    // Multiplied as unsigned because signed overflow is undefined: 100000000 x 28 gives
    // 2800000000, which comes back as -1494967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t Inc32(std::int32_t a) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + 1u); }

}  // namespace

// FileName changes only on a confirmed choice, so a cancelled dialog keeps the earlier name to
// preselect next time. A confirmed one can still leave it empty, which is why Image3Click tests
// for that as well.
bool player::TOpenDialog::Execute(QWidget* owner) {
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
    : SkinWindow(player::kForm1Layout.place), MediaPlayer1(std::move(device)) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFace);
    setPalette(pal);
    setAutoFillBackground(true);
    MediaPlayer1->SetAutoRewind(true);
    // The menu comes first: BuildComponents passes PopupMenu1 on to the pictures and disables
    // three of its items.
    BuildMenu();
    BuildComponents();
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    // The schedule stretches the interval and wakes only slightly early: for a change 10000 ms
    // away the margin is 1 + 10000 / 256 = 40 ms. A coarse timer may be off by 5 %, here 500 ms,
    // and would overshoot the band boundary.
    Timer1->setTimerType(Qt::PreciseTimer);
    Monitor = new player::MonitorSchedule(Timer1, MediaPlayer1.get(), this);
    // The device has room for one listener and Monitor holds it, so the window hears of changes
    // through the schedule. A listener set directly on the device would cut the schedule off.
    Monitor->SetChangeWatcher([this] { emit MediaChanged(); });
    connect(Timer1, &QTimer::timeout, this, &TForm1::MonitorTick);
    OpenDialog1.Title = QStringLiteral("Otevřít");
    OpenDialog1.Filter = media::OpenDialogFilter();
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
    auto item = [this](const QString& caption, ui::Pic skin, QKeySequence key, void (TForm1::*command)()) {
        QAction* a = PopupMenu1->addAction(caption);
        if (skin != ui::Pic::None) a->setIcon(QIcon(QPixmap::fromImage(ui::Skin(skin))));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutVisibleInContextMenu(true);
            // The keys the menu shows work whenever a window of the program is active,
            // the menu closed; a disabled item's key does nothing, and a modal dialog
            // holds them all.
            a->setShortcutContext(Qt::ApplicationShortcut);
            // The window holds the action too: a key on an action known only to a popup menu is
            // not heard while that menu is closed.
            addAction(a);
        }
        // Set per action, which overrides an application or platform default that hides menu
        // icons.
        a->setIconVisibleInMenu(true);
        connect(a, &QAction::triggered, this, command);
        return a;
    };
    Otevrit1 = item(QStringLiteral("Otevrit"), ui::Pic::MenuOpen, QKeySequence(Qt::CTRL | Qt::Key_O),
                    &TForm1::Image3Click);
    PopupMenu1->addSeparator();  // N3
    Pehrt1 = item(QStringLiteral("Prehrat"), ui::Pic::Play, QKeySequence(Qt::CTRL | Qt::Key_P),
                  &TForm1::Image4Click);
    Zastavit1 = item(QStringLiteral("Zastavit"), ui::Pic::Stop, QKeySequence(Qt::CTRL | Qt::Key_S),
                     &TForm1::Image6Click);
    Pauza1 = item(QStringLiteral("Pauza"), ui::Pic::Pause, QKeySequence(Qt::CTRL | Qt::Key_K),
                  &TForm1::Image5Click);
    PopupMenu1->addSeparator();  // N1
    ZobrazitPlayList1 = item(QStringLiteral("Zobrazit PlayList"), ui::Pic::None, QKeySequence(Qt::CTRL | Qt::Key_L),
                             &TForm1::ZobrazitPlayList1Click);
    PopupMenu1->addSeparator();  // N2
    About1 = item(QStringLiteral("About"), ui::Pic::None, QKeySequence(Qt::CTRL | Qt::Key_A), &TForm1::Image17Click);
    PopupMenu1->addSeparator();  // N4
    Konec1 = item(QStringLiteral("Konec"), ui::Pic::Close, {}, &TForm1::Image15Click);
}

void TForm1::BuildComponents() {
    // Bottom to top, at the stored layout; the creation step places them.
    const ui::Components c = ui::BuildComponents(this, player::kForm1Layout.components, PopupMenu1,
                                                 [](const ui::Component&, QWidget* parent) {
                                                     return new ui::Panel(parent, kFace);
                                                 });
    Image2 = c.Get<ui::Picture>("Image2");
    Image3 = c.Get<ui::Picture>("Image3");
    Image5 = c.Get<ui::Picture>("Image5");
    Image6 = c.Get<ui::Picture>("Image6");
    Image8 = c.Get<ui::Picture>("Image8");
    Image1 = c.Get<ui::Picture>("Image1");
    Image9 = c.Get<ui::Picture>("Image9");
    Image10 = c.Get<ui::Picture>("Image10");
    Image11 = c.Get<ui::Picture>("Image11");
    Image12 = c.Get<ui::Picture>("Image12");
    Image4 = c.Get<ui::Picture>("Image4");
    Image13 = c.Get<ui::Picture>("Image13");
    Image14 = c.Get<ui::Picture>("Image14");
    Image15 = c.Get<ui::Picture>("Image15");
    Image16 = c.Get<ui::Picture>("Image16");
    Image17 = c.Get<ui::Picture>("Image17");
    Image7 = c.Get<ui::Picture>("Image7");
    Panel1 = c.Get<ui::Panel>("Panel1");
    Image18 = c.Get<ui::Picture>("Image18");
    // Nothing is open yet, so the transport items start disabled; SetControls later switches each
    // one together with its picture.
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
    app::LoadSkinCursor("C:\\windows\\cursor.cur");
    MediaPlayer1->SetDisplayRect(kClientRect);
    StripFrame = 1;
    FrameSpan = 0;
    ui::PlaceComponents(this, player::kForm1Layout.components);
}

void TForm1::FormResize() {
    if (MediaPlayer1) MediaPlayer1->SetDisplayRect(rect());
}

void TForm1::Image2MouseMove() { app::LoadSkinCursor("C:\\windows\\cursor.cur"); }
// The pressed and released looks are taken from other pictures, here Image8 for down and Image1
// for up. These handlers only change the look; the command itself hangs on Click.
void TForm1::Image3MouseDown() { Image3->SetPicture(Image8->picture()); }
void TForm1::Image3MouseUp() { Image3->SetPicture(Image1->picture()); }
void TForm1::Image5MouseDown() { Image5->SetPicture(Image9->picture()); }
void TForm1::Image5MouseUp() { Image5->SetPicture(Image10->picture()); }
void TForm1::Image6MouseDown() { Image6->SetPicture(Image11->picture()); }
void TForm1::Image6MouseUp() { Image6->SetPicture(Image12->picture()); }
void TForm1::Image4MouseDown() { Image4->SetPicture(Image13->picture()); }
void TForm1::Image4MouseUp() { Image4->SetPicture(Image14->picture()); }

// Keeps each transport picture and its menu item in the same state, so a command is never open by
// one way and shut by the other.
void TForm1::SetControls(bool play, bool pause, bool stop) {
    Image4->SetInputEnabled(play);
    Pehrt1->setEnabled(play);
    Image5->SetInputEnabled(pause);
    Pauza1->setEnabled(pause);
    Image6->SetInputEnabled(stop);
    Zastavit1->setEnabled(stop);
    // Sent last, so a listener that reads the controls or Timer1 finds the new state; the callers
    // switch the timer before they come here.
    emit ControlsChanged();
}

void TForm1::SetPlayingControls() {
    Timer1->start();
    SetControls(false, true, true);
}

// Serves pause, stop, the end of the medium and a file opened without starting: in each case Play
// is the one transport command left.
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
    // The division drops the remainder: a length of 240000 gives 8571 per band, and band 28 ends
    // at 239988. In the last 12 units StripFrame becomes 29, which ShowStripFrame ignores. A
    // length below 28 gives a span of 0.
    FrameSpan = MediaPlayer1->Length() / kBands;
    StripFrame = 1;
    ShowStripFrame(1);
}

void TForm1::ShowStripFrame(std::int32_t n) {
    if (n < 1 || n > kBands) return;
    // Slides the tall picture up behind Panel1, which clips it to one band: band 1 lies at 0, band
    // 3 at -30 and band 28 at -405.
    Image18->move(0, -kBandHeight * (n - 1));
}

void TForm1::Image3Click() {
    const bool chosen = OpenDialog1.Execute(this) && !OpenDialog1.FileName.isEmpty();
    OpenChosenFile(chosen ? OpenDialog1.FileName : QString());
}

void TForm1::OpenChosenFile(const QString& name) {
    // Recorded before the device is asked, so the name stays in the playlist even when Open then
    // fails. An empty name skips this but still goes on, and resets the strip.
    if (!name.isEmpty() && RecordOpenedFile) RecordOpenedFile(name);
    OpenRecordedFile(name);
}

void TForm1::OpenChosenFiles(const QStringList& names) {
    // Unlike a cancelled dialog, an empty list leaves the strip alone; front() below also needs at
    // least one name.
    if (names.isEmpty()) return;
    if (RecordOpenedFiles) RecordOpenedFiles(names);
    OpenRecordedFile(names.front());
}

void TForm1::OpenRecordedFile(const QString& name) {
    if (!name.isEmpty()) {
        MediaPlayer1->SetFileName(player::BytesFromName(name).toStdString());
        MediaPlayer1->Open();
        // The start option decides between playing at once and waiting for Play; both branches set
        // the controls and the timer to match.
        if (settings::Set1On()) {
            MediaPlayer1->Play();
            SetPlayingControls();
        } else {
            // Opened but not started: Play is what starts it.
            SetHaltedControls();
        }
    }
    // Also reached with an empty name, while an earlier medium may still be playing; the ticks
    // then bring the strip back to its position.
    StripFrame = 1;
    ShowStripFrame(1);
    // Measured only when a medium is open; otherwise the old span stays.
    if (MediaPlayer1->IsOpen()) FrameSpan = MediaPlayer1->Length() / kBands;
}

void TForm1::PlayChosenFile(const QString& name) {
    MediaPlayer1->SetFileName(player::BytesFromName(name).toStdString());
    // Open must precede Play and the Length below, which have to refer to the new file. The
    // control changes come last, so a failing Open leaves them undone.
    MediaPlayer1->Open();
    MediaPlayer1->Play();
    Timer1->start();
    // The strip is not moved here: the next tick shows band StripFrame.
    FrameSpan = MediaPlayer1->Length() / kBands;
    StripFrame = 1;
    SetPlayingControls();
}

void TForm1::Image4Click() {
    MediaPlayer1->Play();
    // Also runs when Play resumes after a pause: the strip drops to band 1 and the ticks climb
    // back to the position.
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
    // The strip keeps its last band after a stop; Play or the next Open resets it.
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
        // Halting comes first, so without repeat the medium simply stays ended. With repeat,
        // SetPlayingControls starts the timer again and listeners get two ControlsChanged signals.
        SetHaltedControls();
        // A medium of no length ends as soon as it starts: repeating it would restart it
        // at every tick.
        if (length != 0 && settings::Set2On()) {
            MediaPlayer1->Play();
            StripReset();
            SetPlayingControls();
        }
    }
    // Asked afresh instead of reusing the locals above, because a repeat may just have moved the
    // position. Taking the span on each tick also follows a length the device reports late.
    FrameSpan = MediaPlayer1->Length() / kBands;
    // One band per tick at most. With a span of 1000, a position of 9500 and StripFrame reset to
    // 1, nine ticks lead to band 10, where 9500 no longer exceeds 10000.
    if (MediaPlayer1->Position() > Mul32(FrameSpan, StripFrame)) StripFrame = Inc32(StripFrame);
    ShowStripFrame(StripFrame);
}

void TForm1::MonitorTick() {
    // The schedule must wrap the tick, because it sets the next interval afterwards. Calling
    // Timer1Timer directly would leave the timer on its old wait, which can be a day.
    Monitor->Tick([this] { Timer1Timer(); });
}

void TForm1::Image15Click() { close(); }

void TForm1::Image16Click() {
    // Through the window manager where there is one to ask: the toolkit does not see the
    // window come back when it minimised it itself and the taskbar restores it.
    if (!platform::AskToMinimise(this)) showMinimized();
}

// Form4 and Form5 are used untested and must exist before this window takes clicks; the playlist
// link is optional.
void TForm1::Image17Click() { Form4->Show(); }
void TForm1::Image7Click() { Form5->Show(); }
void TForm1::ZobrazitPlayList1Click() {
    if (PlaylistWindow) PlaylistWindow->Show();
}

void TForm1::closeEvent(QCloseEvent* e) {
    e->accept();
    // Quits outright, since other windows may still be open and would otherwise keep the program
    // running.
    QCoreApplication::quit();
}

void TForm1::changeEvent(QEvent* e) {
    SkinWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    // The whole program leaves the screen with its main window and comes back with it,
    // whether the minimise picture or the taskbar minimised it.
    if (isMinimized()) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Takes only windows that are on screen now, so hidden ones and those the user
            // minimised earlier are not brought back on restore.
            if (w != this && w->isVisible() && !w->isMinimized() && qobject_cast<ui::SkinWindow*>(w)) {
                minimisedWith_.append(w);
                w->showMinimized();
            }
        }
    } else if (!minimisedWith_.isEmpty()) {
        // Emptied before the windows are shown, so a further state change finds nothing left to
        // restore.
        const QList<QPointer<QWidget>> windows = std::exchange(minimisedWith_, {});
        // The QPointer is null when a window was destroyed in the meantime.
        for (const QPointer<QWidget>& w : windows)
            if (w) w->showNormal();
    }
}
