// MIDI files sound as FluidSynth plays them as written: each file is written byte by byte,
// rendered by FluidSynth's own player straight from the file, and played by the device
// (through its re-timed stream) into a tap, with the same soundfont; then the loudness of
// every note, and of the quiet after a note that ends, is compared window by window.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <vector>

#include "media/GstMediaDevice.h"
#include "support/AudioTap.h"
#include "support/MediaFiles.h"
#include "support/Playback.h"
#include "support/TestMain.h"

using namespace mediafiles;

namespace {

// 96 ticks a beat at 120 beats a minute: 192 ticks a second.
constexpr int kTicksPerSecond = 192;
quint32 Ticks(int ms) { return quint32(ms * kTicksPerSecond / 1000); }

// A sustained instrument (drawbar organ) on channel 1: a note's level holds until it is
// released and falls quickly after.
QByteArray Organ() { return MidiEvent(0, QByteArray("\xc0\x10", 2)); }
QByteArray Channel(char status, int key, int value) {
    QByteArray b(1, status);
    b.append(char(key)).append(char(value));
    return b;
}
QByteArray On(quint32 delta, int key, int velocity) { return MidiEvent(delta, Channel(char(0x90), key, velocity)); }
QByteArray Off(quint32 delta, int key) { return MidiEvent(delta, Channel(char(0x80), key, 0x40)); }
QByteArray End(quint32 delta) { return MidiEvent(delta, QByteArray("\xff\x2f\x00", 3)); }
QByteArray Conductor() { return MidiTempo(0, 500000) + Organ() + End(0); }
// Middle C at full velocity for the first 400 ms: what every other window is measured against.
QByteArray Reference() { return On(0, 60, 120) + Off(Ticks(400), 60) + End(0); }

struct Window {
    int fromMs, toMs;
};

// Mono samples, one channel's worth per frame (the channels averaged).
struct Render {
    std::vector<double> samples;
    int rate = 0;
    double Db(Window w) const {
        const std::size_t from = std::size_t(qint64(w.fromMs) * rate / 1000);
        const std::size_t to = std::min(samples.size(), std::size_t(qint64(w.toMs) * rate / 1000));
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
        const double rms = to > from ? std::sqrt(sum / double(to - from)) : 0;
        return 20 * std::log10(std::max(rms, 1e-9));
    }
};

quint32 Le(const QByteArray& b, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | quint8(b[at + i]);
    return v;
}

// A 16-bit PCM WAVE file as FluidSynth writes it.
Render ReadWave(const QString& path) {
    QFile f(path);
    Render r;
    if (!f.open(QIODevice::ReadOnly)) return r;
    const QByteArray b = f.readAll();
    int channels = 0;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype len = qsizetype(Le(b, at + 4, 4));
        if (id == "fmt " && len >= 16) {
            channels = int(Le(b, at + 10, 2));
            r.rate = int(Le(b, at + 12, 4));
        } else if (id == "data" && channels > 0) {
            const qsizetype frames = std::min(len, b.size() - at - 8) / (2 * channels);
            for (qsizetype i = 0; i < frames; ++i) {
                double sum = 0;
                for (int ch = 0; ch < channels; ++ch) sum += qint16(Le(b, at + 8 + (i * channels + ch) * 2, 2));
                r.samples.push_back(sum / channels / 32768.0);
            }
        }
        at += 8 + len + (len & 1);
    }
    return r;
}

}  // namespace

Q_DECLARE_METATYPE(Window)

class MidiRenderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString soundFont_;
    QString fluidsynth_;

    Render FluidSynthRender(const QString& midi) {
        const QString wav = midi + ".fluidsynth.wav";
        QProcess p;
        p.start(fluidsynth_, {"-n", "-i", "-q", "-g", "1.0", "-r", "44100", "-T", "wav", "-O", "s16", "-F", wav,
                              soundFont_, midi});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
        return ReadWave(wav);
    }

    Render DeviceRender(const QString& midi) {
        AudioTap tap({.sync = false, .channels = 1, .loudAbove = 0, .keep = true});
        media::GstDeviceOptions options;
        options.makeAudioSink = [&] { return tap.MakeSink(); };
        auto d = media::CreateGstMediaDevice(options);
        d->SetFileName(midi.toStdString());
        OpenNow(*d);
        if (!PlayToEnd(*d, 20000).reachedEnd) return {};
        d->Close();
        Render r;
        r.rate = tap.keptRate();
        for (qint16 v : tap.Kept()) r.samples.push_back(v / 32768.0);
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        soundFont_ = QString::fromStdString(media::MidiSoundFont());
        QVERIFY2(soundFont_.endsWith("TimGM6mb.sf2"), "timgm6mb-soundfont is missing (scripts/install-deps.sh run)");
        fluidsynth_ = QStandardPaths::findExecutable("fluidsynth");
        QVERIFY2(!fluidsynth_.isEmpty(), "fluidsynth is missing (scripts/install-deps.sh test)");
    }

    // The first window of each row is the reference note's; a window FluidSynth renders
    // quiet (the note has ended) must be quiet in the player too.
    void notesSoundAsWritten_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<Window>>("windows");

        // Two tracks strike E at one moment: the later strike is the one heard.
        QTest::newRow("soft strike, then a loud one at one moment")
            << SmfFile(1, 96, {Conductor(), Reference(), On(Ticks(500), 64, 40) + End(Ticks(400)),
                               On(Ticks(500), 64, 120) + Off(Ticks(400), 64) + End(0)})
            << QList<Window>{{100, 350}, {600, 850}};
        QTest::newRow("loud strike, then a soft one at one moment")
            << SmfFile(1, 96, {Conductor(), Reference(), On(Ticks(500), 64, 120) + End(Ticks(400)),
                               On(Ticks(500), 64, 40) + Off(Ticks(400), 64) + End(0)})
            << QList<Window>{{100, 350}, {600, 850}};
        // A repeated note: released and struck again softly at one moment, then held.
        QTest::newRow("release and a soft strike at one moment")
            << SmfFile(0, 96, {MidiTempo(0, 500000) + Organ() + On(0, 60, 120) + Off(Ticks(500), 60) + On(0, 60, 40) +
                               Off(Ticks(400), 60) + End(Ticks(100))})
            << QList<Window>{{100, 350}, {600, 850}};
        // Struck, released and struck again at one tick: the note sounds on.
        QTest::newRow("on, off, on at one tick")
            << SmfFile(1, 96, {Conductor(), Reference(),
                               On(Ticks(500), 64, 120) + Off(0, 64) + On(0, 64, 120) + Off(Ticks(400), 64) + End(0)})
            << QList<Window>{{100, 350}, {600, 850}};
        // Released, struck and released again at one tick: the note ends there.
        QTest::newRow("off, on, off at one tick")
            << SmfFile(0, 96, {MidiTempo(0, 500000) + Organ() + On(0, 67, 120) + Off(Ticks(500), 67) +
                               On(0, 67, 120) + Off(0, 67) + End(Ticks(1200))})
            << QList<Window>{{100, 400}, {900, 1600}};
    }
    void notesSoundAsWritten() {
        QFETCH(QByteArray, file);
        QFETCH(QList<Window>, windows);
        const QString path = dir_.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + ".mid");
        QVERIFY(WriteFile(path, file));
        const Render truth = FluidSynthRender(path);
        QVERIFY2(truth.rate == 44100 && !truth.samples.empty(), "FluidSynth rendered nothing");
        const Render played = DeviceRender(path);
        QVERIFY2(played.rate > 0 && !played.samples.empty(), "the device played nothing");

        const double truthRef = truth.Db(windows[0]);
        const double playedRef = played.Db(windows[0]);
        QVERIFY2(truthRef > -40 && playedRef > -40, qPrintable(QString("reference %1 / %2 dB").arg(truthRef).arg(playedRef)));
        for (const Window& w : windows.mid(1)) {
            const double expected = truth.Db(w) - truthRef;
            const double got = played.Db(w) - playedRef;
            const QString what = QString("%1-%2 ms: FluidSynth %3 dB, player %4 dB against the reference")
                                     .arg(w.fromMs)
                                     .arg(w.toMs)
                                     .arg(expected, 0, 'f', 1)
                                     .arg(got, 0, 'f', 1);
            qInfo("%s", qPrintable(what));
            if (expected < -40)
                QVERIFY2(got < -35, qPrintable(what));
            else
                QVERIFY2(std::abs(got - expected) <= 3, qPrintable(what));
        }
    }
};

DROVIX_TEST_MAIN(MidiRenderTest)
#include "MidiRenderTest.moc"
