// The GStreamer media device against real media made by the test.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

#include "media/GstMediaDevice.h"
#include "media/GstRef.h"
#include "media/SparePlaybin.h"
#include "platform/Failure.h"
#include "support/AudioTap.h"
#include "support/Helpers.h"
#include "support/MediaFiles.h"
#include "support/Playback.h"
#include "support/TestMain.h"
#include "video/VideoPanel.h"

using media::MediaMode;
using namespace mediafiles;

namespace {

// Records what the device shows, and whether it ever called from another thread.
class RecordingSurface : public media::VideoSurface {
public:
    QImage frame;
    int frames = 0;
    QList<QRect> rects;
    int clears = 0;
    // Set once and never reset, so a single call from a wrong thread shows at the end of a test.
    bool offThread = false;

    void ShowFrame(const QImage& f) override {
        Check();
        frame = f;
        ++frames;
    }
    void SetPictureRect(const QRect& r) override {
        Check();
        rects << r;
    }
    void ClearPicture() override {
        Check();
        // Dropping the picture lets a test see through isNull that the clear came after the last
        // frame.
        frame = QImage();
        ++clears;
    }

private:
    void Check() {
        // The breach is noted instead of checked on the spot, because a failing test macro here
        // would only leave this function, and on the wrong thread.
        if (QThread::currentThread() != qApp->thread()) offThread = true;
    }
};

// Waits, with events running, until the position reaches `ms`.
bool WaitForPosition(media::MediaDevice& d, std::int32_t ms, int timeoutMs = 3000) {
    // Returns false when the time runs out. The position may already be past `ms` when this
    // returns, so callers read it again if they need the exact value.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (d.Position() >= ms) return true;
        QTest::qWait(2);
    }
    return false;
}

// Each channel may be off by up to 39, because lossy coding and colour conversion shift the values
// a little. Alpha is not compared.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

}  // namespace

class MediaDeviceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }
    std::string Name(const QString& name) const { return Path(name).toStdString(); }

    static constexpr quint32 kRed = 0xffff0000;
    static constexpr quint32 kBlue = 0xff0000ff;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(MakeWav(Path("tone.wav"), 300));
        QVERIFY(MakeMp3(Path("tone.mp3"), 300));
        QVERIFY(MakeMp3(Path("long.mp3"), 700));
        QVERIFY(MakeMp3(Path("cbr.mp3"), 4000, 128));
        QVERIFY(MakeMp3(Path("vbr.mp3"), 4000));
        QVERIFY(WriteFile(Path("note.mid"), MidiNote(250)));
        QVERIFY(MakeAvi(Path("red.avi"), 8, kRed));
        QVERIFY(MakeWmv(Path("blue.wmv"), 8, kBlue));
        QVERIFY(MakeWav(Path("seek.wav"), 3000));
        QVERIFY(WriteFile(Path("seek.mid"), MidiNote(3000)));
        QVERIFY(MakeAvi(Path("seek.avi"), 75, kRed));
    }

    // A seek sends the medium there in whatever state it is: Position stands at the
    // target at once, and playing goes on from it; outside the medium is its start or end;
    // at the end it stays halted. A synthesized MIDI stream cannot seek and plays on.
    void seeksEachFormat_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("seekable");
        QTest::newRow("wav") << "seek.wav" << true;
        QTest::newRow("mp3") << "cbr.mp3" << true;
        QTest::newRow("mid") << "seek.mid" << false;
        QTest::newRow("avi") << "seek.avi" << true;
    }
    void seeksEachFormat() {
        QFETCH(QString, file);
        QFETCH(bool, seekable);
        // Every first start counts as late: it makes a fresh output stream, which must start
        // where the medium was sent.
        media::GstDeviceOptions options;
        options.staleOutput = std::chrono::milliseconds(0);
        auto d = media::CreateGstMediaDevice(options);
        QVERIFY(!d->Seekable());
        d->SetFileName(Name(file));
        OpenNow(*d);
        if (!seekable) {
            PlayNow(*d);
            QVERIFY(WaitForPosition(*d, 200));  // the device has asked by now
            QVERIFY(!d->Seekable());
            d->Seek(2000);
            QVERIFY(d->Position() < 1000);
            QVERIFY(PlayToEnd(*d).monotonic);
            return;
        }
        QTRY_VERIFY(d->Seekable());
        const std::int32_t length = SettledLength(*d);
        const std::int32_t half = length / 2, quarter = length / 4;

        d->Seek(half);  // halted
        QCOMPARE(d->Position(), half);
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        PlayNow(*d);
        QVERIFY2(d->Position() >= half - 50, qPrintable(QString::number(d->Position())));
        QVERIFY(WaitForPosition(*d, half + 100));
        QVERIFY2(d->Position() < half + 1000, qPrintable(QString::number(d->Position())));

        d->Seek(quarter);  // playing, back
        QCOMPARE(d->Position(), quarter);
        QCOMPARE(d->Mode(), MediaMode::Playing);
        QVERIFY(WaitForPosition(*d, quarter + 100));
        QVERIFY2(d->Position() < half, qPrintable(QString::number(d->Position())));

        d->Seek(length + 5000);  // past the end: the end
        QTRY_COMPARE_WITH_TIMEOUT(d->Position(), length, 3000);
        QCOMPARE(d->Mode(), MediaMode::Stopped);

        d->Seek(-5);  // before the start, from the end: halted at the start
        QCOMPARE(d->Position(), 0);
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        const PlayRun run = PlayToEnd(*d);
        QVERIFY(run.reachedEnd);
        QVERIFY(run.elapsedMs >= length * 8 / 10);
    }

    void playsEachFormatToItsEnd_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("minLength");
        QTest::addColumn<int>("maxLength");
        // A playbin readied by a preroll of its own beforehand keeps nothing of it.
        QTest::addColumn<bool>("readied");
        for (const bool readied : {false, true}) {
            const char* how = readied ? " readied" : " new";
            QTest::addRow("wav%s", how) << "tone.wav" << 300 << 300 << readied;
            QTest::addRow("mp3%s", how) << "tone.mp3" << 250 << 400 << readied;
            QTest::addRow("mid%s", how) << "note.mid" << 240 << 400 << readied;
            QTest::addRow("avi%s", how) << "red.avi" << 300 << 340 << readied;
            QTest::addRow("wmv%s", how) << "blue.wmv" << 250 << 340 << readied;
        }
    }
    void playsEachFormatToItsEnd() {
        QFETCH(QString, file);
        QFETCH(int, minLength);
        QFETCH(int, maxLength);
        QFETCH(bool, readied);
        // Nothing readies a spare again before the medium plays.
        media::ReadySparePlaybin();
        QTRY_VERIFY_WITH_TIMEOUT(media::SparePlaybinReady(), 10000);
        if (!readied) media::TakeSparePlaybin();
        auto d = media::CreateGstMediaDevice();
        d->SetFileName(Name(file));
        OpenNow(*d);
        QCOMPARE(media::SparePlaybinReady(), false);
        QVERIFY(d->IsOpen());
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        QCOMPARE(d->Position(), 0);
        const std::int32_t length = SettledLength(*d);
        QVERIFY2(length >= minLength && length <= maxLength, qPrintable(QString::number(length)));
        QCOMPARE(d->Position(), 0);

        const PlayRun run = PlayToEnd(*d);
        QVERIFY(run.reachedEnd);
        QVERIFY(run.monotonic);
        QVERIFY(run.withinLength);
        // On the clock, sound card or not: the end comes no sooner than the medium lasts.
        QVERIFY2(run.elapsedMs >= length * 8 / 10, qPrintable(QString::number(run.elapsedMs)));
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        QCOMPARE(d->Length(), length);
        QTest::qWait(30);  // nothing more happens: the end holds
        QCOMPARE(d->Position(), length);

        // AutoRewind is on by default: Play at the end starts again from the start.
        PlayNow(*d);
        QCOMPARE(d->Mode(), MediaMode::Playing);
        QVERIFY(d->Position() < length / 2);
        QVERIFY(PlayToEnd(*d).reachedEnd);
    }

    // Longer than the parser reads ahead while prerolling, so it cannot know the length at
    // once: it is counted alongside playback, and exact before the strip's first band can
    // be due (a twenty-eighth of the medium).
    void lengthIsExactBeforeTheStripCanMove_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("constant bit rate") << "cbr.mp3";
        QTest::newRow("variable bit rate") << "vbr.mp3";
    }
    void lengthIsExactBeforeTheStripCanMove() {
        QFETCH(QString, file);
        auto d = media::CreateGstMediaDevice();
        d->SetFileName(Name(file));
        OpenNow(*d);
        // Meanwhile a length that the position cannot reach or pass.
        QVERIFY(d->Length() > 0);
        QCOMPARE(d->Position(), 0);
        const std::int32_t length = SettledLength(*d);
        QVERIFY2(length >= 3990 && length <= 4100, qPrintable(QString::number(length)));
        // Playing on does not trade it for a parser's estimate.
        PlayNow(*d);
        QVERIFY(WaitForPosition(*d, 300));
        QCOMPARE(d->Length(), length);
    }

    // However a medium starts, the next Open's playbin is readied once it plays.
    void eachStartReadiesTheNextPlaybin_data() {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("afterStop");
        QTest::newRow("first start") << false << false;
        QTest::newRow("repeat on") << true << false;
        QTest::newRow("start after a stop") << false << true;
    }
    void eachStartReadiesTheNextPlaybin() {
        QFETCH(bool, repeat);
        QFETCH(bool, afterStop);
        const auto noSpare = [] {
            media::ReadySparePlaybin();
            QTRY_VERIFY_WITH_TIMEOUT(media::SparePlaybinReady(), 10000);
            media::TakeSparePlaybin();
        };
        noSpare();
        auto d = media::CreateGstMediaDevice();
        d->SetFileName(Name("seek.wav"));
        d->SetRepeat(repeat);
        OpenNow(*d);
        if (afterStop) {
            PlayNow(*d);
            d->Stop();
            noSpare();
        }
        QVERIFY(!media::SparePlaybinReady());
        PlayNow(*d);
        QCOMPARE(d->Mode(), MediaMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(media::SparePlaybinReady(), 10000);
    }

    void withoutAutoRewindPlayStaysAtTheEnd() {
        auto d = media::CreateGstMediaDevice();
        d->SetAutoRewind(false);
        d->SetFileName(Name("tone.wav"));
        OpenNow(*d);
        QVERIFY(PlayToEnd(*d).reachedEnd);
        PlayNow(*d);
        QTest::qWait(50);  // nothing more happens: Play at the end starts nothing
        QCOMPARE(d->Position(), d->Length());
        QCOMPARE(d->Mode(), MediaMode::Stopped);
    }

    void pauseTogglesAndHoldsThePosition() {
        auto d = media::CreateGstMediaDevice();
        d->SetFileName(Name("long.mp3"));
        OpenNow(*d);
        PauseNow(*d);  // stopped: nothing
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        PlayNow(*d);
        QVERIFY(WaitForPosition(*d, 150));
        PauseNow(*d);
        QCOMPARE(d->Mode(), MediaMode::Paused);
        const std::int32_t held = d->Position();
        QTest::qWait(150);  // nothing more happens: a paused position holds
        QCOMPARE(d->Position(), held);
        QVERIFY(held >= 150 && held < 500);
        PauseNow(*d);  // resumes
        QCOMPARE(d->Mode(), MediaMode::Playing);
        QVERIFY(WaitForPosition(*d, held + 50));
        PauseNow(*d);
        PlayNow(*d);  // also resumes from where it paused
        QVERIFY(d->Position() >= held);
        const PlayRun run = PlayToEnd(*d);
        QVERIFY(run.reachedEnd);
        QVERIFY(run.monotonic);
        PauseNow(*d);  // ended by itself: nothing
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        QCOMPARE(d->Position(), d->Length());
    }

    void stopHoldsAndPreviousRewinds() {
        auto d = media::CreateGstMediaDevice();
        d->SetFileName(Name("long.mp3"));
        OpenNow(*d);
        PlayNow(*d);
        QVERIFY(WaitForPosition(*d, 150));
        d->Stop();
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        const std::int32_t held = d->Position();
        QTest::qWait(100);  // nothing more happens: a stopped position holds
        QCOMPARE(d->Position(), held);
        // The rewind is done on the device's worker, which reports it.
        int reports = 0;
        d->SetChangeListener([&] { ++reports; });
        d->Previous();
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        QCOMPARE(d->Position(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(reports >= 2, 10000);  // the call's, and the rewind's once done
        QCOMPARE(d->Position(), 0);
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        const PlayRun run = PlayToEnd(*d);
        QVERIFY(run.reachedEnd);
        QVERIFY(run.elapsedMs >= d->Length() * 8 / 10);  // from the start again

        // At the end, Stop keeps the end and Previous clears it.
        d->Stop();
        QCOMPARE(d->Position(), d->Length());
        d->Previous();
        QCOMPARE(d->Position(), 0);
        QCOMPARE(d->Mode(), MediaMode::Stopped);
    }

    void timeFormatStaysMilliseconds() {
        auto d = media::CreateGstMediaDevice();
        d->SetTimeFormat(1);  // never fails, even with nothing open
        d->SetFileName(Name("tone.wav"));
        OpenNow(*d);
        d->SetTimeFormat(1);
        QCOMPARE(d->TimeFormat(), 0);
        QCOMPARE(d->Length(), 300);
    }

    void withNoMediumOnlyTheQueriesAnswer() {
        auto d = media::CreateGstMediaDevice();
        auto check = [&](const char* when) {
            QVERIFY2(!d->IsOpen(), when);
            for (const std::function<void()>& op : std::initializer_list<std::function<void()>>{
                     [&] { d->Play({}); }, [&] { d->Pause({}); }, [&] { d->Stop(); }, [&] { d->Previous(); }})
                QCOMPARE(FailureText(op), QString(media::kNoDeviceOpen));
            QCOMPARE(FailureText([&] { d->Length(); }), QString(media::kNoDeviceOpen));
            QCOMPARE(FailureText([&] {
                         d->Position();
                         d->SetDisplayRect(QRect(0, 0, 275, 165));
                         d->SetTimeFormat(1);
                         d->TimeFormat();
                     }),
                     QString());
            QCOMPARE(d->Mode(), MediaMode::NotReady);
        };
        check("fresh");
        d->SetFileName(Name("tone.wav"));
        OpenNow(*d);
        d->Close();
        check("closed");
        OpenNow(*d);
        d->SetFileName(Name("missing.wav"));
        QVERIFY(!FailureText([&] { OpenNow(*d); }).isEmpty());
        check("refused after an open medium");
        d->SetFileName("");
        const QString noName = FailureText([&] { OpenNow(*d); });
        qInfo().noquote() << "no name ->" << noName;
        QVERIFY(!noName.isEmpty());
        check("no name");
    }

    void videoReachesTheSurfaceAtTheDisplayRect_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("avi") << "red.avi" << kRed;
        QTest::newRow("wmv") << "blue.wmv" << kBlue;
    }
    void videoReachesTheSurfaceAtTheDisplayRect() {
        QFETCH(QString, file);
        QFETCH(quint32, colour);
        RecordingSurface surface;
        auto d = media::CreateGstMediaDevice();
        d->SetDisplay(&surface);
        d->SetFileName(Name(file));
        OpenNow(*d);
        // The picture keeps its own size until a rectangle is set.
        QCOMPARE(surface.rects, QList<QRect>{QRect(0, 0, 64, 48)});
        QTRY_VERIFY(surface.frames > 0);  // the prerolled picture
        QCOMPARE(surface.frame.size(), QSize(64, 48));
        QVERIFY(Near(surface.frame.pixel(32, 24), colour));
        d->SetDisplayRect(QRect(0, 0, 275, 165));
        d->SetDisplayRect(QRect(0, 0, 275, 165));
        QCOMPARE(surface.rects.last(), QRect(0, 0, 275, 165));
        QCOMPARE(surface.rects.size(), 2);
        const int prerolled = surface.frames;
        QVERIFY(PlayToEnd(*d).reachedEnd);
        QTRY_VERIFY(surface.frames > prerolled);
        QCOMPARE(surface.clears, 0);
        d->Close();
        QCOMPARE(surface.clears, 1);
        QVERIFY(surface.frame.isNull());

        // An audio medium leaves the surface alone.
        d->SetFileName(Name("tone.wav"));
        OpenNow(*d);
        d->SetDisplayRect(QRect(1, 2, 3, 4));
        QVERIFY(PlayToEnd(*d).reachedEnd);
        d->Close();
        QCOMPARE(surface.rects.size(), 2);
        QCOMPARE(surface.clears, 1);
        QVERIFY(!surface.offThread);
    }

    void videoPanelFitsThePictureWhateverTheRectangle() {
        video::VideoPanel panel(nullptr);
        panel.resize(385, 369);
        auto d = media::CreateGstMediaDevice();
        d->SetDisplay(&panel);
        d->SetFileName(Name("red.avi"));
        OpenNow(*d);
        QTRY_VERIFY(!panel.Frame().isNull());
        // 64 x 48 fitted to 385 x 369: 385 x 288, 40 rows of white above and 41 below.
        for (const QRect& requested : {QRect(0, 0, 275, 165), QRect(0, 0, 400, 400)}) {
            d->SetDisplayRect(requested);
            QCOMPARE(panel.PictureRect(), requested);
            const QImage shot = panel.grab().toImage();
            for (QPoint in : {QPoint(0, 40), QPoint(384, 327), QPoint(192, 184)}) QVERIFY(Near(shot.pixel(in), kRed));
            for (QPoint out : {QPoint(0, 39), QPoint(384, 328), QPoint(192, 10)})
                QCOMPARE(shot.pixel(out), qRgb(255, 255, 255));
        }
        d->Close();
        QVERIFY(panel.Frame().isNull());
        QCOMPARE(panel.grab().toImage().pixel(192, 184), qRgb(255, 255, 255));
    }

    void midiSoundsWithTheSoundFont() {
        const std::string font = media::MidiSoundFont();
        QVERIFY(!font.empty());
        QVERIFY(QFile::exists(QString::fromStdString(font)));
        // The synthesizer's default gain is low; silence would be 0.
        for (auto [file, floor] : {std::pair{"note.mid", 300}, std::pair{"tone.wav", 10000}}) {
            AudioTap meter;
            media::GstDeviceOptions options;
            options.makeAudioSink = [&] { return meter.MakeSink(); };
            auto d = media::CreateGstMediaDevice(options);
            d->SetFileName(Name(file));
            OpenNow(*d);
            QVERIFY(PlayToEnd(*d).reachedEnd);
            QVERIFY2(meter.buffers > 0, file);
            QVERIFY2(meter.peak > floor, qPrintable(QString("%1 peak %2").arg(file).arg(meter.peak)));
        }
    }

    // An output with no volume of its own (here the tap) gets the device's through a
    // volume element; a volume set before the medium opens holds for it.
    void volumeScalesWhatTheOutputGets() {
        int peaks[2] = {};
        for (int half : {0, 1}) {
            AudioTap meter({.keep = true});
            media::GstDeviceOptions options;
            options.makeAudioSink = [&] { return meter.MakeSink(); };
            auto d = media::CreateGstMediaDevice(options);
            if (half) d->SetVolume(0.5);
            QCOMPARE(d->Volume(), half ? 0.5 : 1.0);
            d->SetFileName(Name("tone.wav"));
            OpenNow(*d);
            QVERIFY(PlayToEnd(*d).reachedEnd);
            // The prerolled first buffer went through before the volume was set.
            const std::vector<qint16> kept = meter.Kept();
            QVERIFY(kept.size() > 4000);
            for (size_t i = kept.size() / 2; i < kept.size(); ++i) peaks[half] = std::max(peaks[half], std::abs(int(kept[i])));
        }
        QVERIFY2(peaks[0] > 20000 && std::abs(peaks[1] - peaks[0] / 2) < peaks[0] / 50,
                 qPrintable(QString("%1, then %2").arg(peaks[0]).arg(peaks[1])));
    }

    void aMediumThatBreaksWhilePlayingComesToItsEnd() {
        // An output that fails from its fifth buffer on, as a device that goes away would.
        std::atomic<int> buffers{0};
        media::GstDeviceOptions options;
        options.makeAudioSink = [&] {
            GstElement* sink = gst_element_factory_make("appsink", nullptr);
            g_object_set(sink, "sync", TRUE, nullptr);
            GstAppSinkCallbacks cb{};
            cb.new_sample = [](GstAppSink* s, gpointer data) {
                gst_sample_unref(gst_app_sink_pull_sample(s));
                return static_cast<std::atomic<int>*>(data)->fetch_add(1) < 4 ? GST_FLOW_OK : GST_FLOW_ERROR;
            };
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, &buffers, nullptr);
            return sink;
        };
        auto d = media::CreateGstMediaDevice(options);
        d->SetFileName(Name("cbr.mp3"));
        OpenNow(*d);
        const std::int32_t length = d->Length();
        const PlayRun run = PlayToEnd(*d);
        QVERIFY(run.reachedEnd);
        QVERIFY(run.elapsedMs < length / 2);  // it broke long before the true end
        QCOMPARE(d->Mode(), MediaMode::Stopped);
        // Rewinding and playing again neither hangs nor loses the end.
        QElapsedTimer t;
        t.start();
        d->Previous();
        QCOMPARE(d->Position(), 0);
        QVERIFY(PlayToEnd(*d).reachedEnd);
        QVERIFY(t.elapsed() < length / 2);
    }

    void openGivesUpAtItsDeadline() {
        // A sink behind a closed valve never prerolls.
        media::GstDeviceOptions options;
        options.openDeadline = std::chrono::milliseconds(300);
        options.makeAudioSink = [] {
            return gst_parse_bin_from_description("valve drop=true ! fakesink", TRUE, nullptr);
        };
        auto d = media::CreateGstMediaDevice(options);
        d->SetFileName(Name("tone.wav"));
        QElapsedTimer t;
        t.start();
        QCOMPARE(FailureText([&] { OpenNow(*d); }), QString(media::kUnknownError));
        QVERIFY(t.elapsed() >= 250);
        QVERIFY(!d->IsOpen());
    }

    void badInputFailsClearlyOrPlays_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expect");  // 0 must fail, 1 must play, 2 either
        QFile good(Path("tone.wav"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray wav = good.readAll();
        QFile mp3File(Path("long.mp3"));
        QVERIFY(mp3File.open(QIODevice::ReadOnly));
        const QByteArray mp3 = mp3File.readAll();
        QFile shortMp3File(Path("tone.mp3"));
        QVERIFY(shortMp3File.open(QIODevice::ReadOnly));
        const QByteArray shortMp3 = shortMp3File.readAll();
        QRandomGenerator rng(20240611);
        QByteArray noise(8192, '\0');
        for (char& c : noise) c = char(rng.bounded(256));

        QByteArray lyingWav = wav.left(44 + 400);
        for (int i : {4, 40}) {  // RIFF and data sizes claim far more than there is
            lyingWav[i] = '\x00';
            lyingWav[i + 1] = '\x00';
            lyingWav[i + 2] = '\x00';
            lyingWav[i + 3] = '\x7f';
        }
        QByteArray hugeTempo;
        hugeTempo.append("\x00\xff\x51\x03\xff\xff\xff", 7);     // 16.7 s a beat
        hugeTempo.append("\x00\x90\x3c\x64", 4);
        hugeTempo.append("\xff\xff\xff\x7f\x80\x3c\x40", 7);     // the longest delta there is
        hugeTempo.append("\x00\xff\x2f\x00", 4);
        QByteArray endless;
        endless.append("\x00\x90\x3c\x64\x30\x80\x3c\x40", 8);  // and no end of track

        QTest::newRow("empty") << "empty.mp3" << QByteArray() << 0;
        QTest::newRow("noise mp3") << "noise.mp3" << noise << 2;
        QTest::newRow("noise wav") << "noise.wav" << noise << 2;
        QTest::newRow("noise mid") << "noise.mid" << noise << 2;
        QTest::newRow("truncated mp3") << "cut.mp3" << mp3.left(mp3.size() / 2) << 2;
        QTest::newRow("wav with lying header") << "lying.wav" << lyingWav << 2;
        QTest::newRow("midi huge tempo") << "tempo.mid" << Midi(hugeTempo) << 2;
        QTest::newRow("midi endless track") << "endless.mid" << Midi(endless, 0x7fffffff) << 2;
        QTest::newRow("midi header only") << "header.mid" << Midi({}).left(14) << 2;
        QTest::newRow("directory") << "folder.mp3" << QByteArray("<dir>") << 0;
        QTest::newRow("fifo") << "pipe.mp3" << QByteArray("<fifo>") << 0;
        QTest::newRow("device") << "zero.mp3" << QByteArray("<device>") << 0;
        QTest::newRow("missing") << "nothing here.mp3" << QByteArray("<none>") << 0;
        QTest::newRow("spaces") << "a b  c.wav" << wav << 1;
        QTest::newRow("hash") << "#1 hit#.wav" << wav << 1;
        QTest::newRow("percent") << "100%25 %.wav" << wav << 1;
        QTest::newRow("question") << "why?.wav" << wav << 1;
        QTest::newRow("czech") << "Příliš žluťoučký kůň úpěl ďábelské ódy.wav" << wav << 1;
        QTest::newRow("czech folder") << "složka/čeština.wav" << wav << 1;
        // The name's extension only orders the sniffing: it is never trusted.
        QTest::newRow("wave named mp3") << "wave.mp3" << wav << 1;
        QTest::newRow("mp3 named wav") << "mpeg.wav" << shortMp3 << 1;
    }
    void badInputFailsClearlyOrPlays() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(int, expect);
        const QString path = Path("bad/" + file);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (bytes == "<dir>")
            QVERIFY(QDir().mkpath(path));
        else if (bytes == "<fifo>")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (bytes == "<device>")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (bytes != "<none>")
            QVERIFY(WriteFile(path, bytes));

        RecordingSurface surface;
        auto d = media::CreateGstMediaDevice();
        d->SetDisplay(&surface);
        d->SetFileName(path.toStdString());
        QElapsedTimer t;
        t.start();
        const QString failure = FailureText([&] { OpenNow(*d); });
        QVERIFY2(t.elapsed() < 10000 + 2000, "Open kept to its deadline");
        if (!failure.isEmpty()) {
            qInfo().noquote() << file << "->" << failure;
            QVERIFY2(expect != 1, qPrintable(failure));
            QVERIFY(!d->IsOpen());
            // GStreamer's message only: no source file, function or element path.
            QVERIFY2(!failure.contains(".c(") && !failure.contains("/Gst") && !failure.contains('\n'),
                     qPrintable(failure));
        } else {
            qInfo().noquote() << file << "-> opened, length" << d->Length();
            QVERIFY2(expect != 0, "opened");
            QVERIFY(d->Length() >= 0);
            const PlayRun run = PlayToEnd(*d, 600);
            QVERIFY(run.withinLength);
            if (expect == 1) QVERIFY(run.reachedEnd);
        }
        // The device is still good for the next file.
        d->SetFileName(Name("tone.wav"));
        OpenNow(*d);
        QVERIFY(PlayToEnd(*d).reachedEnd);
        QVERIFY(!surface.offThread);
    }

    // What plays is the file Open opened, whatever its name comes to mean afterwards.
    void theOpenedFileIsThePlayedFile_data() {
        QTest::addColumn<QString>("after");
        QTest::newRow("deleted") << "delete";
        QTest::newRow("renamed") << "rename";
        QTest::newRow("a FIFO in its place") << "fifo";
    }
    void theOpenedFileIsThePlayedFile() {
        QFETCH(QString, after);
        const QString path = Path("moving.mp3");
        QFile::remove(path);
        QFile::remove(Path("moved.mp3"));
        QVERIFY(QFile::copy(Path("long.mp3"), path));
        // Every first start counts as late: it makes its output anew from the file.
        media::GstDeviceOptions options;
        options.staleOutput = std::chrono::milliseconds(0);
        auto d = media::CreateGstMediaDevice(options);
        d->SetFileName(path.toStdString());
        OpenNow(*d);
        const std::int32_t length = d->Length();
        if (after != "rename") QVERIFY(QFile::remove(path));
        if (after == "rename") QVERIFY(QFile::rename(path, Path("moved.mp3")));
        if (after == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const PlayRun run = PlayToEnd(*d, 5000);
        QVERIFY(run.reachedEnd);
        QVERIFY2(run.elapsedMs >= length * 8 / 10, qPrintable(QString::number(run.elapsedMs)));
        QFile::remove(path);
    }

    // Another process renames a FIFO over the file and the file back, again and again,
    // while the player opens it: every Open returns at once, playing the file or refusing
    // the FIFO with the device's text.
    void aFifoSwappedInDuringOpenNeverHolds() {
        const QString dir = Path("race");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::copy(Path("tone.mp3"), dir + "/good.mp3"));
        QVERIFY(QFile::copy(Path("tone.mp3"), dir + "/song.mp3"));
        QProcess swapper;
        swapper.setWorkingDirectory(dir);
        swapper.start("sh", {"-c", "while :; do mkfifo f; mv -f f song.mp3; cp good.mp3 n; mv -f n song.mp3; done"});
        QVERIFY(swapper.waitForStarted());
        auto d = media::CreateGstMediaDevice();
        d->SetFileName((dir + "/song.mp3").toStdString());
        int opened = 0, refused = 0;
        QElapsedTimer total;
        total.start();
        while ((opened < 3 || refused < 3) && total.elapsed() < 30000) {
            QElapsedTimer t;
            t.start();
            const QString failure = FailureText([&] { OpenNow(*d); });
            QVERIFY2(t.elapsed() < 2000, qPrintable(QString("Open took %1 ms").arg(t.elapsed())));
            if (failure.isEmpty()) {
                ++opened;
                QVERIFY(d->Length() > 0);
            } else {
                ++refused;
                QVERIFY(!d->IsOpen());
                QVERIFY2(!failure.contains('\n') && !failure.isEmpty(), qPrintable(failure));
            }
        }
        swapper.kill();
        swapper.waitForFinished();
        QVERIFY2(opened >= 3 && refused >= 3, qPrintable(QString("%1 opened, %2 refused").arg(opened).arg(refused)));
    }

    void openCloseCyclesLeaveNothingBehind() {
        // DROVIX_MEDIA_CYCLES=1000 under ASan or valgrind is the leak check.
        const int cycles = qEnvironmentVariableIsSet("DROVIX_MEDIA_CYCLES")
                               ? qEnvironmentVariableIntValue("DROVIX_MEDIA_CYCLES")
                               : 20;
        GstElement* sink = nullptr;
        media::GstDeviceOptions options;
        options.makeAudioSink = [&] {
            if (sink) gst_object_unref(sink);
            sink = gst_element_factory_make("fakesink", nullptr);
            g_object_set(sink, "sync", TRUE, nullptr);
            return GST_ELEMENT(gst_object_ref(sink));
        };
        RecordingSurface surface;
        {
            auto d = media::CreateGstMediaDevice(options);
            d->SetDisplay(&surface);
            for (int i = 0; i < cycles; ++i) {
                d->SetFileName(Name(i % 2 ? "red.avi" : "tone.mp3"));
                OpenNow(*d);
                if (i % 4 == 1) PlayNow(*d);
                QCoreApplication::processEvents();
                d->Close();
                QVERIFY(!d->IsOpen());
            }
            // The same with the device's own choice of audio output.
            auto plain = media::CreateGstMediaDevice();
            for (int i = 0; i < cycles / 2; ++i) {
                plain->SetFileName(Name(i % 2 ? "note.mid" : "tone.wav"));
                OpenNow(*plain);
                plain->Close();
            }
            // Pictures queued before Close never arrive after it.
            const int shown = surface.frames;
            RunPostedEvents();
            QCOMPARE(surface.frames, shown);

            // The program's end with a video playing: the device closes it.
            d->SetFileName(Name("red.avi"));
            OpenNow(*d);
            PlayNow(*d);
            QVERIFY(WaitForPosition(*d, 50));
        }
        QCOMPARE(surface.clears, cycles / 2 + 1);
        // Only the test's own reference is left, and the sink was stopped.
        QTRY_COMPARE(GST_OBJECT_REFCOUNT_VALUE(sink), 1);
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(sink, &state, nullptr, 0);
        QCOMPARE(state, GST_STATE_NULL);
        gst_object_unref(sink);
        QVERIFY(!surface.offThread);
    }
};

DROVIX_TEST_MAIN(MediaDeviceTest)
#include "MediaDeviceTest.moc"
