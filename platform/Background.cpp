#include "platform/Background.h"

#include <condition_variable>
#include <thread>


namespace platform {

namespace {

std::mutex jobsMutex;
std::condition_variable jobsCv;
int jobs = 0;

}  // namespace

void RunJobInBackground(std::function<void()> job) {
    {
        std::lock_guard lock(jobsMutex);
        ++jobs;
    }
    std::thread([job = std::move(job)]() mutable {
        job();
        job = nullptr;  // what it held goes on this thread too
        std::lock_guard lock(jobsMutex);
        --jobs;
        jobsCv.notify_all();
    }).detach();
}

int BackgroundJobs() {
    std::lock_guard lock(jobsMutex);
    return jobs;
}

void WaitForBackgroundWork() {
    std::unique_lock lock(jobsMutex);
    jobsCv.wait(lock, [] { return jobs == 0; });
}

void GuiRelay::Post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (!target_) return;
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        target_,
        [self, call = std::move(call)] {
            // Runs on the target's thread, where Detach runs too.
            if (self->target_) call();
        },
        Qt::QueuedConnection);
}

void GuiRelay::Attach(QObject* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void GuiRelay::Detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

}  // namespace platform
