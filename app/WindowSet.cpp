#include "app/WindowSet.h"

#include "about/AboutWindow.h"
#include "desktop/FileDrops.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsWindow.h"
#include "ui/SkinCursor.h"
#include "video/VideoPanel.h"
#include "video/VideoWindow.h"

namespace app {

void CreateWindowSet(std::unique_ptr<media::MediaDevice> device) {
    // The main window owns the others: they share its taskbar entry and go with it.
    new MainWindow(std::move(device));
    new VideoWindow(mainWindow, mainWindow->mediaDevice.get());
    mainWindow->mediaDevice->SetDisplay(videoWindow->videoPanel);
    new PlaylistWindow(mainWindow);
    mainWindow->RecordOpenedFile = [](const QString& name) { playlistWindow->RecordOpenedFile(name); };
    mainWindow->RecordOpenedFiles = [](const QStringList& names) { playlistWindow->RecordOpenedFiles(names); };
    mainWindow->linkedPlaylist = playlistWindow;
    playlistWindow->PlayChosenFile = [](const QString& name) { mainWindow->PlayChosenFile(name); };
    new AboutWindow(mainWindow);
    new SettingsWindow(mainWindow);
    for (QWidget* window :
         std::initializer_list<QWidget*>{mainWindow, videoWindow, playlistWindow, aboutWindow, settingsWindow})
        desktop::AcceptFileDrops(window, *mainWindow);
}

void DestroyWindowSet() {
    if (!mainWindow) return;
    mainWindow->mediaDevice->SetDisplay(nullptr);
    // The other windows are owned by the main window and go with it.
    delete mainWindow;
    videoWindow = nullptr;
    playlistWindow = nullptr;
    aboutWindow = nullptr;
    settingsWindow = nullptr;
    ui::ReleaseSkinCursor();
}

}  // namespace app
