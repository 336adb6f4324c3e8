// The files users really have, as the device plays them: MIDI files whose tempo changes
// (in any track), WAV files in the shapes Windows writes, 16-bit RGB AVI pictures. Each is
// made by the test, played on the clock through the real device, and checked for its
// Length, for where its sound ends and for the end of playback.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

#include "support/AudioTap.h"
#include "support/HostileMedia.h"
#include "support/MediaFiles.h"
#include "support/Playback.h"
#include "media/GstMediaDevice.h"
#include "media/MediaSource.h"
#include "media/MidiRetime.h"
#include "platform/Failure.h"
#include "support/TestMain.h"

using namespace mediafiles;

namespace {

// Note on and off of middle C on channel 1.
QByteArray NoteOn(quint32 delta) { return MidiEvent(delta, QByteArray("\x90\x3c\x64", 3)); }
QByteArray NoteOff(quint32 delta) { return MidiEvent(delta, QByteArray("\x80\x3c\x40", 3)); }
QByteArray EndOfTrack(quint32 delta) { return MidiEvent(delta, QByteArray("\xff\x2f\x00", 3)); }
QByteArray Piano() { return MidiEvent(0, QByteArray("\xc0\x00", 2)); }

// A sine tone of 8-bit samples (unsigned, as WAV stores them).
QByteArray U8Tone(int samples, int rate) {
    QByteArray b;
    for (int i = 0; i < samples; ++i) b.append(char(128 + int(100 * std::sin(2 * M_PI * 440 * i / rate))));
    return b;
}

}  // namespace

class MediaFormatsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The tempo map in numbers: each case's true length in microseconds, worked out by hand.
    void retimingFollowsTheTempoMap_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("trueUs");
        // 96 ticks at 0.5 s a beat, then 192 ticks at 0.125 s a beat set by the second of
        // three tracks, then 96 ticks of silence: 0.5 + 0.25 + 0.125 s.
        const QByteArray type1 = SmfFile(
            1, 96,
            {MidiTempo(0, 500000) + EndOfTrack(0), MidiTempo(96, 125000) + EndOfTrack(0),
             Piano() + NoteOn(0) + NoteOff(288) + EndOfTrack(96)});
        QTest::newRow("type 1, tempo in a later track") << type1 << qint64(875000);
        // One track: 0.25 s a beat for 96 ticks, then 0.5 s a beat; the note is still held
        // when the track ends 96 ticks later: 0.25 + 0.5 s.
        const QByteArray held =
            SmfFile(0, 96, {MidiTempo(0, 250000) + Piano() + NoteOn(0) + MidiTempo(96, 500000) + EndOfTrack(96)});
        QTest::newRow("type 0, held to the end") << held << qint64(750000);
        // Two tempo changes at one tick: the later one holds.
        const QByteArray same = SmfFile(
            1, 100, {MidiTempo(0, 1000000) + MidiTempo(0, 200000) + EndOfTrack(0), NoteOn(0) + NoteOff(100) + EndOfTrack(0)});
        QTest::newRow("two tempos at one tick") << same << qint64(200000);
        // 25 frames a second, 40 ticks a frame: a tick is a millisecond, tempo plays no part.
        const QByteArray smpte =
            SmfFile(0, 0xe728, {MidiTempo(0, 100000) + NoteOn(0) + NoteOff(500) + EndOfTrack(250)});
        QTest::newRow("SMPTE frames") << smpte << qint64(750000);
        // The same type 1 file inside a RIFF RMID wrapper.
        QByteArray rmid = RiffChunk("data", type1);
        rmid.prepend("RMID");
        rmid = RiffChunk("RIFF", rmid);
        QTest::newRow("RMID") << rmid << qint64(875000);
    }
    void retimingFollowsTheTempoMap() {
        QFETCH(QByteArray, file);
        QFETCH(qint64, trueUs);
        const auto retimed = media::RetimeMidi(std::string_view(file.constData(), std::size_t(file.size())));
        QVERIFY(retimed);
        QCOMPARE(retimed->durationUs, trueUs);
        // The result has one tempo, so reading it again gives its length to the tick.
        const auto again = media::RetimeMidi(retimed->bytes);
        QVERIFY(again);
        QVERIFY(std::abs(again->durationUs - trueUs) <= media::kRetimedTickUs / 2);
        QCOMPARE(QByteArray::fromStdString(retimed->bytes).count(QByteArray("\xff\x51\x03", 3)), 1);
    }

    // The tracks come out as one, in time order and at one moment in track order; a note
    // struck again on its key at the same moment is struck once.
    void retimedTracksMergeIntoOne() {
        const QByteArray key60 = MidiEvent(0, QByteArray("\x90\x3c\x64", 3));
        const QByteArray key64 = MidiEvent(0, QByteArray("\x90\x40\x64", 3));
        const QByteArray file = SmfFile(
            1, 96,
            {MidiTempo(0, 500000) + key60 + key60 + MidiEvent(96, QByteArray("\x80\x3c\x40", 3)) + EndOfTrack(0),
             key64 + MidiEvent(48, QByteArray("\x80\x40\x40", 3)) + EndOfTrack(0)});
        const auto retimed = media::RetimeMidi(std::string_view(file.constData(), std::size_t(file.size())));
        QVERIFY(retimed);
        const QByteArray out = QByteArray::fromStdString(retimed->bytes);
        QCOMPARE(out.mid(8, 4), QByteArray("\x00\x00\x00\x01", 4));  // format 0, one track
        QCOMPARE(out.count("MTrk"), 1);
        QCOMPARE(retimed->durationUs, qint64(500000));
        // Strikes: 60 then 64 at 0 (track order), 64 released at 0.25 s, 60 at 0.5 s.
        const qsizetype on60 = out.indexOf(QByteArray("\x90\x3c\x64", 3));
        const qsizetype on64 = out.indexOf(QByteArray("\x90\x40\x64", 3));
        const qsizetype off64 = out.indexOf(QByteArray("\x80\x40\x40", 3));
        const qsizetype off60 = out.indexOf(QByteArray("\x80\x3c\x40", 3));
        QVERIFY(on60 > 0 && on60 < on64 && on64 < off64 && off64 < off60);
        QCOMPARE(out.count(QByteArray("\x90\x3c\x64", 3)), 1);
    }

    // Files shaped to stall a synthesizer or a reader come out small and true.
    void hostileMidiComesOutLean() {
        const QByteArray tracks = hostilemedia::ManyTrackMidi(65535);
        const auto merged = media::RetimeMidi(std::string_view(tracks.constData(), std::size_t(tracks.size())));
        QVERIFY(merged);
        QCOMPARE(merged->durationUs, qint64(500000));
        QCOMPARE(QByteArray::fromStdString(merged->bytes).count("MTrk"), 1);
        const QByteArray chord = hostilemedia::SimultaneousNotesMidi(1'000'000);
        const auto struck = media::RetimeMidi(std::string_view(chord.constData(), std::size_t(chord.size())));
        QVERIFY(struck);
        QCOMPARE(struck->durationUs, qint64(500000));
        // One strike and one release for each of the 128 keys it uses.
        QVERIFY(struck->bytes.size() < 128 * 2 * 4 + 64);
    }

    void damagedMidiIsReadAsFarAsItGoes_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        const QByteArray good = SmfFile(0, 96, {MidiTempo(0, 500000) + NoteOn(0) + NoteOff(96) + EndOfTrack(0)});
        QTest::newRow("truncated track") << good.left(good.size() - 5) << true;
        QByteArray lying = good;
        lying[18] = char(0x7f);  // the track claims about two gigabytes
        QTest::newRow("track longer than the file") << lying << true;
        QTest::newRow("running status with no status")
            << SmfFile(0, 96, {MidiEvent(0, QByteArray("\x3c\x40", 2)) + EndOfTrack(0)}) << true;
        QTest::newRow("delta of five bytes")
            << SmfFile(0, 96, {QByteArray("\x81\x81\x81\x81\x81\x00\x90\x3c\x40", 9)}) << true;
        QTest::newRow("meta longer than the track")
            << SmfFile(0, 96, {QByteArray("\x00\xff\x01\x8f\xff\xff\x7f", 7)}) << true;
        QTest::newRow("header only") << good.left(14) << false;
        QTest::newRow("short header") << good.left(10) << false;
        QTest::newRow("division zero") << SmfFile(0, 0, {EndOfTrack(0)}) << false;
        QTest::newRow("not midi") << QByteArray("MThx and then some bytes") << false;
    }
    void damagedMidiIsReadAsFarAsItGoes() {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        const auto retimed = media::RetimeMidi(std::string_view(file.constData(), std::size_t(file.size())));
        QCOMPARE(bool(retimed), readable);
        if (retimed) QVERIFY(retimed->durationUs >= 0 && retimed->durationUs < 2'000'000);
    }

    // Length, the end of playback and the end of the sound against the truth.
    void playsToItsTrueEnd_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("trueMs");
        QTest::addColumn<int>("toleranceMs");
        QTest::addColumn<int>("soundUntilMs");  // the last note or sample is heard this late

        QTest::newRow("midi type 1, tempo in a later track")
            << "tempo.mid"
            << SmfFile(1, 96,
                       {MidiTempo(0, 500000) + EndOfTrack(0), MidiTempo(96, 125000) + EndOfTrack(0),
                        Piano() + NoteOn(0) + NoteOff(288) + EndOfTrack(96)})
            << 875 << 10 << 700;
        QTest::newRow("midi held note, tempo change")
            << "held.mid" << SmfFile(0, 96, {MidiTempo(0, 250000) + Piano() + NoteOn(0) + MidiTempo(96, 500000) + EndOfTrack(96)})
            << 750 << 10 << 700;

        // 8-bit mono at 11025 Hz, an odd number of samples and the pad byte after them.
        const int n = 3307;
        const QByteArray u8fmt = WaveFormat(1, 1, 11025, 11025, 1, 8, {}, false);
        const QByteArray tone = U8Tone(n, 11025);
        const int u8ms = n * 1000 / 11025;
        QTest::newRow("odd 8-bit with pad byte")
            << "odd.wav" << WaveFile({RiffChunk("fmt ", u8fmt), RiffChunk("data", tone)}) << u8ms << 2 << u8ms - 20;
        QTest::newRow("data before fmt, list between")
            << "order.wav"
            << WaveFile({RiffChunk("LIST", "INFOISFT" + QByteArray("\x03\0\0\0ab\0\0", 8)), RiffChunk("data", tone),
                         RiffChunk("fmt ", u8fmt)})
            << u8ms << 2 << u8ms - 20;
        // 8-bit stereo whose data ends in half a frame: every whole frame is heard.
        {
            const QByteArray mono = U8Tone(44100, 22050);
            QByteArray stereo;
            for (char c : mono) stereo.append(c).append(c);
            stereo.append(char(128));
            QTest::newRow("8-bit stereo, half a frame at the end")
                << "halfframe8.wav"
                << WaveFile({RiffChunk("fmt ", WaveFormat(1, 2, 22050, 44100, 2, 8, {}, false)), RiffChunk("data", stereo)})
                << 2000 << 2 << 1980;
        }
        const Encoded mulaw = EncodeTone("mulawenc", 8000, 2401);
        QVERIFY(mulaw.ok);
        QTest::newRow("mu-law, odd")
            << "mulaw.wav"
            << WaveFile({RiffChunk("fmt ", WaveFormat(7, 1, 8000, 8000, 1, 8)), RiffChunk("fact", "\x61\x09\0\0"),
                         RiffChunk("data", mulaw.bytes)})
            << 300 << 2 << 280;

        // ADPCM: a sample count that does not fill the last block; the fact chunk says it.
        for (auto [name, encoder, tag] : {std::tuple{"ima adpcm", "avenc_adpcm_ima_wav", 0x11},
                                          std::tuple{"ms adpcm", "avenc_adpcm_ms", 0x02}}) {
            const int samples = 9000;  // 0.408 s at 22050 Hz
            const Encoded adpcm = EncodeTone(encoder, 22050, samples);
            QVERIFY2(adpcm.ok && adpcm.blockAlign > 0, name);
            // Samples a block, as the encoders fill them.
            const int spb = tag == 0x11 ? (adpcm.blockAlign - 4) * 2 + 1 : (adpcm.blockAlign - 7) * 2 + 2;
            QByteArray extra;
            extra.append(char(spb & 0xff));
            extra.append(char(spb >> 8));
            if (tag == 0x02) {
                // The seven standard coefficient pairs.
                extra.append("\x07\x00", 2);
                for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
                    extra.append(char(c & 0xff));
                    extra.append(char((c >> 8) & 0xff));
                }
            }
            QByteArray fact;
            for (int i = 0; i < 4; ++i) fact.append(char((samples >> (8 * i)) & 0xff));
            const quint32 bps = quint32(qint64(adpcm.blockAlign) * 22050 / spb);
            QTest::newRow(name) << QString(encoder) + ".wav"
                                << WaveFile({RiffChunk("fmt ", WaveFormat(quint16(tag), 1, 22050, bps,
                                                                          quint16(adpcm.blockAlign), 4, extra)),
                                             RiffChunk("fact", fact), RiffChunk("data", adpcm.bytes)})
                                << samples * 1000 / 22050 << 5 << 380;
        }

        // A PCM header without byte rate and block align, as some game sounds have it.
        QTest::newRow("pcm, byte rate and block align 0")
            << "norates.wav" << PcmToneWave(22050, 2, 6615, 0, 0) << 300 << 2 << 280;
        // MS ADPCM whose last block stops short, with no fact chunk: those samples count too.
        {
            const Encoded adpcm = EncodeTone("avenc_adpcm_ms", 22050, 9000);
            QVERIFY(adpcm.ok && adpcm.blockAlign > 7);
            const int spb = (adpcm.blockAlign - 7) * 2 + 2;
            const int whole = 4, part = adpcm.blockAlign / 2;
            const int samples = whole * spb + (part - 7) * 2 + 2;
            QByteArray extra;
            extra.append(char(spb & 0xff));
            extra.append(char(spb >> 8));
            extra.append("\x07\x00", 2);
            for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
                extra.append(char(c & 0xff));
                extra.append(char((c >> 8) & 0xff));
            }
            const quint32 bps = quint32(qint64(adpcm.blockAlign) * 22050 / spb);
            QTest::newRow("ms adpcm, last block cut short")
                << "msshort.wav"
                << WaveFile({RiffChunk("fmt ", WaveFormat(2, 1, 22050, bps, quint16(adpcm.blockAlign), 4, extra)),
                             RiffChunk("data", adpcm.bytes.left(whole * adpcm.blockAlign + part))})
                << samples * 1000 / 22050 << 2 << samples * 1000 / 22050 - 60;
        }

        // MPEG layer 3 frames inside a WAV file, as Windows' own codec writes them.
        const Encoded mp3 = EncodeTone("lamemp3enc target=bitrate cbr=true bitrate=64", 22050, 11025);
        QVERIFY(mp3.ok);
        QByteArray mp3extra("\x01\x00\x02\x00\x00\x00\xd0\x00\x01\x00\x71\x05", 12);
        QTest::newRow("mp3 in wav")
            << "mp3.wav"
            << WaveFile({RiffChunk("fmt ", WaveFormat(0x55, 1, 22050, 8000, 1, 0, mp3extra)),
                         RiffChunk("fact", QByteArray("\x11\x2b\0\0", 4)), RiffChunk("data", mp3.bytes)})
            << 500 << 80 << 450;
        // Variable-rate frames and no fact chunk: only a count through the stream finds its length.
        const Encoded vbr = EncodeTone("lamemp3enc target=quality quality=2", 22050, 88200);
        QVERIFY(vbr.ok);
        QTest::newRow("vbr mp3 in wav")
            << "vbr.wav"
            << WaveFile({RiffChunk("fmt ", WaveFormat(0x55, 1, 22050, 8000, 1, 0, mp3extra)),
                         RiffChunk("data", vbr.bytes)})
            << 4000 << 80 << 3900;
    }
    void playsToItsTrueEnd() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(int, trueMs);
        QFETCH(int, toleranceMs);
        QFETCH(int, soundUntilMs);
        QVERIFY(WriteFile(Path(file), bytes));

        AudioTap tap({.sync = true, .channels = 1, .loudAbove = 200});
        media::GstDeviceOptions options;
        options.makeAudioSink = [&] { return tap.MakeSink(); };
        auto d = media::CreateGstMediaDevice(options);
        d->SetFileName(Path(file).toStdString());
        OpenNow(*d);
        const std::int32_t length = SettledLength(*d);
        QVERIFY2(std::abs(length - trueMs) <= toleranceMs, qPrintable(QString("Length %1").arg(length)));

        const PlayRun run = PlayToEnd(*d, 8000);
        QVERIFY(run.reachedEnd);
        QCOMPARE(d->Length(), length);
        // On the clock: the end comes when the medium has lasted its length, not before.
        QVERIFY2(run.elapsedMs >= length * 8 / 10, qPrintable(QString::number(run.elapsedMs)));
        // The stream ends at Length, and the sound lasts to its true end.
        QVERIFY2(std::abs(tap.endMs() - length) <= std::max(toleranceMs, 25), qPrintable(QString("end %1").arg(tap.endMs())));
        QVERIFY2(tap.soundEndMs() >= soundUntilMs, qPrintable(QString("sound ends %1").arg(tap.soundEndMs())));

        // Played again (the rewind seeks in what the device feeds GStreamer): the whole length once more.
        const PlayRun again = PlayToEnd(*d, 8000);
        QVERIFY(again.reachedEnd);
        QVERIFY2(again.elapsedMs >= length * 8 / 10, qPrintable(QString::number(again.elapsedMs)));
        QCOMPARE(d->Length(), length);

        // Opened again on the same device, as the player opens every file after the first.
        OpenNow(*d);
        QCOMPARE(SettledLength(*d), length);
    }

    // The inspection decides from the header alone, and leaves well-formed files to GStreamer.
    void sourceIsChosenFromTheHeader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        const QByteArray u8fmt = WaveFormat(1, 1, 11025, 11025, 1, 8, {}, false);
        QTest::newRow("plain wav") << WaveFile({RiffChunk("fmt ", u8fmt), RiffChunk("data", U8Tone(100, 11025))}) << "";
        QTest::newRow("odd wav") << WaveFile({RiffChunk("fmt ", u8fmt), RiffChunk("data", U8Tone(101, 11025))}) << "wav";
        QTest::newRow("midi") << SmfFile(0, 96, {NoteOn(0) + NoteOff(96) + EndOfTrack(0)}) << "midi";
        QTest::newRow("wav without data") << WaveFile({RiffChunk("fmt ", u8fmt)}) << "";
        QTest::newRow("noise") << QByteArray(64, 'x') << "";
    }
    void sourceIsChosenFromTheHeader() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QVERIFY(WriteFile(Path("chosen"), bytes));
        const auto source = media::ChooseMediaSource(media::MediaFile::Open(Path("chosen").toStdString()));
        QCOMPARE(QString(source ? source->Kind() : ""), kind);
    }

    // Uncompressed and RLE pictures as Windows stores them: rows bottom up, 16-bit RGB
    // 5-5-5 unless bit masks say 5-6-5, 8 bits through a palette. The top half is red and
    // the bottom half blue, so a picture upside down shows.
    void windowsAviPlaysRightWayUp_data() {
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<quint32>("compression");
        QTest::addColumn<QByteArray>("extra");  // palette or bit masks
        QTest::addColumn<QByteArray>("vprp");   // video properties, as some writers add

        // Index 1 red, 2 blue.
        QByteArray palette(256 * 4, '\0');
        palette[4 + 2] = char(0xff);
        palette[8 + 0] = char(0xff);
        QTest::newRow("8-bit palette") << 8 << 0u << palette << QByteArray();
        QTest::newRow("16-bit 5-5-5") << 16 << 0u << QByteArray() << QByteArray();
        QTest::newRow("16-bit 5-6-5 masks") << 16 << 3u << QByteArray("\x00\xf8\0\0\xe0\x07\0\0\x1f\0\0\0", 12) << QByteArray();
        QTest::newRow("24-bit") << 24 << 0u << QByteArray() << QByteArray();
        QTest::newRow("32-bit") << 32 << 0u << QByteArray() << QByteArray();
        QTest::newRow("RLE8") << 8 << 1u << palette << QByteArray();
        // Rows top down (a negative height) with the video properties chunk ffmpeg writes.
        QByteArray vprp;
        for (quint32 v : {0u, 0u, 25u, 30u, 20u, 0x00030002u, 30u, 20u, 1u, 20u, 30u, 20u, 30u, 0u, 0u, 0u, 0u})
            for (int i = 0; i < 4; ++i) vprp.append(char((v >> (8 * i)) & 0xff));
        QTest::newRow("24-bit top down, properties stated") << 24 << 0u << QByteArray() << RiffChunk("vprp", vprp);
    }
    void windowsAviPlaysRightWayUp() {
        QFETCH(int, bitCount);
        QFETCH(quint32, compression);
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, vprp);
        const bool topDown = !vprp.isEmpty();
        const int w = 30, h = 20;  // 16-bit rows of 60 bytes and 24-bit rows of 90: padded to 4
        const int stride = (w * bitCount + 31) / 32 * 4;
        const auto pixel = [&](bool red) -> QByteArray {
            switch (bitCount) {
            case 8:
                return QByteArray(1, red ? 1 : 2);
            case 16: {
                const quint16 v = red ? (compression == 3 ? 0xf800 : 0x7c00) : 0x001f;
                QByteArray b;
                b.append(char(v & 0xff));
                b.append(char(v >> 8));
                return b;
            }
            case 24:
                return red ? QByteArray("\0\0\xff", 3) : QByteArray("\xff\0\0", 3);
            default:
                return red ? QByteArray("\0\0\xff\0", 4) : QByteArray("\xff\0\0\0", 4);
            }
        };
        const auto picture = [&](int) {
            QByteArray p;
            for (int row = 0; row < h; ++row) {  // bottom row first, unless top down
                const bool red = topDown ? row < h / 2 : row >= h / 2;
                if (compression == 1) {
                    // One run of the whole row, then the end of the line (of the picture).
                    p.append(char(w));
                    p.append(pixel(red));
                    p.append(row == h - 1 ? QByteArray("\0\1", 2) : QByteArray("\0\0", 2));
                    continue;
                }
                QByteArray line;
                for (int x = 0; x < w; ++x) line.append(pixel(red));
                line.resize(stride, '\0');
                p.append(line);
            }
            return p;
        };
        QVERIFY(WriteFile(Path("pictures.avi"), AviFile(w, topDown ? -h : h, bitCount, compression, 10, picture, extra, vprp)));

        struct Surface : media::VideoSurface {
            QImage frame;
            void ShowFrame(const QImage& f) override { frame = f; }
            void SetPictureRect(const QRect&) override {}
            void ClearPicture() override {}
        } surface;
        auto d = media::CreateGstMediaDevice();
        d->SetDisplay(&surface);
        d->SetFileName(Path("pictures.avi").toStdString());
        OpenNow(*d);
        QCOMPARE(d->Length(), 400);
        const PlayRun run = PlayToEnd(*d, 8000);
        QVERIFY(run.reachedEnd);
        QVERIFY(run.elapsedMs >= 320);
        QTRY_VERIFY(!surface.frame.isNull());
        QCOMPARE(surface.frame.size(), QSize(w, h));
        const QRgb top = surface.frame.pixel(w / 2, 2), bottom = surface.frame.pixel(w / 2, h - 3);
        QVERIFY2(qRed(top) > 200 && qBlue(top) < 60, qPrintable(QString::number(top, 16)));
        QVERIFY2(qBlue(bottom) > 200 && qRed(bottom) < 60, qPrintable(QString::number(bottom, 16)));
    }

    // What no decoder here can show is named in plain words.
    void unsupportedVideoIsNamed_data() {
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<quint32>("compression");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown codec") << 24 << 0x315a5958u << QByteArray() << "Unsupported video format: fourcc XYZ1";
        QTest::newRow("4-4-4 masks") << 16 << 3u << QByteArray("\x00\x0f\0\0\xf0\0\0\0\x0f\0\0\0", 12)
                                     << "Unsupported video format: uncompressed RGB of an unusual depth";
    }
    void unsupportedVideoIsNamed() {
        QFETCH(int, bitCount);
        QFETCH(quint32, compression);
        QFETCH(QByteArray, extra);
        QFETCH(QString, text);
        QVERIFY(WriteFile(Path("odd.avi"),
                          AviFile(16, 16, bitCount, compression, 3, [](int) { return QByteArray(512, '\x10'); }, extra)));
        auto d = media::CreateGstMediaDevice();
        d->SetFileName(Path("odd.avi").toStdString());
        QCOMPARE(FailureText([&] { OpenNow(*d); }), text);
        QVERIFY(!d->IsOpen());
    }
};

DROVIX_TEST_MAIN(MediaFormatsTest)
#include "MediaFormatsTest.moc"
