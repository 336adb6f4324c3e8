// The scheduled monitor in the program's real event loop: it does not wake while nothing
// can change, and a change (a command, the medium's own end) wakes it at once, also in
// the open dialog's nested loop.
#include <QAction>
#include <QEventLoop>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include "player/MainWindow.h"
#include "player/MonitorSchedule.h"
#include "playlist/PlaylistWindow.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"

namespace {
int ShownBand() { return 1 - mainWindow->stripPicture->y() / 15; }

// Ticks in `ms` of the program's own event loop, counted by the display rectangle each
// tick sets.
int TicksDuring(FakeMediaDevice* dev, int ms) {
    const int before = dev->displayRectCalls;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return dev->displayRectCalls - before;
}
}  // namespace

class WakeupsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

    // Playing a 28 s medium at 5.5 s: the strip has climbed to band 6.
    void PlayAtBand6() {
        p_->dev->length = 28000;
        p_->open(p_->media("a.wav"));
        QVERIFY(mainWindow->monitorTimer->isActive());
        p_->dev->position = 5500;
        p_->dev->Stall(false);
        QTRY_COMPARE_WITH_TIMEOUT(ShownBand(), 6, 2000);
    }

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    void sleepsUntilThePositionCanMatter() {
        PlayAtBand6();
        // The next boundary is 501 units away: a few wakes on the way, not hundreds.
        QVERIFY(TicksDuring(p_->dev, 300) < 30);
        // A stalled output: no wake at all until something changes.
        p_->dev->Stall(true);
        QTest::qWait(20);
        QCOMPARE(TicksDuring(p_->dev, 300), 0);
        QVERIFY(mainWindow->monitorTimer->isActive());  // still on: it only sleeps
        // The plain monitor ticks all the while (every millisecond on a quiet machine).
        mainWindow->Monitor->SetEnabled(false);
        QVERIFY(TicksDuring(p_->dev, 300) > 10);
    }

    void cancelledOpenWakesTheSleepingMonitor() {
        PlayAtBand6();
        p_->dev->Stall(true);
        QTest::qWait(20);
        // The cancelled Open sends the strip to band 1 without asking the device anything
        // new; the monitor climbs back at once.
        p_->open({});
        QVERIFY(mainWindow->strip.frame <= 6);
        QTRY_COMPARE_WITH_TIMEOUT(ShownBand(), 6, 1000);
    }

    void endWhileTheOpenDialogWaits() {
        PlayAtBand6();
        p_->dev->Stall(true);
        QTest::qWait(20);
        bool haltedInDialog = false;
        WhenModalAppears([&](QWidget* w) {
            p_->dev->End();  // the medium plays out while the dialog is up
            QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->monitorTimer->isActive(), 1000);
            haltedInDialog = mainWindow->playItem->isEnabled();
            static_cast<QDialog*>(w)->reject();
        });
        QTest::mouseClick(mainWindow->openButton, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(haltedInDialog);
        QCOMPARE(p_->errors.texts, QStringList());
    }
};

DROVIX_TEST_MAIN(WakeupsTest)
#include "WakeupsTest.moc"
