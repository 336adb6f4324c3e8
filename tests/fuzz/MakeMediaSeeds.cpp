// Writes the seed corpora of the MIDI and RIFF (WAV, AVI) fuzz entries with the tests' own
// media writers: small good files of the shapes the readers take, and damaged ones.
//   make_media_seeds [corpus folder]   (default: tests/fuzz/corpus in the source tree; writes
//                                       its midi/ and riff/ seeds, leaving other inputs)
#include <QDir>
#include <QFile>
#include <cstdio>
#include <map>

#include "support/MediaFiles.h"

using namespace mediafiles;

namespace {

// Low byte first, as RIFF numbers are stored: 505 is 0x01F9 and becomes F9 01.
QByteArray Le16(quint16 v) {
    QByteArray b;
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
    return b;
}
// Low half first, and each half low byte first, so 0xF800 becomes 00 F8 00 00.
QByteArray Le32(quint32 v) { return Le16(quint16(v & 0xffff)) + Le16(quint16(v >> 16)); }
// The length 3 is given because the event ends in a zero byte, where a plain C string would stop.
QByteArray EndOfTrack(quint32 delta) { return MidiEvent(delta, QByteArray("\xff\x2f\x00", 3)); }

std::map<QString, QByteArray> MidiSeeds() {
    // A program change, then key 0x3C struck at tick 0 and released 96 ticks later, which is one
    // beat at the 96 ticks a beat used by most seeds below.
    const QByteArray note = MidiEvent(0, QByteArray("\xc0\x00", 2)) + MidiEvent(0, QByteArray("\x90\x3c\x64", 3)) +
                            MidiEvent(96, QByteArray("\x80\x3c\x40", 3));
    // The tempo changes sit in tracks of their own, so a reader has to merge tracks by time. Ticks
    // 0 to 96 last 500000 us and ticks 96 to 192, up to the note track's end, last 125000 us:
    // 0.625 s together.
    const QByteArray type1 = SmfFile(1, 96, {MidiTempo(0, 500000) + EndOfTrack(0), MidiTempo(96, 125000) + EndOfTrack(0),
                                             note + EndOfTrack(96)});
    // In running_status.mid the later events omit their status byte, and velocity 0 releases the
    // key. 0xE728 in smpte.mid means 25 frames a second of 40 ticks, so a tick is 1 ms. Chopping 7
    // bytes from type1 removes the end of track and the note-off before it, except its delta.
    // Offset 18 is the first track's length: 14 bytes of header chunk, then "MTrk". huge_delta.mid
    // has the largest tempo and twice the largest delta at one tick a beat, about 9.0e15 us, far
    // beyond 32 bits.
    return {
        {"type0.mid", SmfFile(0, 96, {MidiTempo(0, 250000) + note + MidiTempo(0, 400000) + EndOfTrack(10)})},
        {"type1.mid", type1},
        {"running_status.mid", SmfFile(0, 480, {MidiEvent(0, QByteArray("\x90\x3c\x64", 3)) + MidiEvent(10, QByteArray("\x3e\x64", 2)) +
                                                MidiEvent(10, QByteArray("\x3c\x00", 2)) + EndOfTrack(0)})},
        {"sysex_meta.mid", SmfFile(0, 96, {MidiEvent(0, QByteArray("\xf0\x05\x7e\x7f\x09\x01\xf7", 7)) +
                                           MidiEvent(0, QByteArray("\xff\x03\x04name", 7)) + note + EndOfTrack(0)})},
        {"smpte.mid", SmfFile(0, 0xE728, {note + EndOfTrack(0)})},
        {"rmid.mid", RiffFile("RMID", {RiffChunk("data", type1)})},
        {"truncated.mid", type1.chopped(7)},
        {"long_claim.mid", QByteArray(type1).replace(18, 4, QByteArray("\x7f\xff\xff\xff", 4))},
        {"no_eot.mid", SmfFile(0, 96, {note})},
        {"huge_delta.mid", SmfFile(0, 1, {MidiTempo(0, 0xFFFFFF) + MidiEvent(0x0FFFFFFF, QByteArray("\x90\x3c\x64", 3)) +
                                          EndOfTrack(0x0FFFFFFF)})},
    };
}

// A two-frame 8 x 8 AVI of uncompressed pictures with the least of headers.
QByteArray Avi(quint16 bits, quint32 compression, const QByteArray& extra = {}) {
    // The stream header adds up to 56 bytes: 8 here, 4 of flags, 4 of priority and language, 32 of
    // numbers and 8 of rectangle.
    QByteArray strh = "vids" + QByteArray(4, '\0');
    for (quint32 v : {0u}) strh += Le32(v);                      // flags
    strh += Le16(0) + Le16(0);                                    // priority, language
    // Rate over scale gives 25 / 1 pictures a second, so the length of 2 pictures lasts 80 ms.
    for (quint32 v : {0u, 1u, 25u, 0u, 2u, 0u, 0xFFFFFFFFu, 0u})  // initial frames, scale, rate, start,
        strh += Le32(v);                                          // length, buffer, quality, sample size
    for (quint16 v : {0, 0, 8, 8}) strh += Le16(v);               // frame rectangle
    QByteArray strf;
    // Header size, width and height; a positive height means that the rows run bottom to top.
    for (quint32 v : {40u, 8u, 8u}) strf += Le32(v);
    strf += Le16(1) + Le16(bits) + Le32(compression);
    // The five fields left at zero complete the 40 bytes announced above: 12 + 2 + 2 + 4 + 20.
    for (int i = 0; i < 5; ++i) strf += Le32(0);
    // Colour masks belong directly behind the 40 bytes, and compression 3 needs three of them.
    strf += extra;
    // The main header is all zeros, so the rate and the picture size can be found in the stream's
    // own list alone.
    const QByteArray hdrl = RiffChunk("LIST", "hdrl" + RiffChunk("avih", QByteArray(56, '\0')) +
                                                  RiffChunk("LIST", "strl" + RiffChunk("strh", strh) + RiffChunk("strf", strf)));
    // 64 pixels of two bytes, 0x001F being full blue in both 5-5-5 and 5-6-5. A row takes 16
    // bytes, already a multiple of four, so it needs no padding. This fits 16 bits a pixel, the
    // depth every caller passes.
    const QByteArray frame = RiffChunk("00db", QByteArray("\x1f\x00", 2).repeated(64));
    return RiffFile("AVI ", {hdrl, RiffChunk("LIST", "movi" + frame + frame)});
}

std::map<QString, QByteArray> RiffSeeds() {
    const QByteArray u8 = WaveFormat(1, 1, 11025, 11025, 1, 8, {}, false);
    // 505 is the number of samples in a block: 4 of its 256 bytes are the header, which holds the
    // first sample, and the other 252 hold two each.
    const QByteArray ima = WaveFormat(0x11, 1, 22050, 11100, 256, 4, Le16(505));
    QByteArray ramp;
    // 101 bytes is an odd length, which RIFF follows with a pad byte outside the chunk's size.
    for (int i = 0; i < 101; ++i) ramp.append(char(i));
    // The extension has 22 bytes: 16 valid bits, the mask 3 for front left and right, and a
    // 16-byte sub-format that begins with the PCM tag 1.
    const QByteArray extensible = WaveFormat(0xFFFE, 2, 44100, 176400, 4, 16, Le16(16) + Le32(3) + QByteArray("\x01\x00", 2) + QByteArray(14, '\0'));
    // In ima.wav two blocks could hold 1010 samples, but the fact chunk says 700. data_to_end.wav
    // gives its data a size of 0 with 33 bytes following, and no_pad.wav puts a chunk straight
    // after 3 bytes of data. Both tails are appended after the file is built. The cut at 90 bytes
    // falls two bytes into the stream list's header, since the main header ends at 88.
    return {
        {"odd_u8.wav", WaveFile({RiffChunk("fmt ", u8), RiffChunk("data", ramp)})},
        {"data_first.wav", WaveFile({RiffChunk("LIST", "INFO"), RiffChunk("data", QByteArray(10, '\x80')), RiffChunk("fmt ", u8)})},
        {"ima.wav", WaveFile({RiffChunk("fmt ", ima), RiffChunk("fact", Le32(700)), RiffChunk("data", QByteArray(512, '\0'))})},
        {"extensible.wav", WaveFile({RiffChunk("fmt ", extensible), RiffChunk("data", QByteArray(16, '\0'))})},
        {"data_to_end.wav", WaveFile({RiffChunk("fmt ", u8)}) + QByteArray("data\0\0\0\0", 8) + QByteArray(33, '\x80')},
        {"no_pad.wav", WaveFile({RiffChunk("fmt ", u8)}) + QByteArray("data\x03\0\0\0abc", 11) + RiffChunk("LIST", "INFO")},
        {"rgb16.avi", Avi(16, 0)},
        {"rgb565.avi", Avi(16, 3, Le32(0xF800) + Le32(0x07E0) + Le32(0x001F))},
        {"truncated.avi", Avi(16, 0).left(90)},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(DROVIX_SOURCE_DIR "/tests/fuzz/corpus");
    int written = 0;
    for (const auto& [folder, seeds] : {std::pair{QStringLiteral("midi"), MidiSeeds()}, std::pair{QStringLiteral("riff"), RiffSeeds()}}) {
        QDir dir(root + '/' + folder);
        // Makes missing parent folders too, and succeeds when the folder is already there.
        if (!dir.mkpath(".")) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(dir.path()));
            return 1;
        }
        for (const auto& [name, bytes] : seeds) {
            // The first failure ends the run with 1, and the seeds written before it stay on disk.
            if (!mediafiles::WriteFile(dir.filePath(name), bytes)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(dir.filePath(name)));
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d seeds in %s\n", written, qPrintable(root));
    return 0;
}
