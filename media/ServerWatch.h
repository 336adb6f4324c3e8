#pragma once
// Watches the folder of the sound server's socket (inotify, no polling): a server that
// starts again makes its socket anew there.
#include <QFileSystemWatcher>
#include <functional>

namespace media {

class ServerWatch {
public:
    // `changed` runs on the GUI thread at every change of the socket's folder until Stop.
    void Start(std::function<void()> changed);
    void Stop();
    bool Watching() const { return watcher_ != nullptr; }

private:
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace media
