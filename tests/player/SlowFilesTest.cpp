// Media on a share that answers late or not at all, served by a FUSE filesystem the test
// starts: the windows keep answering, a click made meanwhile takes its turn once the file is
// open, a read that hangs holds no more than its own thread and descriptor, and the program
// quits whatever a read does.
#include <gst/gst.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include "desktop/FileArguments.h"
#include "media/FileReader.h"
#include "media/GstMediaDevice.h"
#include "platform/Background.h"
#include "support/MediaFiles.h"
#include "support/Playback.h"
#include "support/ProcessStats.h"
#include "support/SlowFs.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"

namespace {

const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.drovix");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Clicks Open and chooses `file`, without waiting for the medium.
void ChooseInOpen(const QString& file) {
    AnswerFileDialog(file);
    QTest::mouseClick(mainWindow->openButton, Qt::LeftButton, {}, QPoint(5, 5));
}

bool Halted() { return mainWindow->playButton->InputEnabled() && !mainWindow->pauseButton->InputEnabled(); }

}  // namespace

class SlowFilesTest : public QObject {
    Q_OBJECT

    SlowFs fs_;
    QTemporaryDir local_;

private slots:
    void initTestCase() {
        if (const QString why = SlowFs::SkipReason(); !why.isEmpty()) QSKIP(qPrintable(why));
        QVERIFY(mediafiles::MakeWav(local_.filePath("long.wav"), 4000));
        QVERIFY(mediafiles::MakeWav(fs_.Source("hang-tone.wav"), 1500));
        QVERIFY(mediafiles::MakeWav(fs_.Source("hang-quit.wav"), 1500));
        QVERIFY(mediafiles::MakeWav(fs_.Source("hang-held.wav"), 800));
        QVERIFY(mediafiles::MakeWav(fs_.Source("hangopen-tone.wav"), 800));
        QVERIFY2(fs_.Start(), qPrintable(fs_.Error()));
    }
    void cleanupTestCase() { fs_.Stop(); }

    void aClickWhileAFilePreparesTakesItsTurnOnceItIsOpen() {
        fs_.Hold();
        WindowSetFixture p(media::CreateGstMediaDevice());
        mainWindow->show();
        p.open(local_.filePath("long.wav"));
        QVERIFY(mainWindow->pauseButton->InputEnabled());

        // The command returns while the file's first read hangs.
        ChooseInOpen(fs_.Served("hang-tone.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(fs_.Waiting("hang-tone.wav"), 10000);
        QVERIFY(mainWindow->mediaDevice->Preparing());
        // Ticks meanwhile leave the controls as the last command set them.
        RunPostedEvents();
        QVERIFY(mainWindow->pauseButton->InputEnabled() && !mainWindow->playButton->InputEnabled());

        QTest::mouseClick(mainWindow->pauseButton, Qt::LeftButton, {}, QPoint(5, 5));
        RunPostedEvents();
        QVERIFY(ui::CommandsWaiting());
        QVERIFY(p.errors.texts.isEmpty());

        // Once it is open Open plays it, then the held Pause pauses it.
        fs_.Release();
        QVERIFY(CommandsDone());
        QCOMPARE(QString::fromStdString(mainWindow->mediaDevice->FileName()), fs_.Served("hang-tone.wav"));
        QCOMPARE(mainWindow->mediaDevice->Mode(), media::MediaMode::Paused);
        QVERIFY(Halted());
        QVERIFY2(p.errors.texts.isEmpty(), qPrintable(p.errors.texts.join('\n')));
    }

    void aReadThatHangsHoldsOnlyItsOwnThreadAndDescriptor() {
        fs_.Hold();
        QVERIFY(mediafiles::MakeWav(fs_.Source("hang-held.wav"), 800));
        QVERIFY(mediafiles::MakeWav(fs_.Source("hangopen-tone.wav"), 800));
        media::GstDeviceOptions options;
        options.openDeadline = std::chrono::milliseconds(800);
        options.makeAudioSink = [] {
            GstElement* sink = gst_element_factory_make("fakesink", nullptr);
            g_object_set(sink, "sync", TRUE, nullptr);
            return sink;
        };
        WindowSetFixture p(media::CreateGstMediaDevice(options));
        // GStreamer's own threads and files, once, before counting.
        p.open(local_.filePath("long.wav"));
        mainWindow->StopClick();
        mainWindow->mediaDevice->Close();
        // What stays is the device's own worker.
        QTRY_COMPARE_WITH_TIMEOUT(platform::BackgroundJobs() + media::FileReader::Running(), 1, 10000);
        const int threads = processstats::ThreadCount(), descriptors = processstats::DescriptorCount();

        // Each Open gives up at its deadline; the thread stuck in the read stays, alone.
        constexpr int kOpens = 3;
        for (int i = 1; i <= kOpens; ++i) {
            ChooseInOpen(fs_.Served("hang-held.wav"));
            QTRY_COMPARE_WITH_TIMEOUT(p.errors.texts.size(), i, 10000);
            QCOMPARE(p.errors.texts.last(), QString("Unknown error code."));
            QVERIFY(CommandsDone());
        }
        QVERIFY(!mainWindow->mediaDevice->IsOpen());
        const int stuck = platform::BackgroundJobs() + media::FileReader::Running() - 1;
        qInfo("while the reads hang: %d stuck, %+d threads, %+d descriptors", stuck, processstats::ThreadCount() - threads,
              processstats::DescriptorCount() - descriptors);
        QVERIFY(stuck <= kOpens);
        QVERIFY(processstats::ThreadCount() - threads <= kOpens);
        QVERIFY(processstats::DescriptorCount() - descriptors <= kOpens);

        // Nothing is left once the reads return.
        fs_.Release();
        QTRY_COMPARE_WITH_TIMEOUT(platform::BackgroundJobs() + media::FileReader::Running(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(processstats::ThreadCount() <= threads && processstats::DescriptorCount() <= descriptors, 10000);
    }

    // Files handed over from a share whose open hangs: the look at them gives up at its
    // deadline and names them, and the commands go on.
    void aHandOverWhoseFilesDoNotAnswerEndsAtItsDeadline() {
        fs_.Hold();
        WindowSetFixture p;
        desktop::OpenHandedOverFiles(*mainWindow, {fs_.Served("hangopen-tone.wav")});
        QTRY_VERIFY_WITH_TIMEOUT(fs_.Waiting("hangopen-tone.wav"), 10000);
        QVERIFY(ui::CommandsWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(p.errors.texts.size(), 1, 20000);
        QCOMPARE(p.errors.texts.front(), "Nelze přečíst:\n" + fs_.Served("hangopen-tone.wav") + ": neodpovídá.");
        QVERIFY(CommandsDone());
        QVERIFY(p.dev->calls.isEmpty());
        fs_.Release();
    }

    // The file comes over the bus, or is named on the command line (and so prepared before
    // any window exists).
    void theProgramQuitsWhateverAReadDoes_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("opened over the bus") << false;
        QTest::newRow("named at the start") << true;
    }
    void theProgramQuitsWhateverAReadDoes() {
        QFETCH(bool, named);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) QSKIP("no session bus");
        fs_.Hold();
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(DROVIX_PROGRAM, named ? QStringList{fs_.Served("hang-quit.wav")} : QStringList{});
        QVERIFY(player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(kPlayer), 10000);

        if (!named) {
            QDBusInterface mpris(kPlayer, kPath, "org.mpris.MediaPlayer2.Player", bus);
            const QDBusMessage opened =
                mpris.call("OpenUri", QUrl::fromLocalFile(fs_.Served("hang-quit.wav")).toString(QUrl::FullyEncoded));
            QCOMPARE(opened.type(), QDBusMessage::ReplyMessage);
        }
        QTRY_VERIFY_WITH_TIMEOUT(fs_.Waiting("hang-quit.wav"), 10000);

        // Its windows answer the bus while the read hangs.
        QDBusInterface props(kPlayer, kPath, "org.freedesktop.DBus.Properties", bus);
        qint64 slowest = 0;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            const QDBusReply<QDBusVariant> status = props.call("Get", "org.mpris.MediaPlayer2.Player", "PlaybackStatus");
            QVERIFY2(status.isValid(), qPrintable(status.error().message()));
            slowest = std::max(slowest, t.elapsed());
        }
        qInfo("a property read while the read hangs: at most %lld ms", slowest);

        // Quit: the bus name goes at once; the process ends once the read returns.
        QDBusInterface root(kPlayer, kPath, "org.mpris.MediaPlayer2", bus);
        root.call("Quit");
        QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(kPlayer), 3000);
        QCOMPARE(player.state(), QProcess::Running);
        fs_.Release();
        QVERIFY(player.waitForFinished(5000));
        QCOMPARE(player.exitCode(), 0);
    }
};

DROVIX_TEST_MAIN(SlowFilesTest)
#include "SlowFilesTest.moc"
