// The default error box as the user meets it, on screen (no recorder): one at a time,
// whatever keeps failing while it waits for OK.
#include <QTest>
#include <QTimer>

#include "app/ErrorBox.h"
#include "platform/Failure.h"
#include "player/MainWindow.h"
#include "player/MonitorSchedule.h"
#include "support/BoxWatch.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"

namespace {

// The real box instead of the fixture's recorder, for the life of the object.
struct RealErrorBox : ErrorBoxHookScope {
    RealErrorBox() : ErrorBoxHookScope(std::function<void(const QString&)>()) {}
};

// A failure raised by an event of its own, as a click's or a tick's command raises it.
void FailLater(const QString& text, int* raised) {
    QTimer::singleShot(0, qApp, [text, raised] {
        ++*raised;
        throw Failure(text.toStdString());
    });
}

// The scripted device, whose clock can be lost while it plays: every query of the
// position then fails, as the monitor's ticks go on asking.
class LosingDevice : public FakeMediaDevice {
public:
    bool lost = false;
    int failures = 0;
    std::int32_t Position() override {
        if (lost) {
            ++failures;
            throw Failure("Device lost");
        }
        return FakeMediaDevice::Position();
    }
};

}  // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT
private slots:
    // Failures that come while a box is up open nothing inside it; those with something
    // new to say show one after another once it is answered, the first few only.
    void failuresWhileABoxIsUp() {
        RealErrorBox real;
        BoxWatch watch;
        QStringList later = {"A", "B", "C", "B"};
        for (int i = 0; i < 10; ++i) later << QStringLiteral("D%1").arg(i);
        int raised = 0;
        bool fired = false;
        int upWhileRaising = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!BoxWatch::Up()) return;
            if (!fired) {
                fired = true;
                for (const QString& t : later) FailLater(t, &raised);
                return;
            }
            if (raised < 1 + later.size()) return;
            upWhileRaising = std::max(upWhileRaising, BoxWatch::OnScreen());
            BoxWatch::AnswerOk();
        });
        user.start(10);
        FailLater("A", &raised);
        QTRY_VERIFY_WITH_TIMEOUT(fired && raised == 1 + later.size() && !app::ErrorBoxOpen(), 20000);

        QCOMPARE(upWhileRaising, 1);
        QCOMPARE(watch.mostAtOnce, 1);
        // Every box opened from the same depth: none inside another's loop.
        QCOMPARE(watch.deepestLevel, watch.baseLevel + 1);
        QStringList expected = {"A.", "B.", "C.", "D0.", "D1."};
        QCOMPARE(qsizetype(app::kMaxWaitingErrorBoxes), expected.size() - 1);
        QCOMPARE(watch.texts, expected);

        // Once all are answered, the next failure has a box of its own again, and the
        // text of an earlier box is no repeat any more.
        FailLater("A", &raised);
        QTRY_COMPARE(watch.shown, expected.size() + 1);
        QCOMPARE(watch.texts.back(), QStringLiteral("A."));
        QTRY_VERIFY(!app::ErrorBoxOpen());
    }

    // The playback monitor keeps ticking while a box is up. A device that fails at every
    // tick meanwhile opens nothing inside it; its failure shows once, after the box.
    // A command that a later one overtook ends with no box; failures around it still show.
    void anOvertakenCommandShowsNothing() {
        QStringList shown;
        ErrorBoxHookScope record([&](const QString& text) { shown << text; });
        int raised = 0;
        QTimer::singleShot(0, qApp, [&raised] {
            ++raised;
            throw Overtaken();
        });
        FailLater("After", &raised);
        QTRY_COMPARE_WITH_TIMEOUT(raised, 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
        QVERIFY(shown.front().startsWith("After"));
    }

    void deviceFailingWhileABoxIsUp() {
        auto device = std::make_unique<LosingDevice>();
        LosingDevice* dev = device.get();
        WindowSetFixture p(std::move(device));
        RealErrorBox real;
        mainWindow->Monitor->SetEnabled(false);  // a plain 1 ms tick
        mainWindow->OpenChosenFile(p.media("a.mp3"));
        QVERIFY(mainWindow->Playing());

        BoxWatch watch;
        int failuresWhileUp = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!BoxWatch::Up()) return;
            if (watch.shown == 1 && !dev->lost && failuresWhileUp == 0) {
                dev->lost = true;  // the device goes while the first box waits
                return;
            }
            if (dev->lost && dev->failures < 50) return;
            if (dev->lost) failuresWhileUp = dev->failures;
            dev->lost = false;
            BoxWatch::AnswerOk();
        });
        user.start(10);
        int raised = 0;
        FailLater("Unable to write to settings.ini", &raised);
        QTRY_VERIFY_WITH_TIMEOUT(failuresWhileUp > 0 && !app::ErrorBoxOpen(), 20000);
        QCOMPARE(watch.texts, (QStringList{"Unable to write to settings.ini.", "Device lost."}));
        QCOMPARE(watch.mostAtOnce, 1);
        QCOMPARE(watch.deepestLevel, watch.baseLevel + 1);
        QVERIFY(failuresWhileUp >= 50);
        QVERIFY(mainWindow->Playing());
    }
};

DROVIX_TEST_MAIN(ErrorBoxTest)
#include "ErrorBoxTest.moc"
