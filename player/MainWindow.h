#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "media/MediaDevice.h"
#include "player/StripState.h"
#include "ui/SkinButton.h"  // the buttons are used through their Picture base too
#include "ui/SkinWindow.h"

class QAction;
class QMenu;
class QTimer;
namespace ui {
class Panel;
}  // namespace ui

namespace player {

class MonitorSchedule;

// The platform's open-file dialog; it starts with the file chosen last.
struct OpenFileDialog {
    QString Title;
    QString Filter;
    QString FileName;
    // Modal; true when the user confirmed a choice, which is then in FileName.
    bool Execute(QWidget* owner);
};

}  // namespace player

// The main player window: skin, context menu, transport commands, playback monitor.
class MainWindow : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit MainWindow(std::unique_ptr<media::MediaDevice> device);
    ~MainWindow() override;

    // The media device; its display is the video window's panel.
    std::unique_ptr<media::MediaDevice> mediaDevice;

    ui::Picture* background = nullptr;
    ui::SkinButton* openButton = nullptr;
    ui::SkinButton* pauseButton = nullptr;
    ui::SkinButton* stopButton = nullptr;
    ui::SkinButton* playButton = nullptr;
    ui::Picture* closeButton = nullptr;
    ui::Picture* minimiseButton = nullptr;
    ui::Picture* aboutButton = nullptr;
    ui::Picture* settingsButton = nullptr;
    ui::Panel* stripViewport = nullptr;   // shows one band of the strip
    ui::Picture* stripPicture = nullptr;  // all kBands bands, one above the other

    QMenu* contextMenu = nullptr;
    QAction* openItem = nullptr;
    QAction* playItem = nullptr;
    QAction* stopItem = nullptr;
    QAction* pauseItem = nullptr;
    QAction* playlistItem = nullptr;
    QAction* aboutItem = nullptr;
    QAction* quitItem = nullptr;
    QTimer* monitorTimer = nullptr;
    // The strip's band and span, which the monitor's schedule is given.
    player::StripState strip;
    // When monitorTimer runs its tick.
    player::MonitorSchedule* Monitor = nullptr;
    player::OpenFileDialog openDialog;

    // The playlist as the main window sees it, linked by app/WindowSet: its step of Open,
    // run with the chosen name before the device opens it, the same for several names
    // chosen at once, and its window.
    std::function<void(const QString& name)> RecordOpenedFile;
    std::function<void(const QStringList& names)> RecordOpenedFiles;
    ui::SkinWindow* linkedPlaylist = nullptr;

    // Control state sets; each goes with switching the playback monitor on or off.
    void SetPlayingControls();
    void SetHaltedControls();
    // Play, Pause and Stop disabled and released, as at start; the monitor off.
    void SetInitialControls();
    // Whether the window follows playback: the monitor is on, from the playing controls
    // until a halt, the end or a failure.
    bool Playing() const;
    // strip.frame := 1, band 1 shows, strip.span := Length div kBands.
    void StripReset();
    // The medium sent to `ms` by the desktop's controls: for the strip a new start.
    void SeekTo(std::int32_t ms);
    // Shows band n of the strip for n in 1..kBands; any other n leaves it where it was.
    void ShowStripFrame(std::int32_t n);

    void FormCreate();
    void FormResize();
    void BackgroundMouseMove();
    void OpenClick();  // Open
    // Open's steps after the dialog, with the chosen name (empty: cancelled).
    void OpenChosenFile(const QString& name);
    // Several files chosen at once (a drop, the command line, another start): each is
    // recorded in the playlist in turn, and the first then opens as OpenChosenFile does.
    void OpenChosenFiles(const QStringList& names);
    // A playlist selection's steps on this window: open and play `name` at once (the
    // start option does not apply), the monitor on, the strip state reset, the playing
    // controls. A failing Open ends it with the rest as it was.
    void PlayChosenFile(const QString& name);
    void PlayClick();  // Play
    void PauseClick();  // Pause
    void StopClick();  // Stop
    void CloseClick();
    void MinimiseClick();
    void AboutClick();
    void SettingsClick();
    void PlaylistClick();
    void PlaybackTick();
    // What monitorTimer runs: the tick, at the time its schedule chose.
    void MonitorTick();

signals:
    // A control state set was applied, as every command that opens, starts or halts a
    // medium does; watchers re-read the player's state.
    void ControlsChanged();
    // The device reported a change of its own (a new length, the end, tags that arrived).
    void MediaChanged();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void OnResized() override { FormResize(); }

private:
    void BuildComponents();
    void BuildMenu();
    void SetControls(bool play, bool pause, bool stop);
    void TellRepeat();
    void FollowHalt();
    bool haltedByDevice_ = false;  // FollowHalt halted the controls, not a command
    // Open's steps from the device on, for a name the playlist has recorded.
    void OpenRecordedFile(const QString& name);
    // Open's last step: the strip back at band 1 with the new span.
    void ResetStripAfterOpen();
    // The rest of a command, run once the device reports: the commands that come meanwhile
    // wait (ui/Commands.h), and a failure ends the command with the device's text.
    media::Report Continue(std::function<void()> then);

    QList<QPointer<QWidget>> minimisedWith_;  // shown windows that went with a minimise
};

extern MainWindow* mainWindow;

