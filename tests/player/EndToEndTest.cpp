// The whole player with the real media device and media made by the test.
#include <QTest>

#include "app/WindowSet.h"
#include "media/GstMediaDevice.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsStore.h"
#include "support/Helpers.h"
#include "support/MediaFiles.h"
#include "support/SoundServer.h"
#include "support/Strip.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "video/VideoPanel.h"
#include "video/VideoWindow.h"

namespace {
using strip::kBands;
using strip::ShownBand;
// Deadlines only: a passing run never waits for them, a busy machine may need them.
constexpr int kDeadlineMs = 20000;
bool PlayEnabled() { return mainWindow->playButton->InputEnabled() && mainWindow->playItem->isEnabled(); }
}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
    // Played on a fresh sound server's null sink, as a user's desktop plays it; before the
    // window set, so it outlives every device.
    sound::SoundServer sound_;
    std::unique_ptr<WindowSetFixture> p_;
    QString wav_, avi_;

    void open(const QString& file) { p_->open(file); }
    void settings(const QByteArray& body) { p_->settings(body); }

private slots:
    void initTestCase() {
        QVERIFY2(sound_.Start(), qPrintable("cannot start a PulseAudio server: " + sound_.Error()));
        static QTemporaryDir media;
        wav_ = media.filePath("short.wav");
        avi_ = media.filePath("clip.avi");
        QVERIFY(mediafiles::MakeWav(wav_, 600));
        QVERIFY(mediafiles::MakeAvi(avi_, 15, 0xff20c040));
    }
    void init() {
        p_ = std::make_unique<WindowSetFixture>(media::CreateGstMediaDevice());
        mainWindow->show();
    }
    void cleanup() {
        p_.reset();
    }

    void trackPlaysAtOnceClimbsAndHaltsAtItsEnd() {
        strip::BandLog log;
        open(wav_);
        QVERIFY(mainWindow->Playing());
        QVERIFY(!PlayEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(ShownBand() >= 10, kDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->Playing(), kDeadlineMs);
        QVERIFY(PlayEnabled());
        QVERIFY(log.ClimbedBandByBand());
        QCOMPARE(ShownBand(), kBands);
        QCOMPARE(mainWindow->mediaDevice->Position(), mainWindow->mediaDevice->Length());
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void withRepeatTheTrackStartsAgainAtBand1() {
        settings("Set2=1\n");
        // The last bands show only for the last few milliseconds of the track before the
        // repeat sends the strip back: every band the monitor shows is logged.
        strip::BandLog log;
        open(wav_);
        auto restarted = [&] {
            int highest = 0;
            for (int band : log.bands) {
                if (highest >= kBands - 8 && band == 1) return true;
                highest = std::max(highest, band);
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(restarted(), kDeadlineMs);
        QVERIFY(mainWindow->Playing());
        QTRY_VERIFY_WITH_TIMEOUT(ShownBand() > 10, kDeadlineMs);
        QVERIFY(log.ClimbedBandByBand());
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void failedOpenDuringPlaybackShowsOneErrorBoxAndLeavesOnlyOpen() {
        open(wav_);
        QVERIFY(mainWindow->Playing());
        p_->dir.write("broken.mp3", QByteArray(2048, '\x11'));
        open(p_->dir.file("broken.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->Playing(), kDeadlineMs);
        RunPostedEvents();
        QCOMPARE(p_->errors.texts.size(), 1);
        QVERIFY(!mainWindow->mediaDevice->IsOpen());
        QVERIFY(!PlayEnabled() && !mainWindow->pauseButton->InputEnabled() && !mainWindow->stopButton->InputEnabled());
        QVERIFY(!mainWindow->pauseItem->isEnabled() && !mainWindow->stopItem->isEnabled());
        // The next good Open starts the monitor again.
        open(wav_);
        QVERIFY(mainWindow->Playing());
    }

    void selectedVideoIsFittedAndCentredOnWhite() {
        open(wav_);
        playlistWindow->RecordOpenedFile(avi_);
        QTest::mouseClick(playlistWindow->slot1, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(CommandsDone());
        QVERIFY(videoWindow->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(videoWindow));
        QVERIFY(mainWindow->Playing());
        QTRY_VERIFY_WITH_TIMEOUT(!videoWindow->videoPanel->Frame().isNull(), kDeadlineMs);
        // Once the monitor has given the device its rectangle.
        QTRY_COMPARE_WITH_TIMEOUT(videoWindow->videoPanel->PictureRect(), QRect(0, 0, 275, 165), kDeadlineMs);
        // 64 x 48 in the 385 x 369 panel: 385 x 288 from row 40, white above and below.
        const QImage px = videoWindow->videoPanel->grab().toImage();
        auto green = [&](QPoint at) {
            const QColor c(px.pixel(at));
            return qAbs(c.green() - 0xc0) < 30 && c.red() < 80 && c.blue() < 100;
        };
        for (QPoint in : {QPoint(0, 40), QPoint(192, 184), QPoint(300, 250), QPoint(384, 327)})
            QVERIFY2(green(in), qPrintable(QString("(%1, %2)").arg(in.x()).arg(in.y())));
        for (QPoint out : {QPoint(0, 39), QPoint(192, 10), QPoint(192, 328), QPoint(384, 368)})
            QCOMPARE(QColor(px.pixel(out)), QColor(Qt::white));
    }

    void mediumOfNoLengthEndsOnceWithRepeatOn() {
        settings("Set2=1\n");
        const QString mid = p_->dir.file("header.mid");
        QVERIFY(mediafiles::WriteFile(mid, mediafiles::Midi({})));
        open(mid);
        QVERIFY(p_->errors.texts.isEmpty());
        QCOMPARE(mainWindow->mediaDevice->Length(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->Playing(), kDeadlineMs);
        QVERIFY(PlayEnabled());
        // It stays ended, also once the device has seen the end: no repeat starts the
        // monitor again.
        QTRY_COMPARE_WITH_TIMEOUT(mainWindow->mediaDevice->Mode(), media::MediaMode::Stopped, kDeadlineMs);
        RunPostedEvents();
        QVERIFY(!mainWindow->Playing());
        QVERIFY(PlayEnabled());
        QVERIFY(p_->errors.texts.isEmpty());
    }
};

DROVIX_TEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
