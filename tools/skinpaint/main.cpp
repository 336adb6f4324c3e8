// skinpaint: draws every skin picture (24-bit BMP) and cursor file of the player.
//   skinpaint <source dir> [--preview <dir>]
// writes <source dir>/skins/*.bmp, <source dir>/skins/cursors/* and the desktop icon
// at every size, <source dir>/skins/icons/drovix_<size>.png; with --preview, also
// enlarged PNGs of everything for looking at the result.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <map>

#include "Art.h"
#include "Formats.h"
#include "about/AboutWindowLayout.h"
#include "player/MainWindowLayout.h"
#include "playlist/PlaylistWindowLayout.h"
#include "settings/SettingsWindowLayout.h"
#include "video/VideoWindowLayout.h"

using namespace skinpaint;

namespace {

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "skinpaint: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
    return true;
}

// A transparent picture loses every pixel of its lower-left pixel's colour; that must
// never hit a pixel that differs from what lies beneath it in the main window.
bool KeyHitsOnlyBackground(const QImage& picture, const QImage& background, QPoint at, const QString& name) {
    const QRgb key = picture.pixel(0, picture.height() - 1);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == key && background.pixel(at + QPoint(x, y)) != key) {
                std::fprintf(stderr, "skinpaint: %s: key colour inside the picture at %d,%d\n", qPrintable(name), x, y);
                return false;
            }
    return true;
}

QImage Scaled(const QImage& img, int factor) {
    return img.scaled(img.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage ShowKeyAsFace(QImage img) {
    img = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == kKey) img.setPixel(x, y, kFace);
    return img;
}

using Pictures = std::map<ui::Pic, QImage>;

QString FileName(ui::Pic pic) {
    const std::string_view name = ui::PicName(pic);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QImage Keyed(const QImage& picture) {
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, img.height() - 1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == key) img.setPixel(x, y, 0);
    return img;
}

// The main window as the program puts it together, with the strip at band `band`.
QImage MainComposite(const Pictures& pics, int band) {
    const QRect window = player::kMainWindowLayout.place;
    QImage win(window.width(), window.height(), QImage::Format_RGB32);
    win.fill(kFace);
    QPainter p(&win);
    for (const ui::Component& c : player::kMainWindowLayout.components) {
        if (c.picture == ui::Pic::None || c.Has(ui::kHidden) || !c.parent.empty()) continue;
        const QImage& img = pics.at(c.picture);
        if (c.name == "Image2")
            p.drawImage(0, 0, ShowKeyAsFace(img));
        else
            p.drawImage(c.Final().topLeft(), c.Has(ui::kTransparent) ? Keyed(img) : img);
    }
    const QRect viewport = ui::Find(player::kMainWindowLayout, "Panel1").Final();
    p.drawImage(viewport.topLeft(), pics.at(ui::Pic::Strip),
                QRect(0, player::kBandHeight * (band - 1), viewport.width(), viewport.height()));
    return win;
}

QImage Sheet(const std::vector<std::pair<QString, QImage>>& items, int factor, int columns) {
    constexpr int kGap = 14, kLabel = 14;
    int cellW = 0, cellH = 0;
    for (const auto& [name, img] : items) {
        cellW = std::max(cellW, img.width() * factor);
        cellH = std::max(cellH, img.height() * factor);
    }
    const int rows = (int(items.size()) + columns - 1) / columns;
    QImage sheet((cellW + kGap) * columns + kGap, (cellH + kGap + kLabel) * rows + kGap, QImage::Format_RGB32);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&sheet);
    p.setPen(Qt::white);
    for (size_t i = 0; i < items.size(); ++i) {
        const int cx = kGap + int(i % columns) * (cellW + kGap);
        const int cy = kGap + int(i / columns) * (cellH + kGap + kLabel);
        p.drawText(cx, cy + 10, items[i].first);
        const QImage& img = items[i].second;
        // Under cursors: white on the left half, the skin's blue on the right, so both the
        // white rim and the blue body show.
        p.fillRect(cx, cy + kLabel, img.width() * factor / 2, img.height() * factor, Qt::white);
        p.fillRect(cx + img.width() * factor / 2, cy + kLabel, img.width() * factor - img.width() * factor / 2,
                   img.height() * factor, QColor(0x2f, 0x7d, 0xdb));
        p.drawImage(cx, cy + kLabel, Scaled(img, factor));
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: skinpaint <source dir> [--preview <dir>]\n");
        return 2;
    }
    const QDir source(args[1]);
    QString previewDir;
    if (const qsizetype i = args.indexOf("--preview"); i > 0 && i + 1 < args.size()) previewDir = args[i + 1];

    if (!source.mkpath("skins/cursors")) return 1;
    const std::vector<SkinPicture> pictures = SkinPictures();
    Pictures byName;
    bool ok = true;
    for (const SkinPicture& pic : pictures) {
        if (!byName.emplace(pic.pic, pic.image).second || pic.pic == ui::Pic::None) {
            std::fprintf(stderr, "skinpaint: picture %s drawn twice\n", qPrintable(FileName(pic.pic)));
            ok = false;
        }
        ok &= Write(source.filePath("skins/" + FileName(pic.pic) + ".bmp"), Bmp24(pic.image));
    }
    if (byName.size() != ui::kPicCount) {
        std::fprintf(stderr, "skinpaint: %zu of %zu pictures drawn\n", byName.size(), ui::kPicCount);
        ok = false;
    }
    // Every picture a window shows at its own size is drawn at that size.
    for (const ui::WindowLayout* layout : {&player::kMainWindowLayout, &video::kVideoWindowLayout, &playlist::kPlaylistWindowLayout,
                                           &about::kAboutWindowLayout, &settings::kSettingsWindowLayout}) {
        for (const ui::Component& c : layout->components) {
            if (c.picture == ui::Pic::None || !c.Has(ui::kAutoSize) || !byName.count(c.picture)) continue;
            if (byName.at(c.picture).size() != c.stored.size()) {
                std::fprintf(stderr, "skinpaint: %s is not the size of %s\n", qPrintable(FileName(c.picture)),
                             std::string(c.name).c_str());
                ok = false;
            }
        }
    }
    const QImage& main = byName.at(ui::Pic::MainBackground);
    ok &= main.pixel(0, main.height() - 1) == kKey;
    for (const ui::Component& c : player::kMainWindowLayout.components)
        if (c.Has(ui::kTransparent) && c.name != "Image2")
            ok &= KeyHitsOnlyBackground(byName.at(c.picture), main, c.Final().topLeft(), FileName(c.picture));

    const std::vector<SkinCursor> cursors = SkinCursors();
    for (const SkinCursor& c : cursors) {
        const QByteArray bytes = c.frames.size() == 1
                                     ? CursorFile(c.frames[0].image, c.frames[0].hotSpot)
                                     : AnimatedCursorFile(c.frames, QStringLiteral("Drovix odkaz"), QStringLiteral("Drovix"));
        ok &= Write(source.filePath("skins/cursors/" + c.file), bytes);
    }

    ok &= source.mkpath("skins/icons");
    for (const int size : kAppIconSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ok &= AppIcon(size).save(&buffer, "PNG");
        ok &= Write(source.filePath(QString("skins/icons/drovix_%1.png").arg(size)), png);
    }

    if (!previewDir.isEmpty()) {
        QDir().mkpath(previewDir);
        const QDir out(previewDir);
        std::vector<std::pair<QString, QImage>> small, large;
        for (const SkinPicture& pic : pictures) {
            const bool big = pic.image.width() > 100 || pic.image.height() > 100;
            (big ? large : small).push_back({FileName(pic.pic), big ? ShowKeyAsFace(pic.image) : pic.image});
        }
        Sheet(small, 6, 6).save(out.filePath("pictures.png"));
        for (const auto& [name, img] : large) Scaled(img, name == "strip" ? 4 : 3).save(out.filePath(name + ".png"));
        MainComposite(byName, 14).save(out.filePath("main_1x.png"));
        Scaled(MainComposite(byName, 14), 4).save(out.filePath("main_composite.png"));
        std::vector<std::pair<QString, QImage>> frames;
        for (const SkinCursor& c : cursors)
            for (size_t i = 0; i < c.frames.size(); ++i)
                frames.push_back({QString("%1 #%2").arg(c.file).arg(i), c.frames[i].image});
        Sheet(frames, 8, 4).save(out.filePath("cursors.png"));
    }
    return ok ? 0 : 1;
}
