#include "media/GstMediaDevice.h"

#include "platform/Failure.h"

// Placeholder until the GStreamer device lands: refuses every file.
namespace media {
namespace {
class NullDevice : public MediaDevice {
public:
    void Open() override { throw Failure(kUnknownError); }
    void Close() override {}
    void Play() override { throw Failure(kNoDeviceOpen); }
    void Pause() override { throw Failure(kNoDeviceOpen); }
    void Stop() override { throw Failure(kNoDeviceOpen); }
    void Previous() override { throw Failure(kNoDeviceOpen); }
    std::int32_t Length() override { throw Failure(kNoDeviceOpen); }
    std::int32_t Position() override { return 0; }
    MediaMode Mode() override { return MediaMode::NotReady; }
    bool IsOpen() const override { return false; }
    void SetFileName(const std::string& n) override { name_ = n; }
    std::string FileName() const override { return name_; }
    void SetTimeFormat(int) override {}
    int TimeFormat() const override { return 0; }
    void SetDisplayRect(const QRect&) override {}
    void SetDisplay(VideoSurface*) override {}
    void SetAutoRewind(bool) override {}

private:
    std::string name_;
};
}  // namespace

std::unique_ptr<MediaDevice> CreateGstMediaDevice() { return std::make_unique<NullDevice>(); }

}  // namespace media
