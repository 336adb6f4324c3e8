// Plays each file named on the command line through the media device, as fast as the
// decoders go, and prints one line a file:
//   <file>\t<Length ms>\t<end ms>\t<sound end ms>\t<reached end>\t<error>\t<Open ms>
// "end" is where the audio (or, without audio, the video) stream ended; "sound end" is the
// last audio sample above silence. Audio runs unsynchronised, so a long file takes
// seconds; video keeps to the clock, as the device's video sink does.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "media/GstMediaDevice.h"
#include "platform/Failure.h"
#include "support/AudioTap.h"
#include "support/Playback.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int timeoutMs = std::getenv("CORPUS_TIMEOUT_MS") ? std::atoi(std::getenv("CORPUS_TIMEOUT_MS")) : 120000;
    for (int i = 1; i < argc; ++i) {
        AudioTap tap({.sync = false, .channels = 0, .loudAbove = 64});
        media::GstDeviceOptions options;
        options.makeAudioSink = [&tap] { return tap.MakeSink(); };
        auto device = media::CreateGstMediaDevice(options);
        device->SetFileName(argv[i]);
        std::int32_t length = -1;
        bool reached = false;
        std::string error;
        QElapsedTimer openTimer;
        qint64 openMs = -1;
        try {
            openTimer.start();
            OpenNow(*device);
            openMs = openTimer.elapsed();
            length = device->Length();
            reached = PlayToEnd(*device, timeoutMs).reachedEnd;
            if (!reached && tap.endNs == 0) error = "no end";
        } catch (const Failure& e) {
            error = e.what();
        }
        std::printf("%s\t%d\t%lld\t%lld\t%d\t%s\t%lld\n", argv[i], length, (long long)tap.endMs(),
                    (long long)tap.soundEndMs(), reached ? 1 : 0, error.c_str(), (long long)openMs);
        std::fflush(stdout);
    }
    return 0;
}
