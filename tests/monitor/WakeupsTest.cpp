// The scheduled monitor in the program's real event loop: it does not wake while nothing
// can change, and a change (a command, the medium's own end) wakes it at once, also in
// the open dialog's nested loop.
#include <QAction>
#include <QFileDialog>
#include <QTest>

#include "player/MainWindow.h"
#include "player/MonitorSchedule.h"
#include "playlist/PlaylistWindow.h"
#include "support/Helpers.h"
#include "support/Strip.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"

namespace {
using strip::ShownBand;
constexpr int kDeadlineMs = 10000;
constexpr std::int32_t kSpan = 1000;  // units a band

// The monitor's next tick, waited for in the program's own event loop; ticks are counted
// by the display rectangle each one sets.
bool NextTick(FakeMediaDevice* dev) {
    const int before = dev->displayRectCalls;
    return QTest::qWaitFor([&] { return dev->displayRectCalls > before; }, kDeadlineMs);
}
// The monitor has seen the output stand still: asleep until something changes.
bool Asleep() {
    return QTest::qWaitFor([] { return mainWindow->Monitor->Due() == player::MonitorSchedule::kNever; }, kDeadlineMs);
}
}  // namespace

class WakeupsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

    // Playing a medium of one-second bands in the middle of band 6: the strip has
    // climbed there.
    void PlayAtBand6() {
        p_->dev->length = strip::LengthOfSpan(kSpan);
        p_->open(p_->media("a.wav"));
        QVERIFY(mainWindow->Playing());
        p_->dev->position = strip::InBand(6, kSpan);
        p_->dev->Stall(false);
        QTRY_COMPARE_WITH_TIMEOUT(ShownBand(), 6, kDeadlineMs);
    }

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    void sleepsUntilThePositionCanMatter() {
        PlayAtBand6();
        // On a clock that stands, the next tick plans the next wake from the distance to
        // the band's end: no sooner than a little before the position can get there at one
        // unit a millisecond (the clock's margin), and no later.
        const std::int64_t now = 1'000'000;
        mainWindow->Monitor->SetClockForTesting([now] { return now; });
        QVERIFY(NextTick(p_->dev));
        const std::int64_t distance = std::int64_t{6} * kSpan + 1 - p_->dev->position;
        const std::int64_t sleep = mainWindow->Monitor->Due() - now;
        QVERIFY2(sleep <= distance && sleep >= distance - distance / 100 - 2, qPrintable(QString::number(sleep)));
        QCOMPARE(std::int64_t{mainWindow->monitorTimer->interval()}, sleep);  // the timer sleeps that long
        // A stalled output: no wake planned at all until something changes.
        p_->dev->Stall(true);
        QVERIFY(Asleep());
        QVERIFY(mainWindow->Playing());  // still on: it only sleeps
        QVERIFY(mainWindow->monitorTimer->interval() >= 3600 * 1000);
        // The plain monitor ticks all the while, a millisecond apart.
        mainWindow->Monitor->SetEnabled(false);
        QCOMPARE(mainWindow->monitorTimer->interval(), 1);
        for (int i = 0; i < 10; ++i) QVERIFY(NextTick(p_->dev));
    }

    void cancelledOpenWakesTheSleepingMonitor() {
        PlayAtBand6();
        p_->dev->Stall(true);
        QVERIFY(Asleep());
        // The cancelled Open sends the strip to band 1 without asking the device anything
        // new; the monitor climbs back at once.
        p_->open({});
        QVERIFY(mainWindow->strip.frame <= 6);
        QTRY_COMPARE_WITH_TIMEOUT(ShownBand(), 6, kDeadlineMs);
    }

    void endWhileTheOpenDialogWaits() {
        PlayAtBand6();
        p_->dev->Stall(true);
        QVERIFY(Asleep());
        bool haltedInDialog = false;
        WhenModalAppears([&](QWidget* w) {
            p_->dev->End();  // the medium plays out while the dialog is up
            haltedInDialog = QTest::qWaitFor([] { return !mainWindow->Playing(); }, kDeadlineMs) &&
                             mainWindow->playItem->isEnabled();
            static_cast<QDialog*>(w)->reject();
        });
        QTest::mouseClick(mainWindow->openButton, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(haltedInDialog);
        QCOMPARE(p_->errors.texts, QStringList());
    }
};

DROVIX_TEST_MAIN(WakeupsTest)
#include "WakeupsTest.moc"
