// Writes the seed corpus of the cursor fuzz entry with the tests' own cursor writers: small
// good cursors of every kind the reader takes, and damaged ones that must be refused. The
// project's own cursors are copied in from skins/cursors/. Only these seeds (good_*, bad_*)
// are replaced; inputs the fuzzer found stay.
//   make_cursor_seeds [folder]    (default: tests/fuzz/corpus/cursor in the source tree)
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <map>

#include "support/CursorBombs.h"
#include "support/MediaFiles.h"
#include "support/CursorBytes.h"

using namespace cursorbytes;
using cursorbombs::PngChunk;
using cursorbombs::RgbaPng;

namespace {

// Pixel values or mask bits of a w x h picture, top row first: f(x, y) each.
template <typename T, typename F>
std::vector<T> Grid(int w, int h, F f) {
    std::vector<T> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v.push_back(T(f(x, y)));
    return v;
}
template <typename F>
std::vector<uint32_t> Pixels(int w, int h, F f) { return Grid<uint32_t>(w, h, f); }
template <typename F>
std::vector<bool> Mask(int w, int h, F f) { return Grid<bool>(w, h, f); }
// A picture of w x h whose pixel (x, y) is f(x, y).
template <typename F>
QImage Picture(int w, int h, F f) {
    const std::vector<uint32_t> pixels = Pixels(w, h, f);  // 0xAARRGGBB words, as the format holds them
    return QImage(reinterpret_cast<const uchar*>(pixels.data()), w, h, w * 4, QImage::Format_ARGB32).copy();
}

// A one-colour 32-bit cursor with its hot spot at the corner.
QByteArray Solid(QRgb colour, int side = 8) { return SolidCursor(colour, side, 0, 0); }

QByteArray Patched(QByteArray b, qsizetype at, const QByteArray& with) { return b.replace(at, with.size(), with); }

std::map<QString, QByteArray> Seeds() {
    std::map<QString, QByteArray> seeds;

    // A little arrow: set inside, clear outside.
    const auto arrow = [](int x, int y) { return x <= y && x + y < 16 + 16 / 2; };
    seeds["good_1bpp.cur"] = IconDirectory({{DibBytes({16, 16, 1, 0, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                                       Pixels(16, 16, arrow),
                                                       Mask(16, 16, [&](int x, int y) { return !arrow(x, y); })}),
                                             16, 16, 0, 0}});
    std::vector<QRgb> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back(qRgb(i * 16, 255 - i * 16, 128));
    seeds["good_4bpp_odd_width.cur"] =
        IconDirectory({{DibBytes({7, 5, 4, 0, sixteen, Pixels(7, 5, [](int x, int y) { return (x + y) % 16; }),
                                  std::vector<bool>(35, false)}),
                        7, 5, 3, 2}});
    const QByteArray good = IconDirectory(
        {{DibBytes({9, 9, 8, 0, {qRgb(200, 0, 0), qRgb(0, 0, 200), qRgb(0, 0, 0)},
                    Pixels(9, 9, [](int x, int y) { return (x * y) % 3; }),
                    Mask(9, 9, [](int x, int y) { return (x + y) % 5 == 0; })}),
          9, 9, 4, 4}});
    seeds["good_8bpp_short_palette.cur"] = good;
    std::vector<bool> every2nd;
    for (int i = 0; i < 15; ++i) every2nd.push_back(i % 2 == 1);
    seeds["good_24bpp.cur"] = IconDirectory(
        {{DibBytes({5, 3, 24, 0, {}, Pixels(5, 3, [](int x, int y) { return qRgb(x * 50, y * 80, 90); }), every2nd}),
          5, 3, 1, 1}});
    seeds["good_32bpp_alpha.cur"] = IconDirectory(
        {{DibBytes({16, 16, 32, 0, {}, Pixels(16, 16, [](int x, int) { return qRgba(40, 90, 220, (x * 16) & 255); }),
                    std::vector<bool>(256, false)}),
          16, 16, 8, 8}});
    const QImage corner = Picture(12, 12, [](int x, int y) { return qRgba(30, 60, 200, x > y ? 255 : 0); });
    seeds["good_png.cur"] = IconDirectory({{RgbaPng(corner), 12, 12, 11, 0}});
    seeds["good_icon_two_sizes.ico"] = IconDirectory({{Solid(qRgb(200, 0, 0), 16).mid(22), 16, 16, 1, 32},
                                                      {Solid(qRgb(0, 0, 200), 32).mid(22), 32, 32, 1, 32}},
                                                     1);
    const QByteArray frames = Frames({Solid(qRgb(255, 0, 0)), Solid(qRgb(0, 255, 0)), Solid(qRgb(0, 0, 255))});
    seeds["good_plain.ani"] = Riff(Chunk("anih", Anih(3, 3, 10)) + frames);
    seeds["good_rate_seq.ani"] = Riff(List("INFO", Chunk("INAM", "Seed") + Chunk("IART", "Odd")) +
                                      Chunk("anih", Anih(3, 5, 10)) + Chunk("rate", Dwords({6, 6, 12, 3, 1})) +
                                      Chunk("seq ", Dwords({0, 1, 2, 1, 0})) + frames);
    for (const char* name : {"cursor.cur", "cursor_small.cur", "cursorwww.ani"}) {
        QFile f(QStringLiteral(DROVIX_SOURCE_DIR "/skins/cursors/") + name);
        if (f.open(QIODevice::ReadOnly)) seeds[QString("good_project_") + name] = f.readAll();
    }

    seeds["bad_empty.cur"] = QByteArray();
    seeds["bad_truncated_header.cur"] = good.left(5);
    seeds["bad_truncated_directory.cur"] = good.left(14);
    seeds["bad_truncated_pixels.cur"] = good.chopped(7);
    QByteArray garbage;
    for (int i = 0; i < 300; ++i) garbage.append(char((i * 131 + 7) & 255));
    seeds["bad_garbage.cur"] = garbage;
    seeds["bad_huge_dimensions.cur"] = Patched(good, 22 + 4, Dwords({100000, 200000}));
    seeds["bad_offset_past_end.cur"] = Patched(good, 18, Dwords({0x7ffffff0}));
    seeds["bad_offset_wraps.cur"] = Patched(good, 14, Dwords({0x40, 0xffffffe0}));
    seeds["bad_entry_count.cur"] = Patched(good, 4, QByteArray("\xff\xff", 2));
    seeds["bad_palette_count.cur"] = Patched(good, 22 + 32, Dwords({0xffffffff}));
    QByteArray hugePng = RgbaPng(Picture(4, 4, [](int, int) { return qRgba(0, 0, 0, 255); }));
    hugePng = Patched(hugePng, 8, cursorbombs::Ihdr(1u << 30, 1u << 30));  // the header lies about the size
    seeds["bad_png_huge.cur"] = IconDirectory({{hugePng, 4, 4, 0, 0}});
    seeds["bad_rle.cur"] = IconDirectory(
        {{DibBytes({4, 4, 8, 1, {qRgb(0, 0, 0)}, std::vector<uint32_t>(16, 0), std::vector<bool>(16, false)}), 4, 4,
          0, 0}});
    seeds["bad_no_anih.ani"] = Riff(frames);
    seeds["bad_zero_frames.ani"] = Riff(Chunk("anih", Anih(0, 0, 10)) + List("fram", {}));
    seeds["bad_absurd_counts.ani"] =
        Riff(Chunk("anih", Anih(0xffffffff, 0xfffffff0, 0xffffffff)) + Chunk("seq ", Dwords({0})) + frames);
    seeds["bad_seq_out_of_range.ani"] = Riff(Chunk("anih", Anih(3, 2, 10)) + Chunk("seq ", Dwords({0, 3})) + frames);
    seeds["bad_rate_short.ani"] = Riff(Chunk("anih", Anih(3, 3, 10)) + Chunk("rate", Dwords({6})) + frames);
    seeds["bad_chunk_past_end.ani"] = Riff(Chunk("anih", Anih(3, 3, 10)) + frames).chopped(30);
    QByteArray nested = Chunk("icon", Solid(qRgb(1, 2, 3)));
    for (int i = 0; i < 2000; ++i) nested = List("fram", nested);
    seeds["bad_nested_lists.ani"] = Riff(Chunk("anih", Anih(1, 1, 10)) + nested);
    seeds["bad_many_empty_lists.ani"] = Riff(Chunk("anih", Anih(1, 1, 10)) + List("fram", {}).repeated(5000));
    seeds["bad_riff_size_huge.ani"] = "RIFF" + Dwords({0xffffffff}) + "ACON" + Chunk("anih", Anih(1, 1, 1)).left(20);
    seeds["bad_riff_size_zero.ani"] = "RIFF" + Dwords({0}) + "ACONa" + QByteArray(7, '\0');

    // Side chunks around the pixels: read, and never handed to the decoder.
    const QByteArray zeros = cursorbombs::Zlib(QByteArray(1 << 20, '\0'), 9);
    QByteArray gamma;
    cursorbombs::PutBe32(gamma, 45455);
    const QByteArray side = PngChunk("iCCP", QByteArray("icc\0\0", 5) + zeros) +
                            PngChunk("zTXt", QByteArray("Comment\0\0", 9) + zeros) +
                            PngChunk("tEXt", QByteArray("Title\0seed", 10)) + PngChunk("gAMA", gamma);
    seeds["good_png_side_chunks.cur"] = IconDirectory(
        {{RgbaPng(corner, false, side, PngChunk("iTXt", QByteArray("A\0\1\0\0\0", 6) + zeros)), 12, 12, 2, 2}});
    seeds["bad_png_unknown_critical.cur"] = IconDirectory({{RgbaPng(corner, false, PngChunk("XYZW", "x")), 12, 12, 0, 0}});

    // Every picture fails at its last row; several entries point at one picture.
    const QByteArray late = RgbaPng(Picture(16, 16, [](int, int) { return qRgba(9, 9, 9, 255); }), true);
    QByteArray directory;
    Put16(directory, 0);
    Put16(directory, 2);
    Put16(directory, 8);
    for (int i = 0; i < 8; ++i) {
        directory += QByteArray("\x10\x10\0\0", 4);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, uint32_t(late.size()));
        Put32(directory, 6 + 16 * 8);
    }
    directory += late;
    seeds["bad_late_failing.ani"] = Riff(Chunk("anih", Anih(4, 4, 10)) + List("fram", Chunk("icon", directory).repeated(4)));
    seeds["bad_icon_is_ani.ani"] = Riff(Chunk("anih", Anih(1, 1, 10)) + List("fram", Chunk("icon", seeds["good_plain.ani"])));
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(DROVIX_SOURCE_DIR "/tests/fuzz/corpus/cursor");
    QDir dir(out);
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        return 1;
    }
    for (const QString& name : dir.entryList({"good_*", "bad_*"}, QDir::Files)) dir.remove(name);
    const auto seeds = Seeds();
    for (const auto& [name, bytes] : seeds) {
        if (!mediafiles::WriteFile(dir.filePath(name), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dir.filePath(name)));
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), qPrintable(out));
    return 0;
}
