/*
 * Derives one folder from the environment and lets a QFileSystemWatcher report its changes; that
 * watcher is the only state, so having one is what counts as watching.
 */
#include "media/ServerWatch.h"

#include <QDir>
#include <QFileInfo>

namespace media {

namespace {

// Where libpulse looks first: PULSE_SERVER's socket, else the runtime dir's.
QString SocketFolder() {
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    // For "unix:/run/x/native", mid(5) drops the prefix and absolutePath the last part, leaving
    // /run/x.
    if (server.startsWith("unix:")) return QFileInfo(server.mid(5)).absolutePath();
    if (server.startsWith('/')) return QFileInfo(server).absolutePath();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + "/pulse";
}

}  // namespace

void ServerWatch::Start(std::function<void()> changed) {
    Stop();
    const QString folder = SocketFolder();
    // Without an existing folder watcher_ stays null, and Watching() tells the caller so.
    if (folder.isEmpty() || !QDir(folder).exists()) return;
    watcher_ = std::make_unique<QFileSystemWatcher>(QStringList{folder});
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                     [changed = std::move(changed)] { changed(); });
}

void ServerWatch::Stop() { watcher_.reset(); }

}  // namespace media
