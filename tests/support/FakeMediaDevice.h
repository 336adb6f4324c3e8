#pragma once
// A scripted media device for window tests: the test sets what Length and Position
// answer and which files Open refuses, and reads back the calls made.
#include <QStringList>
#include <set>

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
    media::VideoSurface* display = nullptr;
    int timeFormat = 0;
    bool autoRewind = false;

    void Open() override {
        calls << "Open:" + QString::fromStdString(name);
        Close();
        if (refused.count(name)) throw Failure(refusal);
        open = true;
        position = 0;
        mode = media::MediaMode::Stopped;
    }
    void Close() override {
        open = false;
        mode = media::MediaMode::NotReady;
    }
    void Play() override {
        calls << "Play";
        Need();
        if (autoRewind && position == length) position = 0;
        mode = media::MediaMode::Playing;
    }
    void Pause() override {
        calls << "Pause";
        Need();
        if (mode == media::MediaMode::Playing)
            mode = media::MediaMode::Paused;
        else if (mode == media::MediaMode::Paused)
            mode = media::MediaMode::Playing;
    }
    void Stop() override {
        calls << "Stop";
        Need();
        mode = media::MediaMode::Stopped;
    }
    void Previous() override {
        calls << "Previous";
        Need();
        position = 0;
        mode = media::MediaMode::Stopped;
    }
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
    void SetDisplayRect(const QRect& r) override { displayRect = r; }
    void SetDisplay(media::VideoSurface* s) override { display = s; }
    void SetAutoRewind(bool on) override { autoRewind = on; }

    std::string name;

private:
    void Need() const {
        if (!open) throw Failure(media::kNoDeviceOpen);
    }
};
