#pragma once
// The device's own worker: the state changes, seeks and waits of the open medium's pipeline
// run here, one after another in the order the GUI thread asked for them, and so does the
// tearing down of a medium once everything asked of it is done.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace media {

class DeviceWorker {
public:
    DeviceWorker();
    // Never waits: the thread finishes what was posted, then ends.
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    // What the job holds is let go on the worker too, once it has run.
    template <class F>
    void Post(F job) {
        PostJob([held = std::make_shared<F>(std::move(job))] { (*held)(); });
    }

private:
    void PostJob(std::function<void()> job);
    struct Queue {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> jobs;
        bool ending = false;
    };
    std::shared_ptr<Queue> queue_;
};

}  // namespace media
