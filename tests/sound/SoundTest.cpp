// The whole player on a sound server of the test's own: what the user hears, taken from
// a recording of the null sink's monitor.
#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <map>
#include <optional>
#include <unistd.h>

#include "app/WindowSet.h"
#include "media/GstMediaDevice.h"
#include "media/MediaDevice.h"
#include "player/MainWindow.h"
#include "player/MainWindowLayout.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsStore.h"
#include "platform/CleanText.h"
#include "support/Helpers.h"
#include "support/MediaFiles.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Picture.h"

using namespace std::chrono_literals;
using sound::Clock;

namespace {

// What the user is promised: a start is heard within half a second, a halt is quiet
// within 0.3 s. The recording places a sound by the arrival of what followed it, so up to
// parec's delivery late (20 ms fragments, more on a loaded machine): that much is allowed on top.
constexpr auto kDelivery = 100ms;
constexpr auto kHeardWithin = 500ms + kDelivery;
constexpr auto kQuietWithin = 300ms + kDelivery;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The voluntary context switches so far of every thread but the GUI thread (which also
// takes the recording in): each is a wake-up after a sleep.
std::map<QString, qint64> WakeUps() {
    std::map<QString, qint64> counts;
    const QString gui = QString::number(getpid());
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == gui) continue;
        QFile status("/proc/self/task/" + task + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        QString name;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) name = line.mid(5).trimmed();
            if (line.startsWith("voluntary_ctxt_switches:")) counts[task + " " + name] = line.mid(24).trimmed().toLongLong();
        }
    }
    return counts;
}

// Wake-ups a second of the player's other threads while the event loop runs for `span`.
double IdleWakeUpsPerSecond(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    const auto before = WakeUps();
    loop.exec();
    // A thread that ended meanwhile woke no more than it had; a new one counts whole.
    qint64 woken = 0;
    for (const auto& [task, count] : WakeUps()) {
        const auto old = before.find(task);
        const qint64 d = count - (old == before.end() ? 0 : old->second);
        if (d > 0) qInfo("  %s: %lld", qPrintable(task), d);
        woken += d;
    }
    return double(woken) * 1000.0 / double(span.count());
}

void Event(QByteArray& e, quint32 delta, std::initializer_list<int> bytes) {
    QByteArray b;
    for (int v : bytes) b.append(char(v));
    e += mediafiles::MidiEvent(delta, b);
}

// A one-voice piano tune at velocity 100: eight notes of a quarter second each.
QByteArray OneVoiceTune() {
    QByteArray e;
    e.append("\x00\xff\x51\x03\x07\xa1\x20", 7);  // 192 ticks a second
    Event(e, 0, {0xc0, 0});
    const int notes[] = {60, 62, 64, 65, 67, 69, 67, 64, 62, 60, 64, 67};
    for (int n : notes) {
        Event(e, 0, {0x90, n, 100});
        Event(e, 48, {0x80, n, 64});
    }
    Event(e, 0, {0xff, 0x2f, 0});
    return mediafiles::Midi(e);
}

// An organ holding one chord for 1.2 s: a sound that neither swells nor fades, so a hole
// between two passes is heard as one.
QByteArray HeldOrgan() {
    QByteArray e;
    e.append("\x00\xff\x51\x03\x07\xa1\x20", 7);
    Event(e, 0, {0xc0, 19});
    for (int n : {60, 64, 67}) Event(e, 0, {0x90, n, 100});
    bool first = true;
    for (int n : {60, 64, 67}) {
        Event(e, first ? 230 : 0, {0x80, n, 64});
        first = false;
    }
    Event(e, 0, {0xff, 0x2f, 0});
    return mediafiles::Midi(e);
}

// Sixteen channels, each a different instrument (channel 10 the drums), striking
// four-note chords at full velocity together, again and again.
QByteArray DenseArrangement() {
    QByteArray e;
    e.append("\x00\xff\x51\x03\x07\xa1\x20", 7);
    for (int ch = 0; ch < 16; ++ch) {
        if (ch != 9) Event(e, 0, {0xc0 | ch, (ch * 8) % 128});
        Event(e, 0, {0xb0 | ch, 7, 127});  // channel volume full
    }
    for (int beat = 0; beat < 8; ++beat) {
        const int root = 36 + (beat % 4) * 5;
        for (int ch = 0; ch < 16; ++ch)
            for (int k : {0, 4, 7, 12}) Event(e, 0, {0x90 | ch, ch == 9 ? 35 + (k % 12) : root + k + (ch % 4) * 12, 127});
        bool first = true;
        for (int ch = 0; ch < 16; ++ch)
            for (int k : {0, 4, 7, 12}) {
                Event(e, first ? 48 : 0, {0x80 | ch, ch == 9 ? 35 + (k % 12) : root + k + (ch % 4) * 12, 0});
                first = false;
            }
    }
    Event(e, 96, {0xff, 0x2f, 0});
    return mediafiles::Midi(e);
}

}  // namespace

class SoundTest : public QObject {
    Q_OBJECT
    sound::SoundServer server_;
    std::optional<sound::MonitorRecording> rec_;
    std::unique_ptr<WindowSetFixture> p_;
    QTemporaryDir media_;
    QString tone_, shortTone_, otherTone_, tune_, dense_, organ_, longTone_, titled_;

    Clock::time_point open(const QString& file) {
        const auto t = Clock::now();
        p_->open(file);
        return t;
    }
    Clock::time_point click(QWidget* button) {
        const auto t = Clock::now();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        return t;
    }
    // Lets the program run (its monitor ticking) until the recording covers `until`.
    bool runUntil(Clock::time_point until) {
        while (Clock::now() < until) {
            QTest::qWait(10);
            rec_->Pump();
        }
        return rec_->WaitUntilRecorded(until + 30ms);
    }
    // Sound from the promise after `t` on, unbroken for `hold` (what played before `t` may
    // stop on the way). A hole shorter than 50 ms (a seek back to the start) is not
    // silence to a listener.
    QString heard(Clock::time_point t, Clock::duration hold = 400ms) {
        const auto from = t + kHeardWithin, to = from + hold;
        if (!runUntil(to)) return "the recording stalled";
        const QString timeline = " [" + rec_->Timeline(t - 500ms, to) + "]";
        for (auto w = from; w + 50ms <= to; w += 50ms) {
            if (rec_->LevelDb(w, w + 50ms) >= -40) continue;
            const auto late = rec_->FirstSound(w, to);
            return (late ? QString("silent until %1 ms").arg(Ms(*late - t))
                         : QString("silent at %1 ms").arg(Ms(w - t))) + timeline;
        }
        return {};
    }
    // Quiet from the promise after `t` until `until`.
    QString quiet(Clock::time_point t, Clock::time_point until) {
        if (!runUntil(until)) return "the recording stalled";
        if (const auto last = rec_->LastSound(t + kQuietWithin, until))
            return QString("still sounding %1 ms after [%2]").arg(Ms(*last - t)).arg(rec_->Timeline(t - 500ms, until));
        return {};
    }

    QStringList faults_;
    // Every step is checked and reported; the test fails at its end with all of them.
    void expect(const char* what, const QString& fault) {
        ++step_;
        if (!fault.isEmpty()) faults_ << QString("step %1, %2: %3").arg(step_).arg(what, fault);
    }
    int step_ = 0;

private slots:
    void initTestCase() {
        // No sound server is a broken test machine, never a reason to pass, unless the
        // install scripts left this one out on purpose.
        if (!server_.SkipReason().isEmpty()) QSKIP(qPrintable(server_.SkipReason()));
        qInfo("on %s", qPrintable(sound::ServerName(server_.Kind())));
        QVERIFY2(server_.Start(), qPrintable("cannot start a " + sound::ServerName(server_.Kind()) +
                                             " server: " + server_.Error()));
        rec_.emplace();
        QVERIFY2(rec_->Start(), qPrintable("cannot record the null sink's monitor with parec: " + rec_->Error()));
        tone_ = media_.filePath("tone.wav");
        shortTone_ = media_.filePath("short.wav");
        otherTone_ = media_.filePath("other.mp3");
        tune_ = media_.filePath("tune.mid");
        dense_ = media_.filePath("dense.mid");
        QVERIFY(mediafiles::MakeWav(tone_, 6000));
        QVERIFY(mediafiles::MakeWav(shortTone_, 1200));
        QVERIFY(mediafiles::MakeMp3(otherTone_, 4000, 128));
        QVERIFY(mediafiles::WriteFile(tune_, OneVoiceTune()));
        QVERIFY(mediafiles::WriteFile(dense_, DenseArrangement()));
        organ_ = media_.filePath("organ.mid");
        QVERIFY(mediafiles::WriteFile(organ_, HeldOrgan()));
        longTone_ = media_.filePath("long.wav");
        QVERIFY(mediafiles::MakeWav(longTone_, 20000));
        titled_ = media_.filePath("titled.mp3");
        QFile mp3(otherTone_);
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        QVERIFY(mediafiles::WriteFile(titled_, mediafiles::Id3Tag("Noční píseň", "Někdo") + mp3.readAll()));
    }
    void cleanupTestCase() {
        rec_.reset();
        server_.Stop();
    }
    void init() {
        p_ = std::make_unique<WindowSetFixture>(media::CreateGstMediaDevice());
        mainWindow->show();
    }
    void cleanup() {
        const QStringList faults = faults_;
        faults_.clear();
        step_ = 0;
        p_.reset();
        // Nothing of one test may sound into the next.
        if (rec_) runUntil(Clock::now() + 100ms);
        QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join('\n')));
    }

    void everyStartIsHeardAndEveryHaltIsQuiet() {
        // Each step in turn on the same player; the track is long enough for all of them.
        auto t = open(tone_);
        expect("Open", heard(t));
        t = click(mainWindow->pauseButton);
        expect("Pause", quiet(t, t + 2000ms));
        t = click(mainWindow->playButton);
        expect("Play after Pause", heard(t));
        t = click(mainWindow->stopButton);
        expect("Stop", quiet(t, t + 2000ms));
        t = click(mainWindow->playButton);
        expect("Play after Stop", heard(t));
        t = click(mainWindow->pauseButton);
        expect("Pause", quiet(t, t + 700ms));
        t = click(mainWindow->pauseButton);
        expect("Pause again resumes", heard(t));
        t = open(otherTone_);
        expect("Open while another track plays", heard(t, 800ms));
        t = click(mainWindow->stopButton);
        expect("Stop", quiet(t, t + 700ms));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void playAfterTheEndAndTheRepeatAreHeard() {
        auto t = open(shortTone_);
        expect("Open", heard(t));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->Playing(), 5000);
        const auto ended = Clock::now();
        // Quiet from the end on, give or take the recording's delivery.
        expect("the end", quiet(ended - kQuietWithin + kDelivery, ended + 2000ms));
        // Its tail too: an output that drops what it still holds at the end cuts it short.
        const auto first = rec_->FirstSound(t, ended), last = rec_->LastSound(t, ended + 2000ms);
        expect("the whole track", first && last && *last - *first >= 1200ms - kDelivery
                                      ? QString()
                                      : "[" + rec_->Timeline(t, ended + 500ms) + "]");
        t = click(mainWindow->playButton);
        expect("Play after the end", heard(t));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->Playing(), 5000);
        t = click(mainWindow->playButton);
        expect("Play after the end again at once", heard(t));
        t = click(mainWindow->stopButton);
        expect("Stop", quiet(t, t + 600ms));

        p_->settings("Set2=1\n");
        t = open(shortTone_);
        expect("Open with repeat", heard(t));
        // The track runs 1.2 s; where its first round falls silent, the second is heard
        // within the promise.
        const auto onset = rec_->FirstSound(t, t + 3000ms).value_or(t);
        QVERIFY(runUntil(onset + 1600ms));
        auto end = onset + 1000ms;
        while (end < onset + 1600ms && rec_->LevelDb(end, end + 50ms) >= -40) end += 50ms;
        expect("the repeat", heard(end, 600ms));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    // Each pass of a repeated tone follows the last with no hole, and the monitor still
    // sees every end: the strip goes back to band 1 and the controls stay playing.
    void theRepeatHasNoGap_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("allowedMs");
        QTest::newRow("wav") << shortTone_ << 1200 << 0.5;
        // The encoder's delay and padding where the decoder leaves them in: at most
        // 576 + 529 samples and one frame's padding.
        QTest::newRow("mp3") << otherTone_ << 4000 << 52.0;
        QTest::newRow("midi") << organ_ << 1198 << 0.5;
    }
    void theRepeatHasNoGap() {
        QFETCH(QString, file);
        QFETCH(int, ms);
        QFETCH(double, allowedMs);
        p_->settings("Set2=1\n");
        const auto t = open(file);
        expect("Open with repeat", heard(t));
        const auto onset = rec_->FirstSound(t, t + 3000ms);
        QVERIFY2(onset, "the first pass is never heard");
        // Every end sets the halted controls and then the playing ones.
        QSignalSpy controls(mainWindow, &MainWindow::ControlsChanged);
        const auto until = *onset + std::chrono::milliseconds(ms * 2 + ms / 2);
        QVERIFY(runUntil(until));
        const double gap = rec_->LongestQuietMs(*onset + 100ms, until - 100ms);
        qInfo("longest hole over two ends: %.2f ms", gap);
        QVERIFY2(gap <= allowedMs, qPrintable(QString("a hole of %1 ms [%2]").arg(gap).arg(rec_->Timeline(*onset, until))));
        QCOMPARE(controls.count(), 4);
        QVERIFY(mainWindow->strip.frame < player::kBands);
        QVERIFY(mainWindow->Playing());
        QVERIFY(!mainWindow->playItem->isEnabled());
        QVERIFY(p_->errors.texts.isEmpty());
    }

    // The option turned off after the device was told: the end's own reading wins and the
    // sound stops at once.
    void theRepeatTurnedOffLateStopsAtTheEnd_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << shortTone_;
        QTest::newRow("midi") << organ_;
    }
    void theRepeatTurnedOffLateStopsAtTheEnd() {
        QFETCH(QString, file);
        p_->settings("Set2=1\n");
        const auto t = open(file);
        expect("Open with repeat", heard(t));
        p_->settings("Set2=0\n");
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow->Playing(), 5000);
        const auto ended = Clock::now();
        expect("the end", quiet(ended - kQuietWithin + kDelivery, ended + 1500ms));
        QVERIFY(mainWindow->playItem->isEnabled());
        QCOMPARE(mainWindow->mediaDevice->Position(), mainWindow->mediaDevice->Length());
        const auto again = click(mainWindow->playButton);
        expect("Play after the end", heard(again));
    }

    // A MIDI file comes round on the synthesizer that played it: paused and played in a later
    // pass, it goes on from where it was, and the passes after that still come round.
    void aMidiPausedInALaterPassGoesOnFromThere() {
        p_->settings("Set2=1\n");
        QSignalSpy controls(mainWindow, &MainWindow::ControlsChanged);
        expect("Open with repeat", heard(open(organ_)));
        auto& device = *mainWindow->mediaDevice;
        QTRY_VERIFY_WITH_TIMEOUT(controls.count() >= 2, 5000);  // one end and its Play
        QTRY_VERIFY_WITH_TIMEOUT(device.Position() >= 300, 3000);
        auto t = click(mainWindow->pauseButton);
        expect("Pause", quiet(t, t + 600ms));
        const std::int32_t at = device.Position();
        t = click(mainWindow->playButton);
        QVERIFY(CommandsDone());
        const std::int32_t now = device.Position();
        expect("from where it was", now >= at && now < at + 400 ? QString()
                                                              : QString("at %1 ms, was at %2 ms").arg(now).arg(at));
        expect("Play", heard(t, 300ms));
        const int before = controls.count();
        QTRY_VERIFY_WITH_TIMEOUT(controls.count() >= before + 2, 3000);  // round again
        expect("the pass after", heard(Clock::now(), 300ms));
        QVERIFY(mainWindow->Playing());
        QVERIFY(p_->errors.texts.isEmpty());
    }

    // Stopped or paused, the player sleeps: no thread of its own wakes up; the next start
    // is still heard at once.
    void stoppedAndPausedSleep_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << longTone_;
        QTest::newRow("mp3") << otherTone_;
        QTest::newRow("midi") << tune_;
    }
    void stoppedAndPausedSleep() {
        QFETCH(QString, file);
        auto t = open(file);
        expect("Open", heard(t));
        for (QWidget* halt : {static_cast<QWidget*>(mainWindow->stopButton), static_cast<QWidget*>(mainWindow->pauseButton)}) {
            if (halt == mainWindow->pauseButton) {
                t = click(mainWindow->playButton);
                expect("Play", heard(t));
            }
            t = click(halt);
            expect("the halt", quiet(t, t + 700ms));
            const double rate = IdleWakeUpsPerSecond(3000ms);
            qInfo("%s: %.2f wake-ups a second", halt == mainWindow->stopButton ? "stopped" : "paused", rate);
            expect("asleep", rate < 0.5 ? QString() : QString("%1 wake-ups a second").arg(rate));
        }
        t = click(mainWindow->playButton);
        expect("Play after the sleep", heard(t));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void openWithoutStartThenPlayAndPlaylistSelection() {
        p_->settings("Set1=0\n");
        auto t = open(tone_);
        // Long enough a wait that a stream left waiting since its preroll would start late.
        expect("Open without start", quiet(t - kQuietWithin, t + 1500ms));
        t = click(mainWindow->playButton);
        expect("Play after Open", heard(t));
        // A playlist selection opens and plays the file at once, while this one plays.
        playlistWindow->RecordOpenedFile(otherTone_);
        t = click(playlistWindow->slot1);
        expect("playlist selection while playing", heard(t, 800ms));
        t = click(mainWindow->stopButton);
        expect("Stop", quiet(t, t + 600ms));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void midiIsLoudEnoughAndNeverClips() {
        auto t = open(tune_);
        expect("MIDI Open", heard(t));
        const auto onset = rec_->FirstSound(t, t + 3000ms).value_or(t);
        // The tune lasts 3 s; its body is what a listener hears as its level.
        QVERIFY(runUntil(onset + 2600ms));
        const double tuneDb = rec_->LevelDb(onset, onset + 2500ms);
        qInfo("one voice at velocity 100: %.1f dBFS RMS, peak %.1f dBFS", tuneDb,
              rec_->PeakDb(onset, onset + 2500ms));
        QVERIFY2(tuneDb > -30, qPrintable(QString::number(tuneDb)));

        t = open(dense_);
        expect("dense MIDI Open", heard(t));
        QVERIFY(runUntil(t + 2800ms));
        const double denseDb = rec_->LevelDb(t, t + 2800ms), densePeak = rec_->PeakDb(t, t + 2800ms);
        qInfo("sixteen channels of chords at full velocity: %.1f dBFS RMS, peak %.2f dBFS", denseDb, densePeak);
        // Full scale is where 16-bit samples clip.
        QVERIFY2(densePeak < -0.1, qPrintable(QString::number(densePeak)));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void openWhilePlayingSilencesTheOldTrackAtOnce() {
        auto t = open(tone_);
        expect("Open", heard(t));
        // Opened without a start: whatever the new file costs, the old one is not heard on.
        p_->settings("Set1=0\n");
        t = open(otherTone_);
        QVERIFY(runUntil(t + 1000ms));
        if (const auto last = rec_->LastSound(t + 100ms + kDelivery, t + 1000ms))
            expect("the old track after Open", QString("still sounding %1 ms after [%2]")
                                                   .arg(Ms(*last - t))
                                                   .arg(rec_->Timeline(t - 500ms, t + 1000ms)));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    // Tags and names with terminal escapes, bidi overrides and a 10 MiB title: the file
    // is heard, and the stream's name is the cleaned text, capped.
    void hostileTextNamesTheStreamClean() {
        const auto inputs = [&] { return server_.Pactl({"list", "sink-inputs"}); };
        const QString titled = media_.filePath("hostile.mp3");
        QFile mp3(otherTone_);
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        const QString title = QStringLiteral("\x1b[31mRed\u202eevil\u202d3pm.exe\n") + QString(10 << 20, 'x');
        QVERIFY(mediafiles::WriteFile(titled, mediafiles::Id3Tag(title, "\x1b[0mSomeone") + mp3.readAll()));
        auto t = open(titled);
        expect("a file with a 10 MiB title", heard(t));
        const QString cleanTitle =
            (QStringLiteral("[31mRedevil3pm.exe ") + QString(10 << 20, 'x')).left(qsizetype(platform::kCleanTextMaxChars));
        QTRY_VERIFY2_WITH_TIMEOUT(inputs().contains("media.name = \"" + cleanTitle.toUtf8() + "\""),
                                  inputs().left(2000).constData(), 3000);
        checkIdentity(inputs(), cleanTitle);
        // No title: the file's name, cleaned the same way.
        const QString named = media_.filePath(QStringLiteral("\u202eevil\u202d\x1b[2Jtone.wav"));
        QVERIFY(QFile::copy(tone_, named));
        t = open(named);
        expect("a file with a hostile name", heard(t));
        QTRY_VERIFY2_WITH_TIMEOUT(inputs().contains("media.name = \"evil[2Jtone.wav\""), inputs().constData(), 3000);
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void theStreamIsNamedForMixers() {
        const auto inputs = [&] { return server_.Pactl({"list", "sink-inputs"}); };
        open(tone_);
        QTRY_VERIFY2_WITH_TIMEOUT(inputs().contains("media.name = \"tone.wav\""), inputs().constData(), 3000);
        checkIdentity(inputs(), "tone.wav");
        // The title from the tags names the stream, alone.
        open(titled_);
        QTRY_VERIFY2_WITH_TIMEOUT(inputs().contains("media.name = \"Noční píseň\""), inputs().constData(), 3000);
        checkIdentity(inputs(), "Noční píseň");
        QCOMPARE(QString::fromStdString(mainWindow->mediaDevice->Tags().artist), QString("Někdo"));
    }

    // Last: it takes the server away and brings new ones.
    // A server gone for good while the track plays: the controls halt at once, where the
    // track stood; Play then fails with the device's text, and sounds once a server answers.
    void aLostOutputHaltsTheControls() {
        loseTheServerWhilePlaying();
        if (QTest::currentTestFailed()) return;
        auto& device = *mainWindow->mediaDevice;
        Clock::time_point t;
        QVERIFY(!mainWindow->pauseItem->isEnabled());
        QVERIFY(!mainWindow->Playing());
        QCOMPARE(device.Mode(), media::MediaMode::Stopped);
        const std::int32_t at = device.Position();
        QVERIFY2(at >= 300 && at < device.Length(), qPrintable(QString::number(at)));
        click(mainWindow->playButton);
        QTRY_COMPARE_WITH_TIMEOUT(p_->errors.texts, QStringList{media::kNoSoundServer}, 3000);
        QVERIFY(mainWindow->playItem->isEnabled());
        QVERIFY2(server_.Start(), qPrintable(server_.Error()));
        rec_.emplace();
        QVERIFY(rec_->Start());
        t = click(mainWindow->playButton);
        expect("Play once a server answers again", heard(t));
        QVERIFY(device.Position() >= at);
    }

    // A server back a while after it went: the track that played plays on by itself, from
    // about where it stopped, and the controls follow.
    void aServerBackSoonPlaysOnByItself() {
        loseTheServerWhilePlaying();
        if (QTest::currentTestFailed()) return;
        auto& device = *mainWindow->mediaDevice;
        Clock::time_point t;
        const std::int32_t at = device.Position();
        // Away for as long as the device's own attempt at a new output takes to fail.
        QTRY_VERIFY_WITH_TIMEOUT(!device.Preparing(), 5000);
        QVERIFY2(server_.Start(), qPrintable(server_.Error()));
        rec_.emplace();
        QVERIFY(rec_->Start());
        t = Clock::now();
        expect("played on", heard(t));
        QVERIFY(mainWindow->pauseItem->isEnabled());
        QVERIFY(mainWindow->Playing());
        QCOMPARE(device.Mode(), media::MediaMode::Playing);
        QVERIFY(device.Position() >= at);
        QVERIFY2(p_->errors.texts.isEmpty(), qPrintable(p_->errors.texts.join('\n')));
    }

    void aServerThatComesBackIsPlayedOnWithoutReopening() {
        // What plays is what was opened: the file is gone from its folder from the start.
        const QString gone = media_.filePath("gone.wav");
        QVERIFY(QFile::copy(longTone_, gone));
        auto t = open(gone);
        expect("Open", heard(t));
        QVERIFY(QFile::remove(gone));
        auto& device = *mainWindow->mediaDevice;

        // Playing when the server goes: Pause, then Play goes on from about there.
        QTRY_VERIFY_WITH_TIMEOUT(device.Position() >= 300, 3000);
        const std::int32_t before = device.Position();
        restart();
        click(mainWindow->pauseButton);
        t = click(mainWindow->playButton);
        expect("Pause then Play after a restart", heard(t));
        expect("from where it was", device.Position() >= before ? QString()
                                                                 : QString("at %1 ms, was at %2 ms")
                                                                       .arg(device.Position())
                                                                       .arg(before));
        checkIdentity(server_.Pactl({"list", "sink-inputs"}), "gone.wav");
        // Playing: Stop, then Play.
        restart();
        click(mainWindow->stopButton);
        t = click(mainWindow->playButton);
        expect("Stop then Play after a restart", heard(t));
        // Paused when the server goes.
        t = click(mainWindow->pauseButton);
        expect("Pause", quiet(t, t + 600ms));
        restart();
        t = click(mainWindow->playButton);
        expect("Play of a paused track after a restart", heard(t));
        // Stopped when the server goes.
        t = click(mainWindow->stopButton);
        expect("Stop", quiet(t, t + 600ms));
        restart();
        t = click(mainWindow->playButton);
        expect("Play of a stopped track after a restart", heard(t));
        QVERIFY2(p_->errors.texts.isEmpty(), qPrintable(p_->errors.texts.join('\n')));

        // No server at all: the Play that cannot sound says so.
        click(mainWindow->stopButton);
        rec_.reset();
        server_.Stop(true);
        const auto before2 = Clock::now();
        click(mainWindow->playButton);
        QTRY_COMPARE_WITH_TIMEOUT(p_->errors.texts, QStringList{media::kNoSoundServer}, 3000);
        QVERIFY(Clock::now() - before2 < 3s);
        QVERIFY(mainWindow->playButton->isEnabled());
        QVERIFY2(server_.Start(), qPrintable(server_.Error()));
        rec_.emplace();
        QVERIFY(rec_->Start());
        t = click(mainWindow->playButton);
        expect("Play once a server answers again", heard(t));
        checkIdentity(server_.Pactl({"list", "sink-inputs"}), "gone.wav");
    }

private:
    // A long track heard playing, then its server gone for good; the controls have halted.
    void loseTheServerWhilePlaying() {
        expect("Open", heard(open(longTone_)));
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow->mediaDevice->Position() >= 300, 3000);
        rec_.reset();
        server_.Stop(true);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow->playItem->isEnabled(), 3000);
    }
    void restart() {
        rec_.reset();
        server_.Stop(true);
        QVERIFY2(server_.Start(), qPrintable("cannot start the server again: " + server_.Error()));
        rec_.emplace();
        QVERIFY(rec_->Start());
    }
    // What a desktop mixer shows of the player's stream.
    void checkIdentity(const QByteArray& inputs, const QString& name) {
        for (const QString& line : {QString("application.name = \"Drovix Player\""), QString("application.id = \"drovix\""),
                                    QString("application.icon_name = \"drovix\""), QString("media.role = \"music\""),
                                    QString("media.name = \"%1\"").arg(name)})
            QVERIFY2(QString::fromUtf8(inputs).contains(line), qPrintable(line + " not in\n" + inputs));
    }
};

DROVIX_TEST_MAIN(SoundTest)
#include "SoundTest.moc"
