// The program's device: GStreamer's, loaded from the media module at the first command,
// with what it was told before; and a program that loads none of the modules' libraries
// at start.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/DeferredDevice.h"
#include "platform/Failure.h"
#include "support/Playback.h"
#include "support/MediaFiles.h"
#include "support/TestMain.h"

namespace {

class Surface : public media::VideoSurface {
public:
    void ShowFrame(const QImage&) override { ++frames; }
    void SetPictureRect(const QRect&) override {}
    void ClearPicture() override {}
    int frames = 0;
};

}  // namespace

class DeferredDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void answersAsClosedThenHandsOverWhatItWasTold() {
        QTemporaryDir dir;
        const QString avi = dir.filePath("red.avi");
        QVERIFY(mediafiles::MakeAvi(avi, 8, 0xffc81e1e));
        auto dev = app::MakeDeferredDevice();
        int changes = 0;
        dev->SetChangeListener([&] { ++changes; });
        QVERIFY(!dev->IsOpen());
        QCOMPARE(dev->Mode(), media::MediaMode::NotReady);
        QCOMPARE(dev->Position(), 0);
        dev->Close();  // nothing to close, nothing loaded
        Surface surface;
        dev->SetDisplay(&surface);
        dev->SetAutoRewind(false);
        QVERIFY(!dev->Seekable());
        dev->SetVolume(0.25);  // kept until the real device is there
        QCOMPARE(dev->Volume(), 0.25);
        dev->SetFileName(avi.toStdString());
        QCOMPARE(dev->FileName(), avi.toStdString());
        // The first command loads the module; the real device has the name and surface.
        try {
            dev->Play({});
            QFAIL("Play with nothing open did not fail");
        } catch (const Failure& f) {
            QCOMPARE(std::string(f.what()), std::string(media::kNoDeviceOpen));
        }
        OpenNow(*dev);
        QVERIFY(dev->IsOpen());
        QVERIFY(changes > 0);
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames > 0, 10000);
        QCOMPARE(dev->Volume(), 0.25);
        QTRY_VERIFY(dev->Seekable());
        dev->Seek(200);
        QCOMPARE(dev->Position(), 200);
        PlayNow(*dev);
        QCOMPARE(dev->Mode(), media::MediaMode::Playing);
        dev->Close();
        QVERIFY(!dev->IsOpen());
    }

    void programLinksNoneOfTheModulesLibraries() {
        QProcess readelf;
        readelf.start("readelf", {"-d", DROVIX_PROGRAM});
        QVERIFY(readelf.waitForFinished(10000));
        const QByteArray dynamic = readelf.readAllStandardOutput();
        QVERIFY(dynamic.contains("libQt6Widgets"));
        for (const char* lib : {"libgstreamer", "libcurl", "libsodium", "libdrovix"})
            QVERIFY2(!dynamic.contains(lib), lib);
    }
};

DROVIX_TEST_MAIN(DeferredDeviceTest)
#include "DeferredDeviceTest.moc"
