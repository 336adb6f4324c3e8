#pragma once
// The GStreamer device's parts, for the files that make it: GstMediaDevice.cpp (the
// transport and what the watcher asks), GstDevicePreparing.cpp (a medium prepared, or a
// new output made for it, and taken over once ready) and GstDeviceSeek.cpp (seeking and
// the stream's volume).
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "media/GstMediaDevice.h"
#include "media/MediaLength.h"
#include "media/OpenPipeline.h"
#include "media/PipelineJobs.h"
#include "media/Preparation.h"
#include "media/ServerWatch.h"
#include "media/VideoLink.h"
#include "platform/Background.h"
#include "platform/Failure.h"

namespace media {

class GstMediaDevice : public MediaDevice {
public:
    explicit GstMediaDevice(GstDeviceOptions options) : options_(std::move(options)), relay_(platform::GuiRelay::Make(&gui_)) {
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, &gui_, [this] { PreparationTimedOut(); });
    }
    ~GstMediaDevice() override {
        Close();
        relay_->Detach();
        if (earlyRelay_) earlyRelay_->Detach();
    }

    void Open(Report done) override;
    void Close() override;
    void Play(Report done) override;
    void Pause(Report done) override;
    void Stop() override;
    void Previous() override;
    void Seek(std::int32_t ms) override;
    bool Seekable() override;
    void SetVolume(double volume) override;
    double Volume() const override { return volume_; }

    std::int32_t Length() override {
        Need();
        return length_.Get(pipeline_.Get(), events_->durationChanged.exchange(false));
    }

    bool LengthFinal() override { return length_.Final(); }

    std::int32_t Position() override;
    MediaMode Mode() override;

    bool Running() override { return Mode() == MediaMode::Playing && !pending_.prep && pipeline_.Settling() == 0 && !lost_; }
    bool IsOpen() const override { return pipeline_.Open(); }
    bool Preparing() const override { return pending_.prep != nullptr; }

    MediaTags Tags() const override;

    void SetFileName(const std::string& name) override { fileName_ = name; }
    std::string FileName() const override { return fileName_; }
    // Milliseconds (0) is the only format any medium here has.
    void SetTimeFormat(int) override {}
    int TimeFormat() const override { return 0; }

    void SetDisplayRect(const QRect& rect) override {
        if (video_.SetRect(rect)) Changed();
    }
    void SetDisplay(VideoSurface* surface) override { video_.SetDisplay(surface); }

    void SetAutoRewind(bool on) override { autoRewind_ = on; }
    void SetRepeat(bool on) override;

private:
    enum class Run { Stopped, Playing, Paused };

    // The start asked for with a report is made: one that found the output gone makes a
    // new one and starts that.
    void Started();

    // A preparation under way, and what follows it.
    struct Pending {
        std::shared_ptr<Preparation> prep;
        Report report;
        bool rebuild = false;   // a new output for the open medium
        bool thenPlay = false;  // rebuild: start it once it is in
        std::int32_t at = 0;    // rebuild: where it stands
        bool wasEnded = false;  // rebuild
    };
    void StartPreparation(PrepareRequest r, Pending p, Preparation::Done done);
    Report EndPreparation();
    void PreparationTimedOut();
    void Opened(std::shared_ptr<PreparedMedium> m, const std::string& failure);

    // A new pipeline for the same opened file on a new output, at the position the old one
    // lost; the old one is stopped first on the worker, then the new one made there.
    void StartRebuild(bool thenPlay, Report done);
    void Rebuilt(std::shared_ptr<PreparedMedium> m, const std::string& failure);
    PipelineEventsRef NewEvents();
    // The device's callbacks, on the GUI thread before the events can report.
    void Wire(PipelineEvents& events);
    void Adopt(PreparedMedium& m);
    // A pipeline was taken over: it gets the volume, and is asked whether it can seek.
    void Adopted();
    void DropPipeline();

    // A step that moves the medium (a restart, a seek): until it is done, Position stands
    // where the medium was sent and the end latch is the device's alone.
    template <class F>
    void Settle(F step, bool clearsEnd, std::function<void()> after = {}) {
        const auto deadline = std::chrono::steady_clock::now() + options_.openDeadline;
        pipeline_.Settle([step = std::move(step), deadline](GstElement* p, PipelineEvents& e) { return step(p, e, deadline); },
                         [this, clearsEnd, after](Rewound r) {
                             if (clearsEnd) ended_ = r.broke;
                             if (r.restarted) everPlayed_ = false;
                             prerolledAt_ = std::chrono::steady_clock::now();
                             Changed();
                             if (after) after();
                         });
    }

    // Playing no more: the medium is parked (see Park), or paused where it has a picture
    // to keep.
    void Halt();

    // The output of the open medium broke: where it stood is kept for the next start.
    void NoteLoss();

    // A server that breaks while the medium plays and answers again at once (a restart) is
    // played on; else the medium stands where the sound stopped until the next start.
    void OnOutputLost();
    // A server that answers again soon after the loss plays the track on by itself.
    void WatchForServer();
    void ServerChanged();
    void ForgetLoss() {
        playOnReturn_ = false;
        serverWatch_.Stop();
    }

    void Need() const {
        if (!pipeline_.Open()) throw Failure(kNoDeviceOpen);
    }

    bool AtEnd() {
        if (!ended_ && pipeline_.Settling() == 0 && events_->ended.load(std::memory_order_relaxed)) ended_ = true;
        return ended_;
    }

    // GUI thread, queued from the streaming thread.
    void DeliverFrame(const PipelineEventsRef& e) {
        // The prerolled picture of a medium still being prepared waits for Open to take it.
        if (e == events_) video_.Deliver(*e);
    }

    GstDeviceOptions options_;
    QObject gui_;  // queued calls from other threads land here
    platform::GuiRelayRef relay_;
    platform::GuiRelayRef earlyRelay_;  // a medium prepared before the device reports here
    QTimer deadline_;
    Pending pending_;
    std::string fileName_;
    bool autoRewind_ = true;
    VideoLink video_;

    MediaFileRef file_;
    std::shared_ptr<const MediaSource> source_;
    OpenPipeline pipeline_{relay_};
    PipelineEventsRef events_;  // the open pipeline's
    Run run_ = Run::Stopped;
    bool ended_ = false;
    // The looping stream has come round to its start: the end is latched for the monitor,
    // while the sound goes on from the start.
    bool cameRound_ = false;
    unsigned roundsSeen_ = 0;
    bool repeat_ = false;
    bool parked_ = false;  // Halt parked it: the next start makes it anew where it stood
    bool everPlayed_ = false;  // since the audio output's stream was made
    std::chrono::steady_clock::time_point prerolledAt_;
    MediaLength length_;
    bool outputServer_ = false;
    bool everHadServer_ = false;  // a server answered once: its absence is a failure now
    bool lost_ = false;           // the output broke; the next start makes a new one
    bool resumeAfterLoss_ = false;  // it broke while playing: a new one plays on
    Report starting_;               // a start's report, once the start is made
    std::int32_t lostAt_ = 0;
    bool playOnReturn_ = false;  // it broke while playing and plays on when a server answers
    std::chrono::steady_clock::time_point lostWhen_;
    ServerWatch serverWatch_;
    std::int32_t lastPosition_ = 0;
    double volume_ = 1.0;
    bool volumeSet_ = false;  // until then the sound server's own volume for the stream stands
    std::shared_ptr<std::atomic<bool>> seekable_;  // the open pipeline's answer, from the worker
};

}  // namespace media
