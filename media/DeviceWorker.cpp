/*
 * Runs posted jobs one by one, in order, in the background. The loop holds its own reference to
 * the queue, so the DeviceWorker can go at once while remaining jobs still run.
 */
#include "media/DeviceWorker.h"

#include "platform/Background.h"

namespace media {

DeviceWorker::DeviceWorker() : queue_(std::make_shared<Queue>()) {
    platform::RunInBackground([q = queue_] {
        std::unique_lock lock(q->mutex);
        for (;;) {
            q->cv.wait(lock, [&] { return !q->jobs.empty() || q->ending; });
            // Empty here means `ending` is set: jobs left at destruction run first.
            if (q->jobs.empty()) return;
            std::function<void()> job = std::move(q->jobs.front());
            q->jobs.pop_front();
            // Unlocked, so PostJob never waits for a running job.
            lock.unlock();
            job();
            job = nullptr;  // what it held goes here too, in order
            lock.lock();
        }
    });
}

DeviceWorker::~DeviceWorker() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->ending = true;
    }
    queue_->cv.notify_all();
}

void DeviceWorker::PostJob(std::function<void()> job) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->jobs.push_back(std::move(job));
    }
    queue_->cv.notify_all();
}

}  // namespace media
