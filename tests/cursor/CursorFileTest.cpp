// The cursor file reader: good files of every kind it must read with the right pixels,
// hot spots and timing, and damaged or hostile files that must give nothing.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "cursor/CursorBytes.h"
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
    void choosesTheCursorSizedImage();
    void hotSpotRules();
    void expandsAnimationSequenceWithTiming();
    void damagedFilesGiveNothing();
    void everyTruncationGivesNothing();
    void mutatedFilesKeepInvariants();
    void pixelBudgetBoundsAnimations();
    void loadsOnlyRegularFilesOfSaneSize();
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
    // 64 frames of 256 x 256 is as much as one file may decode; one more is refused.
    const auto fits = ParseCursorFile(animation(64));
    QVERIFY(fits);
    QCOMPARE(fits->frames.size(), size_t(64));
    QVERIFY(!ParseCursorFile(animation(65)));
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
