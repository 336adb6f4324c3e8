// Soak: plays a short file with repeat on for a set time while a script opens, pauses,
// stops, plays and selects playlist slots at random through the real window set, then
// reports resident memory over time and the counts of repeats and error boxes.
//
//   drovix_soak [--minutes N] [--seconds N] [--seed N]
#include <QApplication>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <gst/gst.h>
#include <unistd.h>

#include "app/Application.h"
#include "app/WindowSet.h"
#include "media/GstMediaDevice.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsStore.h"
#include "support/Helpers.h"
#include "support/HookScope.h"
#include "support/ProcessStats.h"
#include "ui/Label.h"
#include "ui/Picture.h"

namespace {

bool MakeWav(const QString& path, int ms) {
    const int buffers = ms / 10;
    const QString desc = QStringLiteral(
                             "audiotestsrc num-buffers=%1 samplesperbuffer=441 ! "
                             "audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location=\"%2\"")
                             .arg(buffers)
                             .arg(path);
    GError* err = nullptr;
    GstElement* p = gst_parse_launch(desc.toUtf8().constData(), &err);
    if (!p) {
        if (err) g_error_free(err);
        return false;
    }
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return ok;
}

// Counts plays that start from the end of the medium: the monitor's repeats.
class CountingDevice : public media::MediaDevice {
public:
    explicit CountingDevice(std::unique_ptr<media::MediaDevice> inner) : d_(std::move(inner)) {
        d_->SetChangeListener([this] { Changed(); });
    }
    int repeats = 0;
    void Open(media::Report done) override { d_->Open(std::move(done)); }
    void Close() override { d_->Close(); }
    void Play(media::Report done) override {
        if (d_->IsOpen() && d_->Position() == d_->Length() && mainWindow && !mainWindow->Playing()) ++repeats;
        d_->Play(std::move(done));
    }
    void Pause(media::Report done) override { d_->Pause(std::move(done)); }
    bool Preparing() const override { return d_->Preparing(); }
    bool LengthFinal() override { return d_->LengthFinal(); }
    void Stop() override { d_->Stop(); }
    void Previous() override { d_->Previous(); }
    std::int32_t Length() override { return d_->Length(); }
    std::int32_t Position() override { return d_->Position(); }
    media::MediaMode Mode() override { return d_->Mode(); }
    bool IsOpen() const override { return d_->IsOpen(); }
    void SetFileName(const std::string& n) override { d_->SetFileName(n); }
    std::string FileName() const override { return d_->FileName(); }
    void SetTimeFormat(int c) override { d_->SetTimeFormat(c); }
    int TimeFormat() const override { return d_->TimeFormat(); }
    void SetDisplayRect(const QRect& r) override { d_->SetDisplayRect(r); }
    void SetDisplay(media::VideoSurface* s) override { d_->SetDisplay(s); }
    void SetAutoRewind(bool on) override { d_->SetAutoRewind(on); }
    bool Running() override { return d_->Running(); }

private:
    std::unique_ptr<media::MediaDevice> d_;
};

void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    app::Application app(argc, argv);
    gst_init(nullptr, nullptr);
    int seconds = 600;
    quint32 seed = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--minutes") seconds = args[i + 1].toInt() * 60;
        if (args[i] == "--seconds") seconds = args[i + 1].toInt();
        if (args[i] == "--seed") seed = args[i + 1].toUInt();
    }
    TempProgramDir dir;
    const QString good = dir.file("loop.wav");
    const QString second = dir.file("second.wav");
    const QString bad = dir.file("broken.mp3");
    if (!MakeWav(good, 1500) || !MakeWav(second, 700)) {
        std::fprintf(stderr, "soak: cannot make the test files\n");
        return 1;
    }
    dir.write("broken.mp3", QByteArray(4096, '\x5a'));
    dir.write("settings.ini", "[" + QByteArray::fromStdString(settings::CurrentUserName()) + "]\nSet1=1\nSet2=1\n");

    int provoked = 0;
    QStringList unexpected;
    bool expectingError = false;
    const ErrorBoxHookScope errorBox([&](const QString& text) {
        if (expectingError) {
            ++provoked;
        } else {
            unexpected << text;
        }
    });

    auto dev = std::make_unique<CountingDevice>(media::CreateGstMediaDevice());
    CountingDevice* counter = dev.get();
    app::CreateWindowSet(std::move(dev));
    mainWindow->show();
    playlistWindow->Show();

    QRandomGenerator rng(seed);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<int, long>> samples;
    int actions = 0;
    auto openFile = [&](const QString& f) {
        AnswerFileDialog(f);
        Click(mainWindow->openButton);
    };
    openFile(good);
    QTimer script;
    script.setSingleShot(true);
    QObject::connect(&script, &QTimer::timeout, [&] {
        ++actions;
        // After the script's own failed Open no medium is open, so Play, Pause and Stop fail
        // with the device's text until the next good Open: provoked too.
        expectingError = !mainWindow->mediaDevice->IsOpen();
        switch (rng.bounded(7)) {
        case 0:
            expectingError = false;
            openFile(rng.bounded(2) ? good : second);
            break;
        case 1:
            expectingError = true;
            openFile(bad);
            expectingError = false;
            break;
        case 2:
            if (mainWindow->pauseButton->InputEnabled()) Click(mainWindow->pauseButton);
            break;
        case 3:
            if (mainWindow->stopButton->InputEnabled()) Click(mainWindow->stopButton);
            break;
        case 4:
            if (mainWindow->playButton->InputEnabled()) Click(mainWindow->playButton);
            break;
        default: {
            // A slot that names the broken file fails, by the script's own doing.
            ui::Label* slot = playlistWindow->PlaylistSlot(1 + rng.bounded(8));
            expectingError = slot->text() == bad;
            Click(slot);
            expectingError = false;
        }
        }
        script.start(200 + rng.bounded(1800));
    });
    script.start(500);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        samples.emplace_back(int(clock.elapsed() / 1000), processstats::ResidentKiB());
        if (clock.elapsed() >= seconds * 1000LL) app.quit();
    });
    samples.emplace_back(0, processstats::ResidentKiB());
    sampler.start(5000);
    app.exec();
    script.stop();
    const int repeats = counter->repeats;
    app::DestroyWindowSet();

    std::printf("%8s %12s\n", "second", "RSS KiB");
    const size_t step = std::max<size_t>(1, samples.size() / 20);
    for (size_t i = 0; i < samples.size(); i += step) std::printf("%8d %12ld\n", samples[i].first, samples[i].second);
    std::printf("%8d %12ld\n", samples.back().first, samples.back().second);
    // Growth compares the second half of the run with the end of its first minute, so
    // start-up allocations do not count.
    long early = samples.size() > 12 ? samples[12].second : samples.front().second;
    std::printf("actions %d, repeats %d, provoked error boxes %d, unexpected error boxes %lld\n", actions, repeats,
                provoked, static_cast<long long>(unexpected.size()));
    std::printf("RSS after first minute %ld KiB, at end %ld KiB, growth %ld KiB\n", early, samples.back().second,
                samples.back().second - early);
    for (const QString& t : unexpected) std::printf("unexpected: %s\n", qPrintable(t));
    return unexpected.isEmpty() ? 0 : 1;
}
