#include "player/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "about/AboutWindow.h"
#include "media/PlayableFormats.h"
#include "platform/DesktopWindow.h"
#include "player/LocalName.h"
#include "player/MainWindowLayout.h"
#include "player/MonitorSchedule.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindow.h"
#include "platform/Failure.h"
#include "ui/Commands.h"
#include "ui/Components.h"
#include "ui/Panel.h"
#include "ui/Picture.h"
#include "ui/Skin.h"
#include "ui/SkinButton.h"
#include "ui/SkinCursor.h"

// Set by the constructor before FormCreate runs and cleared by the destructor.
MainWindow* mainWindow = nullptr;

namespace {

using player::kBandHeight;
using player::kBands;
const QRect kClientRect(QPoint(0, 0), player::kMainWindowLayout.place.size());
const QColor kFace(240, 240, 240);

}  // namespace

MainWindow::MainWindow(std::unique_ptr<media::MediaDevice> device)
    : SkinWindow(player::kMainWindowLayout), mediaDevice(std::move(device)) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFace);
    setPalette(pal);
    setAutoFillBackground(true);
    mediaDevice->SetAutoRewind(true);
    BuildMenu();
    BuildComponents();
    monitorTimer = new QTimer(this);
    monitorTimer->setInterval(1);
    monitorTimer->setTimerType(Qt::PreciseTimer);
    Monitor = new player::MonitorSchedule(monitorTimer, mediaDevice.get(), strip, this);
    Monitor->SetChangeWatcher([this] {
        FollowHalt();
        emit MediaChanged();
    });
    connect(monitorTimer, &QTimer::timeout, this, &MainWindow::MonitorTick);
    openDialog.Title = QStringLiteral("Otevřít");
    openDialog.Filter = media::OpenDialogFilter();
    mainWindow = this;
    FormCreate();
}

MainWindow::~MainWindow() {
    delete Monitor;  // it listens to the device, which goes first
    monitorTimer->stop();
    if (mediaDevice->IsOpen()) mediaDevice->Close();
    // The test keeps a window that has since taken over the global from being cleared by the end
    // of an older one.
    if (mainWindow == this) mainWindow = nullptr;
}

void MainWindow::BuildMenu() {
    contextMenu = new QMenu(this);
    auto item = [this](const QString& caption, ui::Pic skin, QKeySequence key, void (MainWindow::*command)()) {
        QAction* a = contextMenu->addAction(caption);
        if (skin != ui::Pic::None) a->setIcon(QIcon(QPixmap::fromImage(ui::Skin(skin))));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutVisibleInContextMenu(true);
            // The keys the menu shows work whenever a window of the program is active,
            // the menu closed; a disabled item's key does nothing, and a modal dialog
            // holds them all.
            a->setShortcutContext(Qt::ApplicationShortcut);
            addAction(a);
        }
        a->setIconVisibleInMenu(true);
        // In its turn, as a click (ui/Commands.h); an item disabled by then does nothing.
        connect(a, &QAction::triggered, this, [this, a, command] {
            if (command == &MainWindow::CloseClick || !ui::CommandsWaiting()) {
                (this->*command)();
                return;
            }
            ui::RunCommand([this, a = QPointer<QAction>(a), command] {
                if (a && a->isEnabled()) (this->*command)();
            });
        });
        return a;
    };
    openItem = item(QStringLiteral("Otevrit"), ui::Pic::MenuOpen, QKeySequence(Qt::CTRL | Qt::Key_O),
                    &MainWindow::OpenClick);
    contextMenu->addSeparator();  // N3
    playItem = item(QStringLiteral("Prehrat"), ui::Pic::Play, QKeySequence(Qt::CTRL | Qt::Key_P),
                  &MainWindow::PlayClick);
    stopItem = item(QStringLiteral("Zastavit"), ui::Pic::Stop, QKeySequence(Qt::CTRL | Qt::Key_S),
                     &MainWindow::StopClick);
    pauseItem = item(QStringLiteral("Pauza"), ui::Pic::Pause, QKeySequence(Qt::CTRL | Qt::Key_K),
                  &MainWindow::PauseClick);
    contextMenu->addSeparator();  // N1
    playlistItem = item(QStringLiteral("Zobrazit PlayList"), ui::Pic::None, QKeySequence(Qt::CTRL | Qt::Key_L),
                             &MainWindow::PlaylistClick);
    contextMenu->addSeparator();  // N2
    aboutItem =
        item(QStringLiteral("About"), ui::Pic::None, QKeySequence(Qt::CTRL | Qt::Key_A), &MainWindow::AboutClick);
    contextMenu->addSeparator();  // N4
    quitItem = item(QStringLiteral("Konec"), ui::Pic::Close, {}, &MainWindow::CloseClick);
}

void MainWindow::BuildComponents() {
    // Bottom to top, at the stored layout; the creation step places them.
    const ui::Components c = ui::BuildComponents(this, player::kMainWindowLayout.components, contextMenu,
                                                 [](const ui::Component&, QWidget* parent) {
                                                     return new ui::Panel(parent, kFace);
                                                 });
    background = c.Get<ui::Picture>("Image2");
    openButton = c.Get<ui::SkinButton>("Image3");
    pauseButton = c.Get<ui::SkinButton>("Image5");
    stopButton = c.Get<ui::SkinButton>("Image6");
    playButton = c.Get<ui::SkinButton>("Image4");
    closeButton = c.Get<ui::Picture>("Image15");
    minimiseButton = c.Get<ui::Picture>("Image16");
    aboutButton = c.Get<ui::Picture>("Image17");
    settingsButton = c.Get<ui::Picture>("Image7");
    stripViewport = c.Get<ui::Panel>("Panel1");
    stripPicture = c.Get<ui::Picture>("Image18");
    playItem->setEnabled(false);
    stopItem->setEnabled(false);
    pauseItem->setEnabled(false);

    connect(background, &ui::Picture::MouseMove, this, &MainWindow::BackgroundMouseMove);
    connect(openButton, &ui::Picture::Click, this, &MainWindow::OpenClick);
    connect(playButton, &ui::Picture::Click, this, &MainWindow::PlayClick);
    connect(pauseButton, &ui::Picture::Click, this, &MainWindow::PauseClick);
    connect(stopButton, &ui::Picture::Click, this, &MainWindow::StopClick);
    // Quitting never waits for a command before it.
    closeButton->SetActsAtOnce(true);
    connect(closeButton, &ui::Picture::Click, this, &MainWindow::CloseClick);
    connect(minimiseButton, &ui::Picture::Click, this, &MainWindow::MinimiseClick);
    connect(aboutButton, &ui::Picture::Click, this, &MainWindow::AboutClick);
    connect(settingsButton, &ui::Picture::Click, this, &MainWindow::SettingsClick);
}

void MainWindow::FormCreate() {
    ui::LoadSkinCursor("C:\\windows\\cursor.cur");
    mediaDevice->SetDisplayRect(kClientRect);
    strip.frame = 1;
    strip.span = 0;
    ui::PlaceComponents(this, player::kMainWindowLayout.components);
}

// Follows the window's current size; during playback the next tick sets the rectangle back to
// kClientRect.
void MainWindow::FormResize() {
    if (mediaDevice) mediaDevice->SetDisplayRect(rect());
}

void MainWindow::BackgroundMouseMove() { ui::LoadSkinCursor("C:\\windows\\cursor.cur"); }

// The one place where a button and its menu item change together, so they cannot disagree. The
// signal goes out after all six are set, so a listener sees the finished state.
void MainWindow::SetControls(bool play, bool pause, bool stop) {
    playButton->SetInputEnabled(play);
    playItem->setEnabled(play);
    pauseButton->SetInputEnabled(pause);
    pauseItem->setEnabled(pause);
    stopButton->SetInputEnabled(stop);
    stopItem->setEnabled(stop);
    emit ControlsChanged();
}

void MainWindow::SetPlayingControls() {
    haltedByDevice_ = false;
    monitorTimer->start();
    SetControls(false, true, true);
}

// With the timer stopped no tick follows, so the strip stays where it is until something plays or
// opens.
void MainWindow::SetHaltedControls() {
    monitorTimer->stop();
    SetControls(true, false, false);
}

bool MainWindow::Playing() const { return monitorTimer->isActive(); }

void MainWindow::SetInitialControls() {
    monitorTimer->stop();
    SetControls(false, false, false);
    // A press that a failed command left behind shows no more.
    for (ui::SkinButton* b : {playButton, pauseButton, stopButton}) b->ShowReleased();
}

// Needs an open medium, because the span comes from its length; call it after Play or Open.
void MainWindow::StripReset() {
    strip.span = mediaDevice->Length() / kBands;
    strip.frame = 1;
    ShowStripFrame(1);
}

void MainWindow::SeekTo(std::int32_t ms) {
    mediaDevice->Seek(ms);
    StripReset();
}

// Slides the tall picture up behind its viewport: band 1 sits at y = 0, band 3 at -2 *
// kBandHeight. A number outside 1 to kBands leaves the last band showing.
void MainWindow::ShowStripFrame(std::int32_t n) {
    if (n < 1 || n > kBands) return;
    stripPicture->move(0, -kBandHeight * (n - 1));
}

// A cancelled dialog still goes on with an empty name: nothing is recorded or opened, but the
// strip returns to its first band.
void MainWindow::OpenClick() {
    const bool chosen = openDialog.Execute(this) && !openDialog.FileName.isEmpty();
    OpenChosenFile(chosen ? openDialog.FileName : QString());
}

// The name is recorded before the device is asked to open it, so the record does not depend on the
// opening succeeding. The callback may be unset.
void MainWindow::OpenChosenFile(const QString& name) {
    if (!name.isEmpty() && RecordOpenedFile) RecordOpenedFile(name);
    OpenRecordedFile(name);
}

// Records the whole selection but opens only its first file.
void MainWindow::OpenChosenFiles(const QStringList& names) {
    if (names.isEmpty()) return;
    if (RecordOpenedFiles) RecordOpenedFiles(names);
    OpenRecordedFile(names.front());
}

media::Report MainWindow::Continue(std::function<void()> then) {
    return [hold = ui::HoldCommands(), then = std::move(then)](const std::string& failure) {
        if (!failure.empty()) throw Failure(failure);
        then();
    };
}

void MainWindow::OpenRecordedFile(const QString& name) {
    if (name.isEmpty()) {
        ResetStripAfterOpen();
        return;
    }
    mediaDevice->SetFileName(player::BytesFromName(name).toStdString());
    mediaDevice->Open(Continue([this] {
        if (settings::StartOptionOn()) {
            TellRepeat();
            mediaDevice->Play(Continue([this] {
                SetPlayingControls();
                ResetStripAfterOpen();
            }));
        } else {
            // Opened but not started: Play is what starts it.
            SetHaltedControls();
            ResetStripAfterOpen();
        }
    }));
}

void MainWindow::ResetStripAfterOpen() {
    strip.frame = 1;
    ShowStripFrame(1);
    if (mediaDevice->IsOpen()) strip.span = mediaDevice->Length() / kBands;
}

void MainWindow::PlayChosenFile(const QString& name) {
    mediaDevice->SetFileName(player::BytesFromName(name).toStdString());
    mediaDevice->Open(Continue([this] {
        TellRepeat();
        mediaDevice->Play(Continue([this] {
            monitorTimer->start();
            // The strip is not moved here: the next tick shows band strip.frame.
            strip.span = mediaDevice->Length() / kBands;
            strip.frame = 1;
            SetPlayingControls();
        }));
    }));
}

void MainWindow::FollowHalt() {
    // A sound output that went away halts the medium by itself, short of its end: the
    // controls say so at once, and Play makes it sound again where it stood. A server
    // that answers again soon plays it on by itself, and the controls follow.
    if (!mediaDevice->IsOpen() || mediaDevice->Preparing() || !mediaDevice->LengthFinal()) return;
    const media::MediaMode mode = mediaDevice->Mode();
    if (haltedByDevice_ && !monitorTimer->isActive() && mode == media::MediaMode::Playing) {
        SetPlayingControls();
        return;
    }
    if (!monitorTimer->isActive() || mode != media::MediaMode::Stopped) return;
    if (mediaDevice->Position() != mediaDevice->Length()) {
        SetHaltedControls();
        haltedByDevice_ = true;
    }
}

// The device plays the track on seamlessly at its end when it knows ahead.
void MainWindow::TellRepeat() { mediaDevice->SetRepeat(settings::RepeatOptionOn()); }

void MainWindow::PlayClick() {
    TellRepeat();
    mediaDevice->Play(Continue([this] {
        StripReset();
        SetPlayingControls();
        mediaDevice->SetTimeFormat(1);
    }));
}

void MainWindow::PauseClick() {
    mediaDevice->Pause(Continue([this] { SetHaltedControls(); }));
}

// The strip is not reset here; PlayClick does that when playback starts again.
void MainWindow::StopClick() {
    mediaDevice->Stop();
    mediaDevice->Previous();
    SetHaltedControls();
}

void MainWindow::PlaybackTick() {
    // The medium on its way is not the one the controls were set for: they wait for it.
    if (mediaDevice->Preparing()) return;
    mediaDevice->SetDisplayRect(kClientRect);
    if (!mediaDevice->IsOpen()) {
        // An Open that failed during playback closed the medium: nothing is left to play,
        // pause or stop, so only Open acts until the next start.
        SetInitialControls();
        return;
    }
    // A length that is still a lower bound ends nothing and moves the strip no further
    // than its first band; the device reports when it is exact.
    const bool exact = mediaDevice->LengthFinal();
    // Two statements: the order of the device's answers is part of the end test.
    const std::int32_t length = mediaDevice->Length();
    const std::int32_t position = mediaDevice->Position();
    if (length == position && exact) {
        SetHaltedControls();
        // A medium of no length ends as soon as it starts: repeating it would restart it
        // at every tick.
        const bool repeat = length != 0 && settings::RepeatOptionOn();
        // The option read now wins over what the device was told: a stream that came
        // round to its start already stops there.
        mediaDevice->SetRepeat(repeat);
        if (repeat) {
            mediaDevice->Play(Continue([this] {
                StripReset();
                SetPlayingControls();
            }));
        }
    }
    strip.span = mediaDevice->Length() / kBands;
    if (mediaDevice->Position() > strip.Boundary() && exact) strip.Advance();
    ShowStripFrame(strip.frame);
}

// The timer is connected here and not to PlaybackTick: Monitor receives the step as a callback to
// run within its own tick.
void MainWindow::MonitorTick() {
    Monitor->Tick([this] { PlaybackTick(); });
}

// Goes through closeEvent, so the close picture, the menu and the window manager end the program
// the same way.
void MainWindow::CloseClick() { close(); }

void MainWindow::MinimiseClick() {
    // Through the window manager where there is one to ask: the toolkit does not see the
    // window come back when it minimised it itself and the taskbar restores it.
    if (!platform::AskToMinimise(this)) showMinimized();
}

void MainWindow::AboutClick() { aboutWindow->Show(); }
void MainWindow::SettingsClick() { settingsWindow->Show(); }
void MainWindow::PlaylistClick() {
    // With no playlist linked, the menu item does nothing.
    if (linkedPlaylist) linkedPlaylist->Show();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    // Quits explicitly, because other windows of the program may still be open and would otherwise
    // keep it running.
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* e) {
    SkinWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    // The whole program leaves the screen with its main window and comes back with it,
    // whether the minimise picture or the taskbar minimised it.
    if (isMinimized()) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Hidden and already minimised windows are left out of the list, so restoring the main
            // window does not bring up one the user had put away.
            if (w != this && w->isVisible() && !w->isMinimized() && qobject_cast<ui::SkinWindow*>(w)) {
                minimisedWith_.append(w);
                w->showMinimized();
            }
        }
    } else if (!minimisedWith_.isEmpty()) {
        // The list is emptied before any window is shown, so a state change arriving meanwhile
        // does not restore them twice. A window destroyed while minimised has become a null
        // QPointer and is skipped.
        const QList<QPointer<QWidget>> windows = std::exchange(minimisedWith_, {});
        for (const QPointer<QWidget>& w : windows)
            if (w) w->showNormal();
    }
}
