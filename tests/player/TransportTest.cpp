// Open, Play, Pause, Stop and the playback monitor against the scripted device.
#include <QAction>
#include <QTest>
#include <QTimer>

#include "app/WindowSet.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsStore.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Picture.h"

namespace {
int ShownBand() { return 1 - mainWindow->stripPicture->y() / 15; }
bool Playing() {
    return mainWindow->monitorTimer->isActive() && !mainWindow->playButton->InputEnabled() && !mainWindow->playItem->isEnabled() &&
           mainWindow->pauseButton->InputEnabled() && mainWindow->pauseItem->isEnabled() && mainWindow->stopButton->InputEnabled() &&
           mainWindow->stopItem->isEnabled();
}
bool Halted() {
    return !mainWindow->monitorTimer->isActive() && mainWindow->playButton->InputEnabled() && mainWindow->playItem->isEnabled() &&
           !mainWindow->pauseButton->InputEnabled() && !mainWindow->pauseItem->isEnabled() && !mainWindow->stopButton->InputEnabled() &&
           !mainWindow->stopItem->isEnabled();
}
}  // namespace

class TransportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

    void settings(const QByteArray& body) { p_->settings(body); }
    QString media(const QString& name) { return p_->media(name); }
    void open(const QString& file) { p_->open(file); }
    // One tick, driven by hand so the test decides what the device answers in between.
    void tick() { mainWindow->PlaybackTick(); }

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    void cancelledFirstOpenChangesNothing() {
        open({});
        QVERIFY(p_->errors.texts.isEmpty());
        QVERIFY(!mainWindow->playButton->InputEnabled() && !mainWindow->pauseButton->InputEnabled() && !mainWindow->stopButton->InputEnabled());
        QVERIFY(!mainWindow->monitorTimer->isActive());
        QCOMPARE(mainWindow->strip.frame, 1);
        QCOMPARE(mainWindow->strip.span, 0);
        QCOMPARE(playlistWindow->slot1->text(), playlist::kEmptySlot);
    }

    void openStartsAtOnceWithoutSettings() {
        p_->dev->length = 2800;
        const QString f = media("a.wav");
        open(f);
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + f, "Play"}));
        QVERIFY(Playing());
        QCOMPARE(mainWindow->strip.span, 100);
        QCOMPARE(mainWindow->strip.frame, 1);
        QCOMPARE(p_->dev->timeFormat, 0);  // only Play sets it
        QCOMPARE(playlistWindow->slot1->text(), f);
        QCOMPARE(mainWindow->openDialog.FileName, f);
    }

    void openWithStartOptionOffOpensHalted() {
        settings("Set1=0\r\n");
        open(media("a.wav"));
        QVERIFY(p_->dev->open);
        QVERIFY(!p_->dev->calls.contains("Play"));
        QVERIFY(Halted());
        mainWindow->PlayClick();
        QVERIFY(Playing());
        QCOMPARE(p_->dev->timeFormat, 1);
    }

    void failureDuringPlaybackLeavesOnlyOpen_data() {
        QTest::addColumn<bool>("fromPlaylist");
        QTest::newRow("Open") << false;
        QTest::newRow("playlist selection") << true;
    }
    void failureDuringPlaybackLeavesOnlyOpen() {
        QFETCH(bool, fromPlaylist);
        open(media("a.wav"));
        QVERIFY(Playing());
        const QString bad = media("bad.mp3");
        p_->dev->refused.insert(bad.toStdString());
        if (fromPlaylist) {
            playlistWindow->RecordOpenedFile(bad);
            QTest::mouseClick(playlistWindow->slot1, Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            open(bad);
            QCOMPARE(playlistWindow->slot1->text(), bad);  // recorded before the device refused it
        }
        QCOMPARE(p_->errors.texts, QStringList{"Cannot open."});
        QVERIFY(!p_->dev->open);
        // Before the monitor's next tick Pause still takes a click: the device fails, and the
        // failure leaves the pressed look behind.
        QVERIFY(mainWindow->pauseButton->InputEnabled() && mainWindow->stopButton->InputEnabled());
        QTest::mouseClick(mainWindow->pauseButton, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(p_->errors.texts.last(), QStringLiteral("No MCI device open."));
        QCOMPARE(mainWindow->pauseButton->picture(), mainWindow->pauseButton->PressedLook());

        tick();
        QVERIFY(!mainWindow->monitorTimer->isActive());
        for (ui::Picture* b : {mainWindow->playButton, mainWindow->pauseButton, mainWindow->stopButton}) QVERIFY(!b->InputEnabled());
        for (QAction* a : {mainWindow->playItem, mainWindow->pauseItem, mainWindow->stopItem}) QVERIFY(!a->isEnabled());
        QVERIFY(mainWindow->openButton->InputEnabled() && mainWindow->openItem->isEnabled());
        QCOMPARE(mainWindow->playButton->picture(), mainWindow->playButton->ReleasedLook());
        QCOMPARE(mainWindow->pauseButton->picture(), mainWindow->pauseButton->ReleasedLook());
        QCOMPARE(mainWindow->stopButton->picture(), mainWindow->stopButton->ReleasedLook());
        // A click on a disabled button lands on the background; the menu items do nothing.
        for (ui::Picture* b : {mainWindow->playButton, mainWindow->pauseButton, mainWindow->stopButton})
            QCOMPARE(mainWindow->childAt(b->geometry().center()), mainWindow->background);
        const QStringList calls = p_->dev->calls;
        for (QAction* a : {mainWindow->playItem, mainWindow->pauseItem, mainWindow->stopItem}) a->trigger();
        QTest::qWait(20);
        QCOMPARE(p_->errors.texts.size(), 2);
        QCOMPARE(p_->dev->calls, calls);
        // The next good Open starts it all again.
        open(media("b.wav"));
        QVERIFY(Playing());
    }

    void pauseStopAndPlayAgain() {
        p_->dev->length = 28000;
        open(media("a.wav"));
        p_->dev->position = 16500;  // band 17
        for (int i = 0; i < 20; ++i) tick();
        QCOMPARE(ShownBand(), 17);
        mainWindow->PauseClick();
        QVERIFY(Halted());
        QCOMPARE(p_->dev->mode, media::MediaMode::Paused);
        mainWindow->PlayClick();
        QCOMPARE(ShownBand(), 1);
        QCOMPARE(p_->dev->position, 16500);  // goes on from where it paused
        for (int i = 1; i <= 16; ++i) {
            tick();
            QCOMPARE(ShownBand(), 1 + i);
        }
        tick();
        QCOMPARE(ShownBand(), 17);
        mainWindow->StopClick();
        QVERIFY(Halted());
        QCOMPARE(p_->dev->position, 0);
        QCOMPARE(p_->dev->calls.mid(p_->dev->calls.size() - 2), (QStringList{"Stop", "Previous"}));
    }

    void pauseAfterTheMediumStoppedByItselfStillHalts() {
        open(media("a.wav"));
        p_->dev->mode = media::MediaMode::Stopped;
        mainWindow->PauseClick();
        QCOMPARE(p_->dev->mode, media::MediaMode::Stopped);
        QVERIFY(Halted());
    }

    void bandBoundaries_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("band");
        QTest::newRow("1000 keeps band 1") << 28000 << 1000 << 1;
        QTest::newRow("1001 moves to band 2") << 28000 << 1001 << 2;
        QTest::newRow("past 27 x span") << 28000 << 27001 << 28;
        QTest::newRow("end") << 28000 << 27999 << 28;
        QTest::newRow("2815 past band 28") << 2815 << 2805 << 28;
        QTest::newRow("position 0") << 28000 << 0 << 1;
    }
    void bandBoundaries() {
        QFETCH(int, length);
        QFETCH(int, position);
        QFETCH(int, band);
        p_->dev->length = length;
        open(media("a.wav"));
        p_->dev->position = position;
        for (int i = 0; i < 40; ++i) tick();
        QCOMPARE(ShownBand(), band);
    }

    void stripFramePassesBand28ButBand28StaysInView() {
        p_->dev->length = 2815;
        open(media("a.wav"));
        QCOMPARE(mainWindow->strip.span, 100);
        p_->dev->position = 2814;
        for (int i = 0; i < 40; ++i) tick();
        QCOMPARE(mainWindow->strip.frame, 29);  // 2814 > 2800, not > 2900
        QCOMPARE(ShownBand(), 28);
    }

    void shortMediumClimbsOneBandPerTick() {
        p_->dev->length = 20;  // strip.span 0
        open(media("a.wav"));
        QCOMPARE(mainWindow->strip.span, 0);
        p_->dev->position = 5;
        for (int i = 1; i <= 27; ++i) {
            tick();
            QCOMPARE(ShownBand(), 1 + i);
        }
        for (int i = 0; i < 5; ++i) tick();
        QCOMPARE(ShownBand(), 28);
        QVERIFY(mainWindow->strip.frame > 28);
    }

    void showStripFrameIgnoresNumbersOutsideTheStrip() {
        mainWindow->ShowStripFrame(5);
        for (int n : {0, 29, -3, 1 << 30}) {
            mainWindow->ShowStripFrame(n);
            QCOMPARE(ShownBand(), 5);
        }
        mainWindow->ShowStripFrame(28);
        QCOMPARE(mainWindow->stripPicture->y(), -405);
    }

    void endOfTrackWithoutRepeatHalts() {
        p_->dev->length = 2800;
        open(media("a.wav"));
        p_->dev->position = 2000;
        for (int i = 0; i < 30; ++i) tick();
        const int band = ShownBand();
        p_->dev->position = 2800;
        p_->dev->mode = media::MediaMode::Stopped;
        tick();
        QVERIFY(Halted());
        QVERIFY(ShownBand() >= band);
        // Play starts the track from its start (the device rewinds at the end).
        mainWindow->PlayClick();
        QCOMPARE(p_->dev->position, 0);
        QVERIFY(Playing());
    }

    void endOfTrackWithRepeatStartsAgainAtBand1() {
        settings("Set2=1\r\n");
        p_->dev->length = 2800;
        open(media("a.wav"));
        p_->dev->position = 2800;
        const int plays = p_->dev->calls.count("Play");
        tick();
        QCOMPARE(p_->dev->calls.count("Play"), plays + 1);
        QVERIFY(Playing());
        QCOMPARE(p_->dev->position, 0);
        QCOMPARE(ShownBand(), 1);
    }

    void zeroLengthEndsOnce_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::newRow("repeat on") << QByteArray("Set2=1\r\n");
        QTest::newRow("repeat off") << QByteArray("Set2=0\r\n");
    }
    void zeroLengthEndsOnce() {
        QFETCH(QByteArray, options);
        settings(options);
        p_->dev->length = 0;
        open(media("header.mid"));
        QVERIFY(Playing());
        const int plays = p_->dev->calls.count("Play");
        tick();
        QVERIFY(Halted());
        QCOMPARE(p_->dev->calls.count("Play"), plays);
        QTest::qWait(30);  // the monitor stays off
        QVERIFY(Halted());
        QCOMPARE(p_->dev->calls.count("Play"), plays);
        // Play starts it again, and it ends again, once.
        mainWindow->PlayClick();
        QVERIFY(Playing());
        tick();
        QVERIFY(Halted());
        QCOMPARE(p_->dev->calls.count("Play"), plays + 1);
    }

    void endTestAsksLengthThenPosition() {
        p_->dev->length = 2800;
        open(media("a.wav"));
        p_->dev->queries.clear();
        tick();
        QCOMPARE(p_->dev->queries.mid(0, 2), (QStringList{"Length", "Position"}));
    }

    void ticksArriveWhileTheOpenDialogWaits() {
        p_->dev->length = 2800;
        open(media("a.wav"));
        p_->dev->position = 1500;
        // Answer the second dialog only after the monitor had time to move the strip.
        WhenModalAppears([](QWidget* w) {
            QTimer::singleShot(200, w, [w] { qobject_cast<QFileDialog*>(w)->reject(); });
        });
        int bandSeen = 0;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] { bandSeen = std::max(bandSeen, ShownBand()); });
        probe.start(20);
        QTest::mouseClick(mainWindow->openButton, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(bandSeen >= 10);
        QCOMPARE(ShownBand(), 1);  // the cancelled Open sends the strip back
    }
};

DROVIX_TEST_MAIN(TransportTest)
#include "TransportTest.moc"
