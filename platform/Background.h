#pragma once
// Work the GUI thread hands off and never waits for: tearing a pipeline down, stopping a
// length count, preparing a medium. Each job runs on a thread of its own that ends with it;
// the program waits for the last of them only once its windows are gone.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Runs `job` on a new thread, counted until it ends; what it holds goes there too.
void RunJobInBackground(std::function<void()> job);
template <class F>
void RunInBackground(F job) {
    RunJobInBackground([held = std::make_shared<F>(std::move(job))] { (*held)(); });
}
// Jobs whose thread still runs.
int BackgroundJobs();
// Waits until every job has ended: among the last steps of the program.
void WaitForBackgroundWork();

// Calls from any thread onto the GUI thread's object `target`; once Detach() has run (the
// object goes), further calls and those still on their way are dropped.
class GuiRelay : public std::enable_shared_from_this<GuiRelay> {
public:
    static std::shared_ptr<GuiRelay> Make(QObject* target) { return std::shared_ptr<GuiRelay>(new GuiRelay(target)); }
    void Post(std::function<void()> call);
    void Detach();
    // On the target's thread: a relay made before its target existed (Make(nullptr), whose
    // calls were dropped) delivers from now on.
    void Attach(QObject* target);

private:
    explicit GuiRelay(QObject* target) : target_(target) {}
    std::mutex mutex_;
    QObject* target_;
};
using GuiRelayRef = std::shared_ptr<GuiRelay>;

}  // namespace platform
