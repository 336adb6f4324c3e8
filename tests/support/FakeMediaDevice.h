#pragma once
// A scripted media device for window tests: the test sets what Length and Position
// answer and which files Open refuses, and reads back the calls made. Advance() is its
// clock: a playing medium moves on by one unit a millisecond and stops at its end.
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "media/MediaDevice.h"
#include "platform/Failure.h"

class FakeMediaDevice : public media::MediaDevice {
public:
    // Script.
    std::int32_t length = 10000;
    std::int32_t position = 0;
    std::set<std::string> refused;  // file names Open fails on
    std::string refusal = "Cannot open";
    // Record.
    QStringList calls;
    QStringList queries;  // Length and Position, in the order they were asked
    bool open = false;
    media::MediaMode mode = media::MediaMode::NotReady;
    QRect displayRect;
    int displayRectCalls = 0;
    media::VideoSurface* display = nullptr;
    int timeFormat = 0;
    bool autoRewind = false;

    // The length each file opens with; others open with `length`.
    std::map<std::string, std::int32_t> lengths;
    // The clock stands although the medium plays (the output is stuck).
    bool stalled = false;
    // What an open medium says of itself; Retag() when it says more later.
    media::MediaTags tags;

    // Open reports at once, unless `prepareLater`: then only at FinishPreparing().
    bool prepareLater = false;
    void Open(media::Report done) override {
        calls << "Open:" + QString::fromStdString(name);
        Close();
        if (prepareLater) {
            preparing_ = std::move(done);
            if (!preparing_) preparing_ = [](const std::string&) {};
            Changed();
            return;
        }
        Prepared(std::move(done));
    }
    bool Preparing() const override { return bool(preparing_); }
    void FinishPreparing() { Prepared(std::exchange(preparing_, nullptr)); }
    void Close() override {
        const bool was = open;
        open = false;
        mode = media::MediaMode::NotReady;
        if (was) Changed();
    }
    void Play(media::Report done) override {
        calls << "Play";
        Need();
        if (autoRewind && position == length) position = 0;
        mode = media::MediaMode::Playing;
        Changed();
        if (done) done({});
    }
    void Pause(media::Report done) override {
        calls << "Pause";
        Need();
        if (mode == media::MediaMode::Playing)
            mode = media::MediaMode::Paused;
        else if (mode == media::MediaMode::Paused)
            mode = media::MediaMode::Playing;
        Changed();
        if (done) done({});
    }
    void Stop() override {
        calls << "Stop";
        Need();
        mode = media::MediaMode::Stopped;
        Changed();
    }
    void Previous() override {
        calls << "Previous";
        Need();
        position = 0;
        mode = media::MediaMode::Stopped;
        Changed();
    }
    // Seeks are recorded with their target; `seekable` says whether the medium can.
    bool seekable = true;
    double volume = 1.0;
    void Seek(std::int32_t ms) override {
        calls << QStringLiteral("Seek:%1").arg(ms);
        Need();
        if (!seekable) return;
        position = std::clamp(ms, 0, std::max(length - 1, 0));
        Changed();
    }
    bool Seekable() override { return open && seekable; }
    void SetVolume(double v) override {
        calls << QStringLiteral("Volume:%1").arg(v);
        volume = v;
        Changed();
    }
    double Volume() const override { return volume; }

    // One millisecond passes, in which a playing medium moves on by `units` (0 when its
    // output runs slow).
    void Advance(int units) {
        if (!Running()) return;
        position = std::min<std::int64_t>(length, std::int64_t{position} + units);
        if (position == length) End();
    }
    // The output sticks or goes on again.
    void Stall(bool on) {
        stalled = on;
        Changed();
    }
    // The medium ends by itself now (played out, or broken).
    void End() {
        position = length;
        mode = media::MediaMode::Stopped;
        Changed();
    }
    void Retag(media::MediaTags t) {
        tags = std::move(t);
        Changed();
    }
    media::MediaTags Tags() const override { return open ? tags : media::MediaTags{}; }
    // The medium learns its length by itself.
    void Relength(std::int32_t n) {
        length = n;
        if (position > length) position = length;
        Changed();
    }
    bool Running() override { return open && mode == media::MediaMode::Playing && !stalled; }
    std::int32_t Length() override {
        queries << "Length";
        Need();
        return length;
    }
    std::int32_t Position() override {
        queries << "Position";
        return position;
    }
    media::MediaMode Mode() override { return mode; }
    bool IsOpen() const override { return open; }
    void SetFileName(const std::string& n) override { name = n; }
    std::string FileName() const override { return name; }
    void SetTimeFormat(int code) override { timeFormat = code; }
    int TimeFormat() const override { return timeFormat; }
    void SetDisplayRect(const QRect& r) override {
        ++displayRectCalls;  // once a tick
        if (r == displayRect) return;
        displayRect = r;
        Changed();
    }
    void SetDisplay(media::VideoSurface* s) override { display = s; }
    void SetAutoRewind(bool on) override { autoRewind = on; }

    std::string name;

private:
    void Prepared(media::Report done) {
        if (refused.count(name)) {
            Changed();
            if (done) done(refusal);
            return;
        }
        open = true;
        position = 0;
        if (auto it = lengths.find(name); it != lengths.end()) length = it->second;
        mode = media::MediaMode::Stopped;
        Changed();
        if (done) done({});
    }
    media::Report preparing_;
    void Need() const {
        if (!open) throw Failure(media::kNoDeviceOpen);
    }
};
