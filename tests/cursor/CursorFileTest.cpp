// The cursor file reader: good files of every kind it must read with the right pixels,
// hot spots and timing, and damaged or hostile files that must give nothing.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <utility>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/CursorBombs.h"
#include "support/CursorBytes.h"
#include "platform/CursorFile.h"
#include "support/TestMain.h"

using namespace cursorbytes;
using platform::CursorData;
using platform::ParseCursorFile;

namespace {

const QRgb kRed = qRgb(220, 30, 30), kGreen = qRgb(30, 200, 60), kBlue = qRgb(40, 80, 230);

QByteArray Png(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// What every successful read must satisfy, whatever the input was.
QString BrokenInvariant(const CursorData& c) {
    if (c.frames.empty()) return "no frames";
    for (const auto& f : c.frames) {
        if (f.image.format() != QImage::Format_ARGB32) return "not ARGB32";
        if (f.image.width() < 1 || f.image.height() < 1 || f.image.width() > 256 || f.image.height() > 256)
            return "image size out of range";
        if (!f.image.rect().contains(f.hotSpot)) return "hot spot outside the image";
        if (f.durationMs < 0) return "negative duration";
    }
    return {};
}

// Peak memory, in MiB, of a child process that reads `bytes` (0 when it did not end by
// itself), and whether it read a cursor. In a child, so the test's own peak does not hide
// the reader's and an abort is a failed check, not a lost test run.
struct ChildRead {
    bool ended = false, read = false;
    double peakMiB = 0;
};
ChildRead ReadInChild(const QByteArray& bytes) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A reader that runs away fails here instead of taking the machine's memory.
        const rlimit limit{qulonglong(2) << 30, qulonglong(2) << 30};
        ::setrlimit(RLIMIT_AS, &limit);
        _exit(ParseCursorFile(bytes) ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ChildRead r;
    r.ended = WIFEXITED(status);
    r.read = r.ended && WEXITSTATUS(status) == 0;
    r.peakMiB = usage.ru_maxrss / 1024.0;
    return r;
}

QByteArray GoodAnimation() {
    return Riff(Chunk("anih", Anih(3, 4, 6)) + Chunk("rate", Dwords({6, 12, 3, 30})) +
                Chunk("seq ", Dwords({0, 2, 1, 2})) +
                Frames({SolidCursor(kRed), SolidCursor(kGreen), SolidCursor(kBlue)}));
}

QByteArray GoodStatic() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int i = 0; i < 20; ++i) img.setPixel(3, 3 + i, qRgba(10, 60, 200, 255 - i * 10));
    return IconDirectory({{DibFromImage(img), 32, 32, 3, 3}});
}

}  // namespace

class CursorFileTest : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryDepthWithItsMask();
    void thirtyTwoBitAlphaOverridesMask();
    void readsPngImages();
    void readsPngOfEveryLayout();
    void choosesTheCursorSizedImage();
    void hotSpotRules();
    void expandsAnimationSequenceWithTiming();
    void damagedFilesGiveNothing();
    void everyTruncationGivesNothing();
    void mutatedFilesKeepInvariants();
    void pixelBudgetBoundsAnimations();
    void onlyPixelChunksReachTheDecoder();
    void sideChunkBombReadsCheaply();
    void streamAfterThePictureIsNeverInflated();
    void lateFailuresArePaidBeforeTheyRun();
    void loadsOnlyRegularFilesOfSaneSize();
    void fifoSwappedInNeverBlocks();
    void projectCursorsAreWellMade();
};

void CursorFileTest::decodesEveryDepthWithItsMask() {
    // 5 x 3: an odd width, so every depth's rows carry padding.
    const int w = 5, h = 3;
    for (int bpp : {1, 4, 8, 24, 32}) {
        Dib d;
        d.width = w;
        d.height = h;
        d.bpp = bpp;
        if (bpp <= 8) {
            const int colours = std::min(1 << bpp, 6);  // 8-bit uses a short palette (clrUsed)
            for (int i = 0; i < colours; ++i) d.palette.push_back(i == 0 ? qRgb(0, 0, 0) : qRgb(40 * i, 255 - 30 * i, 7 * i));
        }
        std::vector<QRgb> expected;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int n = y * w + x;
                const bool masked = n % 3 == 0;
                QRgb colour;
                if (bpp <= 8) {
                    // Masked pixels alternate black (transparent) and a colour (screen inverting).
                    const uint32_t index = masked ? (n % 2 ? 1 : 0) : uint32_t(n % d.palette.size());
                    d.pixels.push_back(index);
                    colour = d.palette[index];
                } else {
                    colour = masked && n % 2 == 0 ? qRgb(0, 0, 0) : qRgb(17 * n, 255 - 9 * n, 3 * n);
                    d.pixels.push_back(colour & 0xffffffu);  // 32-bit: alpha all zero, so the mask rules
                }
                d.mask.push_back(masked);
                if (!masked)
                    expected.push_back(colour | 0xff000000u);
                else
                    expected.push_back((colour & 0xffffffu) == 0 ? 0u : qRgb(0, 0, 0));
            }
        const auto c = ParseCursorFile(IconDirectory({{DibBytes(d), w, h, 4, 2}}));
        QVERIFY2(c, qPrintable(QString("%1 bpp").arg(bpp)));
        QCOMPARE(c->frames.size(), size_t(1));
        const auto& f = c->frames[0];
        QCOMPARE(f.image.size(), QSize(w, h));
        QCOMPARE(f.hotSpot, QPoint(4, 2));
        QCOMPARE(f.durationMs, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb got = f.image.pixel(x, y), want = expected[size_t(y * w + x)];
                QVERIFY2(got == want, qPrintable(QString("%1 bpp at %2,%3: %4 != %5")
                                                     .arg(bpp).arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
            }
    }
}

void CursorFileTest::thirtyTwoBitAlphaOverridesMask() {
    Dib d;
    d.width = 3;
    d.height = 2;
    d.pixels = {qRgba(255, 0, 0, 0), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 255),
                qRgba(9, 9, 9, 1), qRgba(200, 100, 50, 255), qRgba(1, 2, 3, 77)};
    d.mask = std::vector<bool>(6, true);  // ignored once the image has alpha of its own
    const auto c = ParseCursorFile(IconDirectory({{DibBytes(d), 3, 2, 0, 0}}));
    QVERIFY(c);
    for (int i = 0; i < 6; ++i) QCOMPARE(c->frames[0].image.pixel(i % 3, i / 3), d.pixels[size_t(i)]);
}

void CursorFileTest::readsPngImages() {
    QImage img(20, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) img.setPixel(x, y, qRgba(x * 12, y * 25, 100, (x + y) % 2 ? 255 : 0));
    const auto c = ParseCursorFile(IconDirectory({{Png(img), 20, 10, 7, 9}}));
    QVERIFY(c);
    const auto& f = c->frames[0];
    QCOMPARE(f.hotSpot, QPoint(7, 9));
    QCOMPARE(f.image.size(), QSize(20, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            if ((x + y) % 2)
                QCOMPARE(f.image.pixel(x, y), img.pixel(x, y));
            else
                QCOMPARE(qAlpha(f.image.pixel(x, y)), 0);
        }
}

// Every colour type and depth a PNG may have, and an interlaced one: the reader inflates
// exactly the rows each layout takes, so a wrong row size would lose or garble pixels.
void CursorFileTest::readsPngOfEveryLayout() {
    QImage source(13, 11, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 19, y * 23, (x * y) % 256, x == y ? 0 : 255));
    // Adam7 by hand (Qt writes no interlaced PNG): each pass's rows, filter byte 0, RGBA.
    auto interlaced = [](const QImage& img) {
        static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        QByteArray raw;
        for (const auto& p : pass) {
            if (p[0] >= img.width() || p[1] >= img.height()) continue;
            for (int y = p[1]; y < img.height(); y += p[3]) {
                raw.append('\0');
                for (int x = p[0]; x < img.width(); x += p[2]) {
                    const QRgb c = img.pixel(x, y);
                    raw.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c))).append(char(qAlpha(c)));
                }
            }
        }
        QByteArray header;
        cursorbombs::PutBe32(header, uint32_t(img.width()));
        cursorbombs::PutBe32(header, uint32_t(img.height()));
        header += QByteArray("\x08\x06\x00\x00\x01", 5);
        return cursorbombs::PngSignature() + cursorbombs::PngChunk("IHDR", header) +
               cursorbombs::PngChunk("IDAT", cursorbombs::Zlib(raw)) + cursorbombs::PngChunk("IEND", {});
    };
    const struct {
        const char* name;
        QImage image;  // as written
        QByteArray png;
    } cases[] = {
        {"1-bit", source.convertToFormat(QImage::Format_Mono), {}},
        {"8-bit palette", source.convertToFormat(QImage::Format_Indexed8), {}},
        {"8-bit grey", source.convertToFormat(QImage::Format_Grayscale8), {}},
        {"16-bit grey", source.convertToFormat(QImage::Format_Grayscale16), {}},
        {"8-bit RGB", source.convertToFormat(QImage::Format_RGB888), {}},
        {"8-bit RGBA", source, {}},
        {"16-bit RGBA", source.convertToFormat(QImage::Format_RGBA64), {}},
        {"8-bit RGBA, interlaced", source, interlaced(source)},
    };
    for (const auto& k : cases) {
        const QByteArray png = k.png.isEmpty() ? Png(k.image) : k.png;
        const auto c = ParseCursorFile(IconDirectory({{png, 13, 11, 0, 0}}));
        QVERIFY2(c, k.name);
        const QImage want = k.image.convertToFormat(QImage::Format_ARGB32);
        const QImage& got = c->frames[0].image;
        QCOMPARE(got.size(), want.size());
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (qAlpha(want.pixel(x, y)) || qAlpha(got.pixel(x, y)))
                    QVERIFY2(got.pixel(x, y) == want.pixel(x, y), qPrintable(QString("%1 at %2,%3").arg(k.name).arg(x).arg(y)));
    }
}

void CursorFileTest::choosesTheCursorSizedImage() {
    auto solid = [](int side, QRgb colour) {
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(colour);
        return Entry{DibFromImage(img), side, side, 0, 0};
    };
    std::vector<Entry> entries = {solid(16, kRed), solid(48, kGreen), solid(32, kBlue)};
    auto c = ParseCursorFile(IconDirectory(entries));
    QVERIFY(c);
    QCOMPARE(c->frames[0].image.size(), QSize(32, 32));
    QCOMPARE(c->frames[0].image.pixel(5, 5), kBlue);

    // A damaged best image falls back to the next usable one.
    QByteArray broken = IconDirectory(entries);
    Set32(broken, 6 + 2 * 16 + 12, uint32_t(broken.size()));  // the 32 x 32 entry's offset: past the end
    c = ParseCursorFile(broken);
    QVERIFY(c);
    QCOMPARE(c->frames[0].image.size(), QSize(16, 16));
}

void CursorFileTest::hotSpotRules() {
    // An icon used as a cursor points with its centre; a cursor's hot spot past its image is
    // brought inside it.
    QImage img(10, 6, QImage::Format_ARGB32);
    img.fill(kRed);
    auto c = ParseCursorFile(IconDirectory({{DibFromImage(img), 10, 6, 1, 1}}, 1));
    QVERIFY(c);
    QCOMPARE(c->frames[0].hotSpot, QPoint(5, 3));
    c = ParseCursorFile(IconDirectory({{DibFromImage(img), 10, 6, 500, 65535}}));
    QVERIFY(c);
    QCOMPARE(c->frames[0].hotSpot, QPoint(9, 5));
}

void CursorFileTest::expandsAnimationSequenceWithTiming() {
    const QByteArray red = SolidCursor(kRed, 8, 1, 2), green = SolidCursor(kGreen), blue = SolidCursor(kBlue);
    // An info list and an odd-sized chunk of no interest come first: the pad byte after it
    // must be skipped.
    const QByteArray info = List("INFO", Chunk("INAM", "Odd") + Chunk("IART", "Us")) + Chunk("note", "odd");
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<QRgb> colours;
        std::vector<int> durations;
    } cases[] = {
        {"frames in order at the header's rate",
         Riff(Chunk("anih", Anih(3, 3, 6)) + Frames({red, green, blue})), {kRed, kGreen, kBlue}, {100, 100, 100}},
        {"rate and sequence",
         Riff(Chunk("anih", Anih(3, 4, 6)) + Chunk("rate", Dwords({6, 12, 3, 30})) +
              Chunk("seq ", Dwords({0, 2, 1, 2})) + Frames({red, green, blue})),
         {kRed, kBlue, kGreen, kBlue}, {100, 200, 50, 500}},
        {"chunks in another order, with an info list",
         Riff(info + Chunk("seq ", Dwords({0, 2, 1, 2})) + Frames({red, green, blue}) +
              Chunk("rate", Dwords({6, 12, 3, 30})) + Chunk("anih", Anih(3, 4, 1))),
         {kRed, kBlue, kGreen, kBlue}, {100, 200, 50, 500}},
        {"rate without sequence, 1 jiffy rounds to 17 ms",
         Riff(Chunk("anih", Anih(2, 2, 0)) + Chunk("rate", Dwords({1, 2})) + Frames({green, red})),
         {kGreen, kRed}, {17, 33}},
        {"icons beyond the frame count are unused",
         Riff(Chunk("anih", Anih(1, 1, 10)) + Frames({blue, red, green})), {kBlue}, {167}},
    };
    for (const Case& k : cases) {
        const auto c = ParseCursorFile(k.file);
        QVERIFY2(c, k.name);
        QVERIFY2(BrokenInvariant(*c).isEmpty(), k.name);
        QCOMPARE(c->frames.size(), k.colours.size());
        for (size_t i = 0; i < k.colours.size(); ++i) {
            QVERIFY2(c->frames[i].image.pixel(4, 4) == k.colours[i], k.name);
            QVERIFY2(c->frames[i].durationMs == k.durations[i],
                     qPrintable(QString("%1: step %2 lasts %3").arg(k.name).arg(i).arg(c->frames[i].durationMs)));
        }
    }
    const auto c = ParseCursorFile(cases[1].file);
    QVERIFY(c->animated());
    QCOMPARE(c->frames[0].hotSpot, QPoint(1, 2));
}

void CursorFileTest::damagedFilesGiveNothing() {
    const QByteArray good = GoodStatic();
    const qsizetype dib = 6 + 16;  // where the only image starts
    auto patched = [&](qsizetype at, uint32_t value, QByteArray base = {}) {
        if (base.isEmpty()) base = good;
        Set32(base, at, value);
        return base;
    };
    auto patched16 = [&](qsizetype at, uint32_t value) {
        QByteArray b = good;
        b[at] = char(value & 0xff);
        b[at + 1] = char(value >> 8);
        return b;
    };
    QByteArray garbage;
    std::mt19937 rng(7);
    for (int i = 0; i < 512; ++i) garbage.append(char(rng()));

    Dib eight;
    eight.width = eight.height = 2;
    eight.bpp = 8;
    eight.palette = {kRed, kGreen};
    eight.pixels = {0, 1, 1, 0};
    QByteArray manyColours = IconDirectory({{DibBytes(eight), 2, 2, 0, 0}});
    Set32(manyColours, dib + 32, 257);

    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(kRed);
    const QByteArray png = Png(small);
    auto pngSized = [&](uint32_t w, uint32_t h) {
        QByteArray p = png;
        for (int i = 0; i < 4; ++i) {
            p[16 + i] = char(w >> (24 - 8 * i));
            p[20 + i] = char(h >> (24 - 8 * i));
        }
        return IconDirectory({{p, 4, 4, 0, 0}});
    };

    const QByteArray red = SolidCursor(kRed), green = SolidCursor(kGreen);
    const QByteArray anih = Chunk("anih", Anih(2, 2, 6));
    QByteArray nested = Chunk("icon", red);
    for (int i = 0; i < 10000; ++i) nested = List("fram", nested);
    QByteArray emptyLists;
    for (int i = 0; i < 20000; ++i) emptyLists += List("fram", {});
    std::vector<QByteArray> tooMany(257, SolidCursor(kRed, 1));
    QByteArray sizeWraps = Riff(anih + Frames({red, green}));
    Set32(sizeWraps, 12 + 4, 0xffffffffu);  // the anih chunk's size

    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", {}},
        {"three bytes", QByteArray("\0\0\2", 3)},
        {"garbage", garbage},
        {"directory without entries", patched16(4, 0)},
        {"type 3", patched16(2, 3)},
        {"reserved word set", patched16(0, 1)},
        {"entry count past the end", patched16(4, 65535)},
        {"image offset past the end", patched(6 + 12, uint32_t(good.size()))},
        {"image size past the end", patched(6 + 8, uint32_t(good.size()))},
        {"offset plus size wraps around", patched(6 + 8, 0x20, patched(6 + 12, 0xfffffff0u))},
        {"zero image size", patched(6 + 8, 0)},
        {"core bitmap header", patched(dib, 12)},
        {"header larger than the image", patched(dib, 0x7fffffff)},
        {"width 0", patched(dib + 4, 0)},
        {"width 257", patched(dib + 4, 257)},
        {"negative width", patched(dib + 4, uint32_t(-32))},
        {"height 0", patched(dib + 8, 0)},
        {"height of one row in all", patched(dib + 8, 1)},
        {"top-down height", patched(dib + 8, uint32_t(-64))},
        {"huge height", patched(dib + 8, 0x7ffffffe)},
        {"16 bits per pixel", patched16(dib + 14, 16)},
        {"0 bits per pixel", patched16(dib + 14, 0)},
        {"run-length compressed", patched(dib + 16, 1)},
        {"palette larger than the depth allows", manyColours},
        {"PNG of 100000 x 100000", pngSized(100000, 100000)},
        {"PNG 257 wide", pngSized(257, 4)},
        {"PNG whose header lies about its size", pngSized(8, 8)},
        {"PNG signature and nothing else", IconDirectory({{QByteArray("\x89PNG\r\n\x1a\n", 8), 4, 4, 0, 0}})},
        {"RIFF of another kind", Riff(anih + Frames({red, green}), "WAVE")},
        {"RIFF header only", Riff({})},
        {"RIFF size smaller than its form", QByteArray::fromBase64("UklGRgAAAABBQ09OYQAAAAAAAA==")},
        {"no animation header", Riff(Frames({red, green}))},
        {"short animation header", Riff(Chunk("anih", Anih(2, 2, 6).left(20)) + Frames({red, green}))},
        {"two animation headers", Riff(anih + anih + Frames({red, green}))},
        {"zero frames", Riff(Chunk("anih", Anih(0, 0, 6)) + Frames({}))},
        {"more frames than icons", Riff(Chunk("anih", Anih(3, 3, 6)) + Frames({red, green}))},
        {"absurd frame count", Riff(Chunk("anih", Anih(0xffffffffu, 2, 6)) + Frames({red, green}))},
        {"absurd step count", Riff(Chunk("anih", Anih(2, 0xffffffffu, 6)) +
                                   Chunk("seq ", Dwords({0, 1})) + Frames({red, green}))},
        {"sequence names a missing frame", Riff(anih + Chunk("seq ", Dwords({0, 2})) + Frames({red, green}))},
        {"sequence shorter than the steps", Riff(anih + Chunk("seq ", Dwords({0})) + Frames({red, green}))},
        {"rate shorter than the steps", Riff(anih + Chunk("rate", Dwords({6})) + Frames({red, green}))},
        {"two rate chunks", Riff(anih + Chunk("rate", Dwords({6, 6})) + Chunk("rate", Dwords({6, 6})) +
                                 Frames({red, green}))},
        {"chunk size wraps", sizeWraps},
        {"chunk past the end", Riff(anih + Frames({red, green})).left(12 + 8 + 36 + 20)},
        {"icon that is garbage", Riff(anih + Frames({red, garbage}))},
        {"icon that is itself animated", Riff(anih + Frames({red, GoodAnimation()}))},
        {"icons nested 10000 lists deep", Riff(Chunk("anih", Anih(1, 1, 6)) + nested)},
        {"20000 empty frame lists", Riff(Chunk("anih", Anih(1, 1, 6)) + emptyLists)},
        {"257 icons", Riff(Chunk("anih", Anih(257, 257, 6)) + Frames(tooMany))},
    };
    for (const auto& [name, bytes] : cases) QVERIFY2(!ParseCursorFile(bytes), name);
    // Each damaged case is a small edit of a file that is read: the table tests the damage.
    QVERIFY(ParseCursorFile(good));
    QVERIFY(ParseCursorFile(Riff(anih + Frames({red, green}))));
    QVERIFY(ParseCursorFile(pngSized(4, 4)));
}

void CursorFileTest::everyTruncationGivesNothing() {
    for (const QByteArray& file : {GoodStatic(), GoodAnimation()}) {
        QVERIFY(ParseCursorFile(file));
        for (qsizetype n = 0; n < file.size(); ++n)
            QVERIFY2(!ParseCursorFile(file.left(n)), qPrintable(QString("cut at %1 of %2").arg(n).arg(file.size())));
    }
}

void CursorFileTest::mutatedFilesKeepInvariants() {
    std::mt19937 rng(2024);
    int read = 0;
    for (const QByteArray& file : {GoodStatic(), GoodAnimation()}) {
        for (int round = 0; round < 1500; ++round) {
            QByteArray b = file;
            const int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                const qsizetype at = qsizetype(rng() % uint32_t(b.size()));
                switch (rng() % 3) {
                case 0: b[at] = char(rng()); break;
                case 1: b[at] = char(0xff); break;
                default: b[at] = char(uint8_t(b[at]) ^ (1u << (rng() % 8)));
                }
            }
            const auto c = ParseCursorFile(b);
            if (!c) continue;
            ++read;
            const QString broken = BrokenInvariant(*c);
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
        }
    }
    QVERIFY(read > 0);  // some edits land in pixels and still read
}

void CursorFileTest::pixelBudgetBoundsAnimations() {
    QImage big(256, 256, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    const QByteArray icon = IconDirectory({{Png(big), 0, 0, 0, 0}});
    auto animation = [&](uint32_t frames) {
        return Riff(Chunk("anih", Anih(frames, frames, 2)) + Frames(std::vector<QByteArray>(frames, icon)));
    };
    // As many 256 x 256 frames as the budget holds is as much as one file may decode; one
    // more is refused.
    const uint32_t most = uint32_t(platform::kCursorPixelBudget / (256 * 256));
    QVERIFY(most >= 8);  // an honest large animation still reads
    const auto fits = ParseCursorFile(animation(most));
    QVERIFY(fits);
    QCOMPARE(fits->frames.size(), size_t(most));
    QVERIFY(!ParseCursorFile(animation(most + 1)));
}

void CursorFileTest::onlyPixelChunksReachTheDecoder() {
    using namespace cursorbombs;
    const QImage picture = BombPicture();
    auto sameAsPicture = [&](const CursorData& c) {
        const QImage& got = c.frames[0].image;
        if (got.size() != picture.size()) return false;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb want = picture.pixel(x, y);
                if (qAlpha(want) ? got.pixel(x, y) != want : qAlpha(got.pixel(x, y)) != 0) return false;
            }
        return true;
    };
    auto cur = [](const QByteArray& png) { return IconDirectory({{png, 32, 32, 0, 0}}); };
    const QByteArray plain = RgbaPng(picture);
    const QByteArray text = PngChunk("tEXt", QByteArray("Comment\0hello", 13));
    const QByteArray gamma = PngChunk("gAMA", QByteArray("\0\0\xaf\xc8", 4));
    const QByteArray unknownAncillary = PngChunk("xyZw", "whatever");
    const QByteArray unknownCritical = PngChunk("XYZW", "needed");
    QByteArray badLength = text;
    badLength[3] = char(0x7f);  // runs past the end

    const struct {
        const char* name;
        QByteArray file;
        bool reads;
    } cases[] = {
        {"plain", cur(plain), true},
        {"text, gamma and an unknown side chunk around the pixels",
         cur(RgbaPng(picture, false, text + gamma + unknownAncillary, text)), true},
        {"side chunks after IEND are never looked at", cur(plain + PngChunk("zTXt", ZeroStream(8))), true},
        {"unknown critical chunk", cur(RgbaPng(picture, false, unknownCritical)), false},
        {"chunk length past the end", cur(RgbaPng(picture, false, badLength)), false},
        {"no IEND, cut inside a chunk", cur(plain.left(plain.size() - 14)), false},
    };
    for (const auto& k : cases) {
        platform::CursorReadCost cost;
        const auto c = ParseCursorFile(k.file, &cost);
        QVERIFY2(bool(c) == k.reads, k.name);
        if (!c) continue;
        QVERIFY2(sameAsPicture(*c), k.name);
        QCOMPARE(cost.decodes, 1);
        QVERIFY2(cost.bytes <= plain.size(), k.name);  // the decoder saw the pixels' chunks alone
    }

    // A palette picture keeps its transparency: tRNS is pixel data.
    QImage indexed(8, 8, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgba(250, 10, 10, 255), qRgba(10, 10, 250, 128)});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) indexed.setPixel(x, y, uint((x + y) % 3));
    const QByteArray palettePng = Png(indexed);
    QVERIFY(palettePng.contains("tRNS"));
    const auto c = ParseCursorFile(IconDirectory({{palettePng, 8, 8, 0, 0}}));
    QVERIFY(c);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) QCOMPARE(qAlpha(c->frames[0].image.pixel(x, y)), qAlpha(indexed.pixel(x, y)));
}

void CursorFileTest::sideChunkBombReadsCheaply() {
    // About 3 MiB of side chunks that inflate to about 3 GiB around a 32 x 32 picture.
    const QByteArray bomb = cursorbombs::TextBombCursor();
    QVERIFY(bomb.size() > (2 << 20) && bomb.size() < (4 << 20));
    platform::CursorReadCost cost;
    const auto c = ParseCursorFile(bomb, &cost);
    QVERIFY(c);
    QCOMPARE(c->frames[0].image.size(), QSize(32, 32));
    QCOMPARE(c->frames[0].hotSpot, QPoint(3, 4));
    QCOMPARE(c->frames[0].image.pixel(20, 25), cursorbombs::BombPicture().pixel(20, 25));
    QVERIFY2(cost.bytes < 64 << 10, qPrintable(QString::number(cost.bytes)));

    // Measured, not taken from the reader: reading the bomb costs a child process about as
    // much memory as reading a small honest cursor.
    const ChildRead honest = ReadInChild(GoodStatic()), bombed = ReadInChild(bomb);
    QVERIFY(honest.read);
    QVERIFY2(bombed.ended && bombed.read, "the reader ended abnormally");
    QVERIFY2(bombed.peakMiB - honest.peakMiB < 32,
             qPrintable(QString("%1 MiB against %2 MiB").arg(bombed.peakMiB).arg(honest.peakMiB)));
}

void CursorFileTest::streamAfterThePictureIsNeverInflated() {
    // A 32 x 32 picture whose pixel stream goes on with about 3.9 GiB of deflated zeros,
    // in a 4 MB file: the rows are inflated, nothing after them.
    const int64_t rows = 32 * (1 + 32 * 4);
    const QByteArray png = cursorbombs::TrailingIdatPng(4000);
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {".cur", IconDirectory({{png, 32, 32, 3, 4}})},
        {".ani", Riff(Chunk("anih", Anih(1, 1, 6)) + Frames({IconDirectory({{png, 32, 32, 3, 4}})}))},
    };
    for (const auto& k : cases) {
        QVERIFY2(k.file.size() > (3 << 20) && k.file.size() <= (4 << 20), k.name);
        platform::CursorReadCost cost;
        const auto c = ParseCursorFile(k.file, &cost);
        QVERIFY2(c, k.name);
        QCOMPARE(c->frames.size(), size_t(1));
        QCOMPARE(c->frames[0].hotSpot, QPoint(3, 4));
        QCOMPARE(c->frames[0].image.pixel(20, 25), cursorbombs::BombPicture().pixel(20, 25));
        QCOMPARE(qAlpha(c->frames[0].image.pixel(25, 20)), 0);
        QCOMPARE(cost.inflated, rows);
        QVERIFY2(cost.bytes < 64 << 10, qPrintable(QString("%1: %2 bytes").arg(k.name).arg(cost.bytes)));
    }
    // The rows alone, cut one byte short of the picture, are damage.
    QImage picture = cursorbombs::BombPicture().convertToFormat(QImage::Format_RGBA8888);
    QByteArray raw;
    for (int y = 0; y < 32; ++y) raw.append('\0').append(reinterpret_cast<const char*>(picture.constScanLine(y)), 128);
    auto pngOf = [](const QByteArray& rowBytes) {
        return cursorbombs::PngSignature() + cursorbombs::Ihdr(32, 32) +
               cursorbombs::PngChunk("IDAT", cursorbombs::Zlib(rowBytes)) + cursorbombs::PngChunk("IEND", {});
    };
    QVERIFY(ParseCursorFile(IconDirectory({{pngOf(raw), 32, 32, 0, 0}})));
    QVERIFY(!ParseCursorFile(IconDirectory({{pngOf(raw.chopped(1)), 32, 32, 0, 0}})));
}

void CursorFileTest::lateFailuresArePaidBeforeTheyRun() {
    // 63 pictures of 150 x 150 that fail at their last row, tried before a good thin one:
    // a reader that pays only for what decodes runs all 63 full decodes for every frame.
    const int64_t failing = 150 * 150;
    const struct {
        const char* name;
        QByteArray file;
        bool reads;
        int64_t mostDecodes;  // the failing ones the budget pays for, plus the good ones
    } cases[] = {
        {"cursor", cursorbombs::LateFailingCursor(), true, platform::kCursorPixelBudget / failing + 1},
        {"animation of 256 such frames", cursorbombs::LateFailingAnimation(), false,
         platform::kCursorPixelBudget / failing + 256},
    };
    for (const auto& k : cases) {
        QVERIFY2(k.file.size() < (4 << 20), k.name);
        platform::CursorReadCost cost;
        const auto c = ParseCursorFile(k.file, &cost);
        QVERIFY2(bool(c) == k.reads, k.name);
        if (c) QCOMPARE(c->frames[0].image.size(), QSize(1, 256));
        QVERIFY2(cost.decodes > 1, k.name);  // it did try the failing ones
        QVERIFY2(cost.decodes <= k.mostDecodes, qPrintable(QString("%1: %2 decodes").arg(k.name).arg(cost.decodes)));
        QVERIFY2(cost.pixels <= platform::kCursorPixelBudget && cost.bytes <= platform::kCursorByteBudget, k.name);
    }
    // The same picture with a good last row reads: the failure above is the damage.
    QImage img(150, 150, QImage::Format_ARGB32);
    img.fill(qRgb(9, 99, 199));
    QVERIFY(ParseCursorFile(IconDirectory({{cursorbombs::RgbaPng(img), 150, 150, 0, 0}})));
}

void CursorFileTest::loadsOnlyRegularFilesOfSaneSize() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("good.cur", GoodStatic());
    QByteArray padded = GoodStatic();
    padded.append(QByteArray((4 << 20) + 1 - padded.size(), '\0'));  // readable, but too big to read
    write("big.cur", padded);
    QVERIFY(platform::LoadCursorFile(dir.filePath("good.cur").toStdString()));
    QVERIFY(ParseCursorFile(padded.left(4 << 20)));
    QVERIFY(!platform::LoadCursorFile(dir.filePath("big.cur").toStdString()));
    QVERIFY(!platform::LoadCursorFile(dir.filePath("missing.cur").toStdString()));
    QVERIFY(!platform::LoadCursorFile(dir.path().toStdString()));
#ifdef Q_OS_UNIX
    // Opening a FIFO for reading would wait for a writer for ever.
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.cur"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!platform::LoadCursorFile(fifo.toStdString()));
#endif
}

void CursorFileTest::fifoSwappedInNeverBlocks() {
    // A second process keeps replacing the cursor file by a FIFO and back, as fast as it
    // can, while this one loads it: whenever the FIFO arrives between a check and the open,
    // a blocking open would wait for a writer that never comes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = QFile::encodeName(dir.filePath("cursor.cur")).toStdString();
    // The FIFO keeps a name of its own, so a load blocked on it can be freed.
    const std::string fifo = path + ".fifo", link = path + ".link", file = path + ".file";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const QByteArray good = GoodStatic();
    {
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(good) == good.size());
    }
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        for (;;) {
            ::link(fifo.c_str(), link.c_str());
            ::rename(link.c_str(), path.c_str());
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                if (::write(fd, good.constData(), size_t(good.size())) != good.size()) _exit(1);
                ::close(fd);
            }
            ::rename(file.c_str(), path.c_str());
        }
    }
    // Loads until both kinds of file have been met often (the swapper may wait for a core
    // for a while on a busy machine), within a bound on the effort.
    std::atomic<int> loaded{0}, refused{0};
    auto loads = std::async(std::launch::async, [&] {
        QElapsedTimer effort;
        effort.start();
        while ((loaded < 1000 || refused < 1000) && effort.elapsed() < 15000)
            (platform::LoadCursorFile(path) ? loaded : refused)++;
    });
    const bool finished = loads.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    if (!finished) {
        // Free the blocked open by opening the FIFO it waits on for writing, then fail.
        while (loads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        QFAIL("a load blocked on a FIFO");
    }
    // Both kinds of file were met: the race was run.
    QVERIFY2(loaded > 0 && refused > 0, qPrintable(QString("%1 loaded, %2 refused").arg(loaded).arg(refused)));
}

void CursorFileTest::projectCursorsAreWellMade() {
    const QString cursors = QStringLiteral(DROVIX_SOURCE_DIR "/skins/cursors/");
    for (const char* name : {"cursor.cur", "cursor_small.cur"}) {
        const auto c = platform::LoadCursorFile((cursors + name).toStdString());
        QVERIFY2(c, name);
        QCOMPARE(c->frames.size(), size_t(1));
        const auto& f = c->frames[0];
        QCOMPARE(f.image.size(), QSize(32, 32));
        // The hot spot is the arrow's tip: solid itself, with nothing solid above or left of it.
        QVERIFY2(qAlpha(f.image.pixel(f.hotSpot)) > 128, name);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (x < f.hotSpot.x() || y < f.hotSpot.y()) QVERIFY2(qAlpha(f.image.pixel(x, y)) < 128, name);
    }
    const auto link = platform::LoadCursorFile((cursors + "cursorwww.ani").toStdString());
    QVERIFY(link);
    QVERIFY(link->frames.size() >= 6 && link->frames.size() <= 10);
    for (size_t i = 0; i < link->frames.size(); ++i) {
        const auto& f = link->frames[i];
        QVERIFY(f.durationMs >= 30 && f.durationMs <= 500);
        QVERIFY(qAlpha(f.image.pixel(f.hotSpot)) > 128);
        QVERIFY2(f.image != link->frames[(i + 1) % link->frames.size()].image, "every step moves");
    }
}

DROVIX_TEST_MAIN(CursorFileTest)
#include "CursorFileTest.moc"
