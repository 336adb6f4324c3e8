#include "Paint.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>
#include <cstdio>

namespace skinpaint {
namespace {

// The file of the face fontconfig finds for `family` in bold; empty when it finds only
// another family, which would draw other pictures.
QString BoldFile(const char* family) {
    FcPattern* wanted = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, FC_WEIGHT, FcTypeInteger,
                                       FC_WEIGHT_BOLD, FC_SLANT, FcTypeInteger, FC_SLANT_ROMAN, nullptr);
    if (!wanted) return QString();
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, wanted, &result);
    QString file;
    FcChar8* foundFamily = nullptr;
    FcChar8* foundFile = nullptr;
    if (found && FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch &&
        FcStrCmpIgnoreCase(foundFamily, reinterpret_cast<const FcChar8*>(family)) == 0 &&
        FcPatternGetString(found, FC_FILE, 0, &foundFile) == FcResultMatch)
        file = QString::fromUtf8(reinterpret_cast<const char*>(foundFile));
    if (found) FcPatternDestroy(found);
    FcPatternDestroy(wanted);
    return file;
}

QString BoldFamily() {
    static const QString family = [] {
        const QString file = BoldFile("DejaVu Sans");
        if (file.isEmpty()) std::fprintf(stderr, "skinpaint: fontconfig finds no DejaVu Sans Bold; the capitals will differ\n");
        const int id = file.isEmpty() ? -1 : QFontDatabase::addApplicationFont(file);
        const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return names.isEmpty() ? QStringLiteral("DejaVu Sans") : names.front();
    }();
    return family;
}

}  // namespace

QFont Bold(int pixelSize, qreal spacing) {
    QFont f(BoldFamily());
    f.setBold(true);
    f.setPixelSize(pixelSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QImage Canvas(int w, int h, QColor fill) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QLinearGradient Vertical(qreal y0, qreal y1, std::initializer_list<std::pair<qreal, QColor>> stops) {
    QLinearGradient g(0, y0, 0, y1);
    for (const auto& [at, colour] : stops) g.setColorAt(at, colour);
    return g;
}

QPainterPath Rounded(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void Outline(QPainter& p, const QRect& r, qreal radius, const QColor& colour, qreal width) {
    p.save();
    p.setPen(QPen(colour, width));
    p.setBrush(Qt::NoBrush);
    const qreal in = width / 2;
    p.drawRoundedRect(QRectF(r).adjusted(in, in, -in, -in), radius, radius);
    p.restore();
}

void Letter(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
            const QColor& shadow) {
    p.save();
    p.setFont(font);
    const QFontMetricsF fm(font);
    const qreal width = fm.horizontalAdvance(text) - font.letterSpacing();
    const qreal x = std::round(box.center().x() - width / 2);
    const qreal baseline = std::round(box.center().y() + fm.capHeight() / 2);
    if (shadow.alpha()) {
        p.setPen(shadow);
        p.drawText(QPointF(x, baseline + 1), text);
    }
    p.setPen(colour);
    p.drawText(QPointF(x, baseline), text);
    p.restore();
}

QImage KeyedOnFace(const QImage& layer) {
    QImage out = Canvas(layer.width(), layer.height(), QColor::fromRgb(kFace));
    {
        QPainter p(&out);
        p.drawImage(0, 0, layer);
    }
    out = out.convertToFormat(QImage::Format_RGB32);
    const QImage straight = layer.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(straight.pixel(x, y)) == 0) out.setPixel(x, y, kKey);
    return out;
}

QImage Opaque(const QImage& img) { return img.convertToFormat(QImage::Format_RGB32); }

QImage Backdrop(const QImage& keyed, const QRect& r) {
    QImage out = keyed.copy(r).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if ((out.pixel(x, y) | 0xff000000u) == kKey) out.setPixel(x, y, kFace);
    return out;
}

}  // namespace skinpaint
