// The whole player with the real media device and media made by the test.
#include <QTest>

#include "support/MediaFiles.h"
#include "support/SoundServer.h"
#include "app/WindowSet.h"
#include "media/GstMediaDevice.h"
#include "player/Unit1.h"
#include "playlist/Unit3.h"
#include "settings/SettingsStore.h"
#include "support/Helpers.h"
#include "support/Strip.h"
#include "support/WindowSetFixture.h"
#include "support/TestMain.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "video/Unit2.h"
#include "video/VideoPanel.h"

namespace {
using strip::kBands;
using strip::ShownBand;
// Deadlines only: a passing run never waits for them, a busy machine may need them.
constexpr int kDeadlineMs = 20000;
bool PlayEnabled() { return Form1->Image4->InputEnabled() && Form1->Pehrt1->isEnabled(); }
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
        Form1->show();
    }
    void cleanup() {
        p_.reset();
    }

    void trackPlaysAtOnceClimbsAndHaltsAtItsEnd() {
        strip::BandLog log;
        open(wav_);
        QVERIFY(Form1->Timer1->isActive());
        QVERIFY(!PlayEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(ShownBand() >= 10, kDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->Timer1->isActive(), kDeadlineMs);
        QVERIFY(PlayEnabled());
        QVERIFY(log.ClimbedBandByBand());
        QCOMPARE(ShownBand(), kBands);
        QCOMPARE(Form1->MediaPlayer1->Position(), Form1->MediaPlayer1->Length());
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
        QVERIFY(Form1->Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(ShownBand() > 10, kDeadlineMs);
        QVERIFY(log.ClimbedBandByBand());
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void failedOpenDuringPlaybackShowsOneErrorBoxAndLeavesOnlyOpen() {
        open(wav_);
        QVERIFY(Form1->Timer1->isActive());
        p_->dir.write("broken.mp3", QByteArray(2048, '\x11'));
        open(p_->dir.file("broken.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->Timer1->isActive(), kDeadlineMs);
        RunPostedEvents();
        QCOMPARE(p_->errors.texts.size(), 1);
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
        QVERIFY(!PlayEnabled() && !Form1->Image5->InputEnabled() && !Form1->Image6->InputEnabled());
        QVERIFY(!Form1->Pauza1->isEnabled() && !Form1->Zastavit1->isEnabled());
        // The next good Open starts the monitor again.
        open(wav_);
        QVERIFY(Form1->Timer1->isActive());
    }

    void selectedVideoIsFittedAndCentredOnWhite() {
        open(wav_);
        Form3->RecordOpenedFile(avi_);
        QTest::mouseClick(Form3->Label1, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(Form2->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QVERIFY(Form1->Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!Form2->Panel1->Frame().isNull(), kDeadlineMs);
        // Once the monitor has given the device its rectangle.
        QTRY_COMPARE_WITH_TIMEOUT(Form2->Panel1->PictureRect(), QRect(0, 0, 275, 165), kDeadlineMs);
        // 64 x 48 in the 385 x 369 panel: 385 x 288 from row 40, white above and below.
        const QImage px = Form2->Panel1->grab().toImage();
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
        QCOMPARE(Form1->MediaPlayer1->Length(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->Timer1->isActive(), kDeadlineMs);
        QVERIFY(PlayEnabled());
        // It stays ended, also once the device has seen the end: no repeat starts the
        // monitor again.
        QTRY_COMPARE_WITH_TIMEOUT(Form1->MediaPlayer1->Mode(), media::MediaMode::Stopped, kDeadlineMs);
        RunPostedEvents();
        QVERIFY(!Form1->Timer1->isActive());
        QVERIFY(PlayEnabled());
        QVERIFY(p_->errors.texts.isEmpty());
    }
};

DROVIX_TEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
