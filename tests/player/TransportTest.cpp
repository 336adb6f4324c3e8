// Open, Play, Pause, Stop and the playback monitor against the scripted device.
#include <QAction>
#include <QTest>

#include "app/WindowSet.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsStore.h"
#include "support/Helpers.h"
#include "support/Strip.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Picture.h"

namespace {
using strip::InBand;
using strip::kBands;
using strip::LengthOfSpan;
using strip::ShownBand;
// Enough ticks for the strip to climb from band 1 past its last band.
constexpr int kClimb = kBands + 12;
// True only when the player's own flag, the buttons and the menu items all agree. This is not the
// opposite of Halted: with no medium open all six controls are off and both functions answer
// false, so a test that means "nothing open" has to check the controls itself.
bool Playing() {
    return mainWindow->Playing() && !mainWindow->playButton->InputEnabled() && !mainWindow->playItem->isEnabled() &&
           mainWindow->pauseButton->InputEnabled() && mainWindow->pauseItem->isEnabled() && mainWindow->stopButton->InputEnabled() &&
           mainWindow->stopItem->isEnabled();
}
// A medium is open but not running: Play is the one transport control on offer, as button and as
// menu item.
bool Halted() {
    return !mainWindow->Playing() && mainWindow->playButton->InputEnabled() && mainWindow->playItem->isEnabled() &&
           !mainWindow->pauseButton->InputEnabled() && !mainWindow->pauseItem->isEnabled() && !mainWindow->stopButton->InputEnabled() &&
           !mainWindow->stopItem->isEnabled();
}
}  // namespace

// Each test scripts the device through p_->dev (length, position, mode, refused names), acts on
// the windows, then checks the recorded calls and the controls. A test that cares about the strip
// sets the length before open, because the span is already expected right after it. Position and
// mode are changed after open and take effect at the next tick, which is where the player notices
// them.
class TransportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

    void settings(const QByteArray& body) { p_->settings(body); }
    QString media(const QString& name) { return p_->media(name); }
    void open(const QString& file) { p_->open(file); }
    // One tick, driven by hand so the test decides what the device answers in between.
    void tick() { mainWindow->PlaybackTick(); }

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one, so
    // recorded calls and error texts never carry over between rows.
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    void cancelledFirstOpenChangesNothing() {
        // An empty name stands for a dialog closed without a choice.
        open({});
        QVERIFY(p_->errors.texts.isEmpty());
        QVERIFY(!mainWindow->playButton->InputEnabled() && !mainWindow->pauseButton->InputEnabled() && !mainWindow->stopButton->InputEnabled());
        QVERIFY(!mainWindow->Playing());
        QCOMPARE(mainWindow->strip.frame, 1);
        QCOMPARE(mainWindow->strip.span, 0);
        QCOMPARE(playlistWindow->slot1->text(), playlist::kEmptySlot);
    }

    void openStartsAtOnceWithoutSettings() {
        p_->dev->length = LengthOfSpan(100);
        const QString f = media("a.wav");
        open(f);
        // The whole list is compared, so a second Play or a stray call before Open would fail here
        // too.
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + f, "Play"}));
        QVERIFY(Playing());
        QCOMPARE(mainWindow->strip.span, 100);
        QCOMPARE(mainWindow->strip.frame, 1);
        QCOMPARE(p_->dev->timeFormat, 0);  // only Play sets it
        QCOMPARE(playlistWindow->slot1->text(), f);
        QCOMPARE(mainWindow->openDialog.FileName, f);
    }

    void openWithStartOptionOffOpensHalted() {
        // Set1 decides whether an opened file starts by itself, Set2 whether it repeats. The
        // option has to be written before the open that should obey it.
        settings("Set1=0\r\n");
        open(media("a.wav"));
        QVERIFY(p_->dev->open);
        QVERIFY(!p_->dev->calls.contains("Play"));
        QVERIFY(Halted());
        mainWindow->PlayClick();
        QVERIFY(Playing());
        // The Play click sets the time format, while the start made by Open leaves it at 0, as the
        // test above checks.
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
            // Puts the name into slot 1 without opening it, so the click that follows is the first
            // attempt to open the refused file.
            playlistWindow->RecordOpenedFile(bad);
            QTest::mouseClick(playlistWindow->slot1, Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            open(bad);
            QCOMPARE(playlistWindow->slot1->text(), bad);  // recorded before the device refused it
        }
        QCOMPARE(p_->errors.texts, QStringList{"Cannot open."});
        // The medium that was playing is gone as well: it is closed although its successor never
        // opened.
        QVERIFY(!p_->dev->open);
        // Before the monitor's next tick Pause still takes a click: the device fails, and the
        // failure leaves the pressed look behind.
        QVERIFY(mainWindow->pauseButton->InputEnabled() && mainWindow->stopButton->InputEnabled());
        QTest::mouseClick(mainWindow->pauseButton, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(p_->errors.texts.last(), QStringLiteral("No MCI device open."));
        QCOMPARE(mainWindow->pauseButton->picture(), mainWindow->pauseButton->PressedLook());

        // The tick finds no open device, and this is what finally clears the playing state,
        // switches off the three transport controls and puts their released looks back.
        tick();
        QVERIFY(!mainWindow->Playing());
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
        // The snapshot of calls taken before these triggers proves that none of them reaches the
        // device. The two error texts are the earlier "Cannot open." and the one from the Pause
        // click; a third would mean a disabled item still acted.
        for (QAction* a : {mainWindow->playItem, mainWindow->pauseItem, mainWindow->stopItem}) a->trigger();
        RunPostedEvents();
        QCOMPARE(p_->errors.texts.size(), 2);
        QCOMPARE(p_->dev->calls, calls);
        // The next good Open starts it all again.
        open(media("b.wav"));
        QVERIFY(Playing());
    }

    void pauseStopAndPlayAgain() {
        const int band = kBands / 2 + 3;
        p_->dev->length = LengthOfSpan(1000);
        open(media("a.wav"));
        const std::int32_t position = InBand(band, 1000);
        p_->dev->position = position;
        // The strip moves at most one band per tick, so a jump in position shows only after enough
        // ticks. Running more than are needed also proves that the strip stops at the position's
        // band instead of passing through it.
        for (int i = 0; i < kClimb; ++i) tick();
        QCOMPARE(ShownBand(), band);
        mainWindow->PauseClick();
        QVERIFY(Halted());
        QCOMPARE(p_->dev->mode, media::MediaMode::Paused);
        mainWindow->PlayClick();
        // Play sends the strip back to band 1 even though the device keeps its position, so the
        // strip has to climb again.
        QCOMPARE(ShownBand(), 1);
        QCOMPARE(p_->dev->position, position);  // goes on from where it paused
        // After i ticks band 1 + i shows. The loop ends with i = band - 1, when the target band is
        // reached, and the extra tick after it must change nothing.
        for (int i = 1; i < band; ++i) {
            tick();
            QCOMPARE(ShownBand(), 1 + i);
        }
        tick();
        QCOMPARE(ShownBand(), band);
        mainWindow->StopClick();
        QVERIFY(Halted());
        QCOMPARE(p_->dev->position, 0);
        // Stopping alone does not rewind; the Previous sent after it belongs to the return to
        // position 0.
        QCOMPARE(p_->dev->calls.mid(p_->dev->calls.size() - 2), (QStringList{"Stop", "Previous"}));
    }

    void pauseAfterTheMediumStoppedByItselfStillHalts() {
        open(media("a.wav"));
        // The device stops without the window being told, so the controls still say playing when
        // Pause is clicked. The click must bring them to the halted state without turning the
        // stopped device into a paused one.
        p_->dev->mode = media::MediaMode::Stopped;
        mainWindow->PauseClick();
        QCOMPARE(p_->dev->mode, media::MediaMode::Stopped);
        QVERIFY(Halted());
    }

    void bandBoundaries_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("band");
        // Bands of 1000 units, and of 100 units with 15 more after the last band.
        const int length = LengthOfSpan(1000), ragged = LengthOfSpan(100) + 15;
        // A band includes its upper edge: with a span of 1000, position 1000 still belongs to band
        // 1 and 1001 is the first unit of band 2.
        QTest::newRow("one span keeps band 1") << length << 1000 << 1;
        QTest::newRow("one unit more moves to band 2") << length << 1001 << 2;
        QTest::newRow("past all spans but one") << length << length - 1000 + 1 << kBands;
        // One unit short of the length, because a position equal to the length counts as the end
        // of the track and would halt playback.
        QTest::newRow("end") << length << length - 1 << kBands;
        // The ragged length has 15 units after the last band, so 10 before its end is 5 units
        // beyond that band. No further band exists to show, so the last one stays.
        QTest::newRow("units past the last band") << ragged << ragged - 10 << kBands;
        QTest::newRow("position 0") << length << 0 << 1;
    }
    void bandBoundaries() {
        QFETCH(int, length);
        QFETCH(int, position);
        QFETCH(int, band);
        p_->dev->length = length;
        open(media("a.wav"));
        p_->dev->position = position;
        for (int i = 0; i < kClimb; ++i) tick();
        QCOMPARE(ShownBand(), band);
    }

    void stripFramePassesTheLastBandButTheLastBandStaysInView() {
        p_->dev->length = LengthOfSpan(100) + 15;
        open(media("a.wav"));
        QCOMPARE(mainWindow->strip.span, 100);
        p_->dev->position = p_->dev->length - 1;
        for (int i = 0; i < kClimb; ++i) tick();
        // The position is 14 units past kBands spans of 100, enough for one step beyond the last
        // band but not for a second. The counter and the visible band therefore differ, and code
        // that reads strip.frame must not take it for a band number.
        QCOMPARE(mainWindow->strip.frame, kBands + 1);  // past kBands spans, not past one more
        QCOMPARE(ShownBand(), kBands);
    }

    void shortMediumClimbsOneBandPerTick() {
        p_->dev->length = kBands - 8;  // strip.span 0
        open(media("a.wav"));
        QCOMPARE(mainWindow->strip.span, 0);
        // With a span of 0 the strip never catches up with a position above 0, so it climbs on
        // every tick here. The position must stay below the length, or the tick would end the
        // track.
        p_->dev->position = 5;
        for (int i = 1; i < kBands; ++i) {
            tick();
            QCOMPARE(ShownBand(), 1 + i);
        }
        for (int i = 0; i < 5; ++i) tick();
        QCOMPARE(ShownBand(), kBands);
        QVERIFY(mainWindow->strip.frame > kBands);
    }

    void showStripFrameIgnoresNumbersOutsideTheStrip() {
        mainWindow->ShowStripFrame(5);
        // Both neighbours of the valid range 1 to kBands, a negative number, and one so large that
        // multiplying it even by 2 would overflow an int.
        for (int n : {0, kBands + 1, -3, 1 << 30}) {
            mainWindow->ShowStripFrame(n);
            QCOMPARE(ShownBand(), 5);
        }
        // The last band is the picture's bottom, in the viewport's bottom.
        mainWindow->ShowStripFrame(kBands);
        QCOMPARE(mainWindow->stripPicture->y() + mainWindow->stripPicture->height(), mainWindow->stripViewport->height());
    }

    void endOfTrackWithoutRepeatHalts() {
        p_->dev->length = LengthOfSpan(100);
        open(media("a.wav"));
        p_->dev->position = p_->dev->length * 5 / 7;
        for (int i = 0; i < kClimb; ++i) tick();
        const int band = ShownBand();
        p_->dev->position = p_->dev->length;
        p_->dev->mode = media::MediaMode::Stopped;
        tick();
        QVERIFY(Halted());
        // Reaching the end must not throw the strip back; it may stay or climb further.
        QVERIFY(ShownBand() >= band);
        // Play starts the track from its start (the device rewinds at the end).
        mainWindow->PlayClick();
        QCOMPARE(p_->dev->position, 0);
        QVERIFY(Playing());
    }

    void endOfTrackWithRepeatStartsAgainAtBand1() {
        settings("Set2=1\r\n");
        p_->dev->length = LengthOfSpan(100);
        open(media("a.wav"));
        // Only the position moves and the mode is left alone, so the tick has to recognise the end
        // by comparing position with length.
        p_->dev->position = p_->dev->length;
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
        // With length 0 the start is already the end. Repeating such a medium would restart it on
        // every tick, so it must halt after one pass even with repeat on.
        p_->dev->length = 0;
        open(media("header.mid"));
        QVERIFY(Playing());
        const int plays = p_->dev->calls.count("Play");
        tick();
        QVERIFY(Halted());
        QCOMPARE(p_->dev->calls.count("Play"), plays);
        RunPostedEvents();  // the monitor stays off
        QVERIFY(Halted());
        QCOMPARE(p_->dev->calls.count("Play"), plays);
        // Play starts it again, and it ends again, once.
        mainWindow->PlayClick();
        QVERIFY(Playing());
        tick();
        QVERIFY(Halted());
        // The one additional Play is the click's own; the tick that ended the track added none.
        QCOMPARE(p_->dev->calls.count("Play"), plays + 1);
    }

    void endTestAsksLengthThenPosition() {
        p_->dev->length = LengthOfSpan(100);
        open(media("a.wav"));
        // Drops the queries made while opening, so the first two entries belong to the tick.
        p_->dev->queries.clear();
        tick();
        QCOMPARE(p_->dev->queries.mid(0, 2), (QStringList{"Length", "Position"}));
    }

    void ticksArriveWhileTheOpenDialogWaits() {
        const int band = kBands / 2 + 2;
        p_->dev->length = LengthOfSpan(100);
        open(media("a.wav"));
        p_->dev->position = InBand(band, 100);
        // The second dialog is answered once the monitor has moved the strip to the
        // position's band while the dialog waits.
        bool climbed = false;
        // Set up before the click, because the click does not return until the dialog closes.
        // Waiting inside the dialog keeps the event loop running, so the strip is moved by the
        // player's own monitor and not by tick(). The dialog is rejected even if the wait times
        // out, and the result is checked afterwards.
        WhenModalAppears([&](QWidget* w) {
            climbed = QTest::qWaitFor([&] { return ShownBand() == band; }, 10000);
            qobject_cast<QFileDialog*>(w)->reject();
        });
        QTest::mouseClick(mainWindow->openButton, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(climbed);
        QCOMPARE(ShownBand(), 1);  // the cancelled Open sends the strip back
    }
};

DROVIX_TEST_MAIN(TransportTest)
#include "TransportTest.moc"
