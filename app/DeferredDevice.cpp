#include "app/DeferredDevice.h"

#include <dlfcn.h>

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <thread>

#include "media/DeviceModule.h"
#include "platform/Failure.h"
#include "platform/ModuleLoader.h"

namespace app {
namespace {

constexpr char kModuleMissing[] = "Modul přehrávání libdrovix-media.so nelze načíst";

media::MediaModuleEntry LoadEntry() {
    void* handle = platform::LoadProgramModule(media::kMediaModuleFile);
    return handle ? reinterpret_cast<media::MediaModuleEntry>(::dlsym(handle, media::kMediaModuleEntry)) : nullptr;
}

std::atomic<bool> loaded{false};
std::atomic<bool> ending{false};  // WaitForMediaWork came: no preparation starts
std::thread warming;  // GUI thread only; joined before the program ends

// Loaded once for the program's life (GStreamer cannot be unloaded); any thread.
media::MediaModuleEntry Entry() {
    static const media::MediaModuleEntry entry = LoadEntry();
    if (entry) loaded.store(true);
    return entry;
}

// Loads the module and starts GStreamer, so the first Open finds both ready; prepares
// `file` when there is one.
void Warm(const std::string& file) {
    if (!Entry()) return;  // the first command that needs it tells why
    void* handle = platform::LoadProgramModule(media::kMediaModuleFile);
    if (!file.empty()) {
        auto prepare = reinterpret_cast<media::MediaPrepareEntry>(::dlsym(handle, media::kMediaPrepareEntry));
        if (prepare && !ending.load()) {
            prepare(file.c_str());
            return;
        }
    }
    if (auto warm = reinterpret_cast<media::MediaWarmEntry>(::dlsym(handle, media::kMediaWarmEntry))) warm();
}

class DeferredDevice : public media::MediaDevice {
public:
    void Open(media::Report done) override { Real().Open(std::move(done)); }
    void Close() override {
        if (real_) real_->Close();
    }
    void Play(media::Report done) override { Real().Play(std::move(done)); }
    void Pause(media::Report done) override { Real().Pause(std::move(done)); }
    void Stop() override { Real().Stop(); }
    void Previous() override { Real().Previous(); }
    void Seek(std::int32_t ms) override { Real().Seek(ms); }
    bool Seekable() override { return real_ && real_->Seekable(); }
    // Kept until the device is there, as the other settings are.
    void SetVolume(double volume) override {
        volume_ = volume;
        if (real_) real_->SetVolume(volume);
    }
    double Volume() const override { return real_ ? real_->Volume() : volume_; }
    std::int32_t Length() override { return Real().Length(); }
    std::int32_t Position() override { return real_ ? real_->Position() : 0; }
    media::MediaMode Mode() override { return real_ ? real_->Mode() : media::MediaMode::NotReady; }
    bool IsOpen() const override { return real_ && real_->IsOpen(); }
    bool Preparing() const override { return real_ && real_->Preparing(); }
    bool LengthFinal() override { return !real_ || real_->LengthFinal(); }
    media::MediaTags Tags() const override { return real_ ? real_->Tags() : media::MediaTags{}; }
    void SetFileName(const std::string& name) override {
        fileName_ = name;
        if (real_) real_->SetFileName(name);
    }
    std::string FileName() const override { return real_ ? real_->FileName() : fileName_; }
    void SetTimeFormat(int code) override {
        if (real_) real_->SetTimeFormat(code);
    }
    int TimeFormat() const override { return real_ ? real_->TimeFormat() : 0; }
    void SetDisplayRect(const QRect& rect) override {
        if (real_) real_->SetDisplayRect(rect);  // nothing is open before: nothing to place
    }
    void SetDisplay(media::VideoSurface* surface) override {
        display_ = surface;
        if (real_) real_->SetDisplay(surface);
    }
    void SetAutoRewind(bool on) override {
        autoRewind_ = on;
        if (real_) real_->SetAutoRewind(on);
    }
    void SetRepeat(bool on) override {
        repeat_ = on;
        if (real_) real_->SetRepeat(on);
    }
    bool Running() override { return real_ && real_->Running(); }

private:
    media::MediaDevice& Real() {
        if (real_) return *real_;
        const media::MediaModuleEntry entry = Entry();
        if (!entry) throw Failure(kModuleMissing);
        real_.reset(entry());
        real_->SetFileName(fileName_);
        real_->SetDisplay(display_);
        real_->SetAutoRewind(autoRewind_);
        if (volume_ != 1.0) real_->SetVolume(volume_);
        real_->SetRepeat(repeat_);
        real_->SetChangeListener([this] { Changed(); });
        return *real_;
    }

    std::unique_ptr<media::MediaDevice> real_;
    std::string fileName_;
    media::VideoSurface* display_ = nullptr;
    bool autoRewind_ = true;
    double volume_ = 1.0;
    bool repeat_ = false;
};

class AfterShown : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose && !started_) {
            started_ = true;
            if (!warming.joinable()) warming = std::thread(Warm, std::string());
            deleteLater();
        }
        return false;
    }

private:
    bool started_ = false;
};

}  // namespace

std::unique_ptr<media::MediaDevice> MakeDeferredDevice() { return std::make_unique<DeferredDevice>(); }

void WarmMediaModule(const std::string& firstFile) {
    if (!warming.joinable()) warming = std::thread(Warm, firstFile);
}

void WaitForMediaWork() {
    // A preparation nobody took ends now, not at its deadline.
    ending.store(true);
    void* handle = loaded.load() ? platform::LoadProgramModule(media::kMediaModuleFile) : nullptr;
    if (auto drop = handle ? reinterpret_cast<media::MediaDropEntry>(::dlsym(handle, media::kMediaDropEntry)) : nullptr)
        drop();
    if (warming.joinable()) warming.join();
    if (!loaded.load()) return;
    handle = platform::LoadProgramModule(media::kMediaModuleFile);
    if (auto wait = handle ? reinterpret_cast<media::MediaWaitEntry>(::dlsym(handle, media::kMediaWaitEntry)) : nullptr)
        wait();
}

void LoadMediaModuleAfterShown(QWidget* window) {
    if (QWindow* handle = window->windowHandle()) handle->installEventFilter(new AfterShown(handle));
}

}  // namespace app
