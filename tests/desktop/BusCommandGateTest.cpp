// Commands from the session bus while the program waits in a modal box, dialog or menu:
// answered at once, held (one of each kind) and run once it closes, never inside it. The
// flood comes from a second process on a private bus (the test runs under
// dbus-run-session), as a misbehaving program of the same user would send it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "about/AboutWindow.h"
#include "about/MessageDialog.h"
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "desktop/BusCommandGate.h"
#include "desktop/Mpris.h"
#include "media/GstMediaDevice.h"
#include "platform/Failure.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "support/Playback.h"
#include "support/BoxWatch.h"
#include "support/BusFlood.h"
#include "support/Helpers.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"

namespace {

const QString kService = QString::fromLatin1(desktop::kMprisService);
const QString kPath = QString::fromLatin1(desktop::kMprisPath);
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

QDBusConnection Client() {
    static QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    return c;
}

QDBusPendingCall Send(const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kPlayer, method);
    m.setArguments(args);
    return Client().asyncCall(m, 5000);
}

QString Uri(const QString& file) { return QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()); }
QString Slot(int n) { return playlistWindow->PlaylistSlot(n)->text(); }

struct RealErrorBox : ErrorBoxHookScope {
    RealErrorBox() : ErrorBoxHookScope(std::function<void(const QString&)>()) {}
};

// What the program has up that waits in a loop of its own.
QWidget* UpNow() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activePopupWidget();
}

// Closes it as a user would: OK, Cancel or Esc.
void CloseAsAUser(QWidget* w) {
    if (BoxWatch::AnswerOk()) return;
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
        dialog->reject();
        return;
    }
    QTest::keyClick(w, Qt::Key_Escape);
}

using busflood::ResetPeakMemory;
using busflood::StatusKb;

}  // namespace

class BusCommandGateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;
    std::unique_ptr<desktop::Mpris> mpris_;

    void start(std::unique_ptr<media::MediaDevice> device = std::make_unique<FakeMediaDevice>()) {
        p_ = std::make_unique<WindowSetFixture>(std::move(device));
        QVERIFY(p_->showMain());
        mpris_ = desktop::StartMpris(*mainWindow);
        QVERIFY(mpris_);
        QVERIFY(Client().interface()->isServiceRegistered(kService));
    }

private slots:
    void initTestCase() { QVERIFY(Client().isConnected()); }
    void cleanup() {
        mpris_.reset();
        p_.reset();
    }

    // Whatever waits in a loop of its own: the calls are answered at once, the commands
    // wait (a later Open in place of the earlier) and run in their order once it closes.
    void heldWhileUp_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("open dialog") << "open dialog";
        QTest::newRow("error box") << "error box";
        QTest::newRow("update check's dialog") << "message dialog";
        QTest::newRow("context menu") << "menu";
    }
    void heldWhileUp() {
        QFETCH(QString, what);
        start();
        RealErrorBox real;
        const QString a = p_->media("a.mp3"), b = p_->media("b.mp3");

        bool done = false;
        QList<QDBusMessage::MessageType> answers;
        QStringList waiting, callsWhileUp;
        QString slotWhileUp;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* up = UpNow();
            if (!up || done) return;
            done = true;
            QList<QDBusPendingCall> calls = {Send("OpenUri", {Uri(a)}), Send("OpenUri", {Uri(b)}), Send("PlayPause")};
            QElapsedTimer t;
            t.start();
            auto answered = [&] {
                return std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
            };
            while (!answered() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (const QDBusPendingCall& c : calls) answers << c.reply().type();
            RunPostedEvents();  // a command let through would have run by now
            waiting = mpris_->Gate().Waiting();
            callsWhileUp = p_->dev->calls;
            slotWhileUp = Slot(1);
            CloseAsAUser(up);
        });
        user.start(10);

        if (what == "open dialog")
            QTimer::singleShot(0, mainWindow, [] { mainWindow->OpenClick(); });
        else if (what == "error box")
            QTimer::singleShot(0, mainWindow, [] { throw Failure("Device lost"); });
        else if (what == "message dialog")
            QTimer::singleShot(0, mainWindow, [] { about::ShowMessageDialog(about::MessageKind::Error, "Chyba stahování!"); });
        else
            QTimer::singleShot(0, mainWindow, [] { mainWindow->contextMenu->exec(mainWindow->mapToGlobal(QPoint(40, 40))); });

        QTRY_VERIFY_WITH_TIMEOUT(done && !UpNow() && p_->dev->calls.size() >= 3, 10000);
        QCOMPARE(answers, (QList<QDBusMessage::MessageType>(3, QDBusMessage::ReplyMessage)));
        QVERIFY2(callsWhileUp.isEmpty(), qPrintable(callsWhileUp.join(' ')));
        QCOMPARE(slotWhileUp, QStringLiteral("----"));
        QCOMPARE(waiting, (QStringList{"OpenUri", "PlayPause"}));
        QVERIFY(CommandsDone());
        RunPostedEvents();
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + b, "Play", "Pause"}));
        QCOMPARE(Slot(1), b);
        QCOMPARE(Slot(2), QStringLiteral("----"));
        QVERIFY(mpris_->Gate().Waiting().isEmpty());
    }

    // A call that was on its way when a box opened is older than one that came while it
    // was up: the newer one is kept, whatever order they reach the gate in. (The box here
    // has no loop of its own; the held command still runs once it is gone.)
    void laterCallKeepsItsPlace() {
        desktop::BusCommandGate gate;
        QStringList ran;
        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        gate.Submit("OpenUri", [&] { ran << "a"; });
        box.show();
        gate.Submit("OpenUri", [&] { ran << "b"; });
        QTRY_COMPARE(gate.Pending(), 1);
        RunPostedEvents();
        QCOMPARE(gate.Waiting(), QStringList{"OpenUri"});
        QVERIFY(ran.isEmpty());
        box.hide();
        QTRY_VERIFY(gate.Pending() == 0 && !ran.isEmpty());
        RunPostedEvents();
        QCOMPARE(ran, QStringList{"b"});
    }

    // A box's loop, on its way out once the box has gone, still runs every event posted
    // before: a command queued before the box opened waits until that loop has ended.
    void aCommandQueuedBelowALoopWaitsForItsEnd() {
        desktop::BusCommandGate gate;
        const int base = QThread::currentThread()->loopLevel();
        QList<int> ranAt;
        gate.Submit("OpenUri", [&] { ranAt << QThread::currentThread()->loopLevel(); });
        QEventLoop closing;
        QTimer::singleShot(0, &closing, &QEventLoop::quit);
        closing.exec();
        QTRY_COMPARE_WITH_TIMEOUT(ranAt.size(), 1, 5000);
        QCOMPARE(ranAt.front(), base);
        QCOMPARE(gate.Pending(), 0);
    }

    // Ten thousand Opens of missing files and as many PlayPause calls, none waiting for
    // its answer: every call is answered, one box is up at a time and none opens inside
    // another, memory stays bounded, and the player answers a click afterwards. The user
    // answers the boxes once the flood is over, or each as it comes while it goes on (a
    // held Open then runs as its box closes, never inside it).
    void floodFromAnotherProgram_data() {
        QTest::addColumn<bool>("answerDuring");
        QTest::newRow("boxes answered after") << false;
        QTest::newRow("boxes answered as they come") << true;
    }
    void floodFromAnotherProgram() {
        QFETCH(bool, answerDuring);
        constexpr int kCount = 10000;
        start(media::CreateGstMediaDevice());
        RealErrorBox real;
        QTemporaryDir scratch;
        const QString gone = scratch.filePath(QStringLiteral("gone"));  // never made

        // Idle as after a first use: the media framework loaded by one failed Open.
        mainWindow->mediaDevice->SetFileName(busflood::MissingFile(gone, -1).toStdString());
        QVERIFY_THROWS_EXCEPTION(Failure, OpenNow(*mainWindow->mediaDevice));
        QVERIFY(CommandsDone());
        RunPostedEvents();
        const qint64 idleKb = StatusKb("VmRSS:");
        QVERIFY(ResetPeakMemory());
        BoxWatch watch;

        QProcess flood;
        flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bool over = false;
        QObject::connect(&flood, &QProcess::finished, [&] { over = true; });
        // The user answers whatever box is up once the flood is over.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (over || answerDuring) BoxWatch::AnswerOk();
        });
        user.start(10);
        flood.start(QCoreApplication::applicationFilePath(), busflood::FloodArguments(kService, kCount, gone));
        QVERIFY(flood.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(over && !UpNow() && !app::ErrorBoxOpen() && mpris_->Gate().Pending() == 0 && !ui::CommandsWaiting(),
                                 200000);
        const qint64 peakKb = StatusKb("VmHWM:");

        const busflood::FloodResult r = busflood::FloodResult::Parse(flood.readAllStandardOutput());
        QVERIFY(r.ok);
        QCOMPARE(r.sent, 2 * kCount);
        QCOMPARE(r.lost, 0);
        QVERIFY2(r.errors == 0, qPrintable(r.errorNames));
        QCOMPARE(r.replies, 2 * kCount);
        QVERIFY(r.askMs >= 0);

        QCOMPARE(watch.mostAtOnce, 1);
        QCOMPARE(watch.deepestLevel, watch.baseLevel + 1);
        // A file that cannot be read is named in the box and never reaches a slot.
        QVERIFY2(watch.texts.last().contains(busflood::MissingFile(gone, kCount - 1)),
                 qPrintable(watch.texts.last()));
        QCOMPARE(Slot(1), QStringLiteral("----"));
        if (!answerDuring) {
            // The first Open failed in a box; of all that came meanwhile only the last
            // one waited, and ran after it.
            QCOMPARE(watch.shown, 2);
            QVERIFY2(watch.texts.first().contains(busflood::MissingFile(gone, 0)),
                     qPrintable(watch.texts.first()));
        } else {
            QVERIFY(watch.shown >= 2);
        }
        qInfo("%d boxes", watch.shown);
        qInfo("idle %lld kB, peak %lld kB during the flood", idleKb, peakKb);
        QVERIFY2(peakKb - idleKb < 20 * 1024, qPrintable(QString::number(peakKb - idleKb)));

        QTest::mouseClick(mainWindow->aboutButton, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(aboutWindow->isVisible());
    }
};

int main(int argc, char** argv) {
    if (busflood::IsFloodProcess(argc, argv)) return busflood::RunFlood(argc, argv);
    app::Application app(argc, argv);
    BusCommandGateTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "BusCommandGateTest.moc"
