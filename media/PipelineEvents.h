#pragma once
// What GStreamer's threads report to the GUI thread about one open medium, and the one way
// the GUI thread waits for it: until a condition holds or a deadline passes, woken by every
// report instead of polling.
#include <QImage>
#include <QSize>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Background.h"

typedef struct _GstElement GstElement;

namespace media {

struct PipelineEvents {
    GstElement* pipeline = nullptr;  // only compared against, never used from here
    GstElement* audioSink = nullptr;  // likewise
    platform::GuiRelayRef gui;                 // to the device, dropped once it is gone

    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t wakeups = 0;  // counts Wake(); under mutex
    std::string error;          // the first error's text; under mutex
    std::string unsupported;    // a decoder was missing: what for, in plain words; under mutex
    QImage frame;               // newest picture not yet taken by the GUI thread; under mutex
    bool framePosted = false;   // under mutex
    QSize pictureShape;         // the overlay sink's picture, display size; under mutex
    // The display surface's native window for the overlay sink, put here before the
    // pipeline runs; 0: the pictures are painted.
    std::atomic<std::uintptr_t> overlayWindow{0};
    std::string title, artist, album;  // the medium's tags so far; under mutex

    std::atomic<bool> prerolled{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> durationChanged{false};
    // Repeat: the device wants the medium played again from its start at its end (repeat),
    // and the stream plays a segment that ends in a seek back to the start instead of its
    // end (looping); rounds counts the seeks back made so far.
    std::atomic<bool> repeat{false};
    std::atomic<bool> looping{false};
    std::atomic<unsigned> rounds{0};
    // Where the medium stood when it was parked (ns): the worker keeps it for the next start.
    std::atomic<std::int64_t> parkedAt{0};
    // The sound output broke (its server went away): what follows from it is no fault of
    // the medium, which plays again on a new output.
    std::atomic<bool> outputLost{false};
    // The medium is given up: whoever waits for it stops.
    std::atomic<bool> cancelled{false};
    std::atomic<unsigned> errors{0};
    std::function<void(std::shared_ptr<PipelineEvents>)> deliver;  // runs on the GUI thread
    std::function<void(std::shared_ptr<PipelineEvents>)> changed;  // runs on the GUI thread
    std::function<void(std::shared_ptr<PipelineEvents>)> reshaped;  // runs on the GUI thread

    // Any thread, after it has recorded what happened.
    void Wake() {
        {
            std::lock_guard lock(mutex);
            ++wakeups;
        }
        cv.notify_all();
    }

    // Waits until done() holds (true) or the deadline passes (false). done() runs without
    // the lock, so it may ask GStreamer; a report between two checks is never missed.
    template <class Done>
    bool WaitUntil(std::chrono::steady_clock::time_point deadline, Done done) {
        for (;;) {
            std::uint64_t seen;
            {
                std::lock_guard lock(mutex);
                seen = wakeups;
            }
            if (done()) return true;
            std::unique_lock lock(mutex);
            if (!cv.wait_until(lock, deadline, [&] { return wakeups != seen; })) {
                lock.unlock();
                return done();
            }
        }
    }
};

using PipelineEventsRef = std::shared_ptr<PipelineEvents>;

}  // namespace media
