#pragma once
// Driving a media device as the player does, for tests that use the device alone.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>

#include "media/MediaDevice.h"
#include "platform/Failure.h"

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
    d.Play();
    std::int32_t last = -1;
    while (t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        const std::int32_t length = d.Length();
        const std::int32_t pos = d.Position();
        if (pos < last) run.monotonic = false;
        if (pos > length || pos < 0) run.withinLength = false;
        last = pos;
        if (pos == length) {
            run.reachedEnd = true;
            break;
        }
        QThread::usleep(500);
    }
    run.elapsedMs = t.elapsed();
    return run;
}

// The length once it must be exact: played until the strip's first band could be due
// (a part of the length, as the device divides it unless told), then back at the start,
// stopped.
inline std::int32_t SettledLength(media::MediaDevice& d, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    d.Play();
    while (t.elapsed() < timeoutMs && d.Position() < d.Length() / media::kDefaultLengthParts + 1) {
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    const std::int32_t length = d.Length();
    d.Stop();
    d.Previous();
    return length;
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
