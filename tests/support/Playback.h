#pragma once
// Driving a media device as the player does, for tests that use the device alone.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>

#include "media/MediaDevice.h"
#include "platform/Failure.h"

// The device's operations as a caller that waits for the report: the event loop runs until
// it comes (or the deadline passes); a refusal is thrown as Failure with its text, and an
// operation overtaken (its report let go unrun) as Overtaken.
inline void WaitForReport(const std::function<void(media::Report)>& operation, int timeoutMs = 20000) {
    bool reported = false;
    std::string failure;
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    operation([&, held](const std::string& f) {
        reported = true;
        failure = f;
    });
    held.reset();
    QElapsedTimer t;
    t.start();
    while (!reported && !watch.expired() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!reported && watch.expired()) throw Overtaken();
    if (!reported) throw Failure("no report from the device");
    if (!failure.empty()) throw Failure(failure);
}
inline void OpenNow(media::MediaDevice& d) {
    WaitForReport([&](media::Report r) { d.Open(std::move(r)); });
}
inline void PlayNow(media::MediaDevice& d) {
    WaitForReport([&](media::Report r) { d.Play(std::move(r)); });
}
inline void PauseNow(media::MediaDevice& d) {
    WaitForReport([&](media::Report r) { d.Pause(std::move(r)); });
}

struct PlayRun {
    bool reachedEnd = false;
    bool monotonic = true;     // the position never went back
    bool withinLength = true;  // nor left 0..Length
    qint64 elapsedMs = 0;
};

// Plays and polls as the playback monitor does, until Position equals Length.
inline PlayRun PlayToEnd(media::MediaDevice& d, int timeoutMs = 5000) {
    PlayRun run;
    QElapsedTimer t;
    t.start();
    PlayNow(d);
    std::int32_t last = -1;
    while (t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        const std::int32_t length = d.Length();
        const std::int32_t pos = d.Position();
        if (pos < last) run.monotonic = false;
        if (pos > length || pos < 0) run.withinLength = false;
        last = pos;
        if (pos == length && d.LengthFinal()) {
            run.reachedEnd = true;
            break;
        }
        QThread::usleep(500);
    }
    run.elapsedMs = t.elapsed();
    return run;
}

// The length once the device says it is exact (a lower bound until it has counted).
inline std::int32_t SettledLength(media::MediaDevice& d, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && !d.LengthFinal()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return d.Length();
}

// The text of the Failure `f` raises, or "" when it raises none.
inline QString FailureText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
