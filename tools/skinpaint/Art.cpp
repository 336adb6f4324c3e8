#include "Art.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

#include "about/AboutWindowLayout.h"
#include "player/MainWindowLayout.h"
#include "playlist/PlaylistWindowLayout.h"
#include "settings/SettingsWindowLayout.h"
#include "video/VideoWindowLayout.h"

namespace skinpaint {
namespace {

// One light-blue/blue palette for every window.
namespace ink {
const QColor frameTop(0xe9, 0xf4, 0xff), frameBottom(0xb4, 0xd6, 0xf6);
const QColor stripTop(0xee, 0xf7, 0xff), stripBottom(0xc2, 0xdf, 0xf9);
const QColor frameLine(0x5b, 0x90, 0xcb);
const QColor fieldLine(0x88, 0xb5, 0xe4);
const QColor blueTop(0x5c, 0xa8, 0xf2), blueMid(0x2f, 0x7d, 0xdb), blueBottom(0x1c, 0x5c, 0xbc);
const QColor blueLine(0x17, 0x4a, 0x96);
const QColor paleTop(0xf7, 0xfb, 0xff), paleBottom(0xc6, 0xe2, 0xfb);
const QColor paleLine(0x4f, 0x8c, 0xd2);
const QColor navy(0x0e, 0x24, 0x56);
const QColor glyph(0x1a, 0x4b, 0x98), glyphDark(0x12, 0x36, 0x74);
const QColor red(0xe0, 0x26, 0x26), redDark(0x9e, 0x12, 0x12);
const QColor white(0xff, 0xff, 0xff);
}  // namespace ink

QString BoldFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return names.isEmpty() ? QStringLiteral("DejaVu Sans") : names.front();
    }();
    return family;
}

QFont Bold(int pixelSize, qreal spacing = 0) {
    QFont f(BoldFamily());
    f.setBold(true);
    f.setPixelSize(pixelSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QImage Canvas(int w, int h, QColor fill = Qt::transparent) {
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

// A 1-pixel line along the inside edge of the pixel rectangle r, on pixel centres.
void Outline(QPainter& p, const QRect& r, qreal radius, const QColor& colour, qreal width = 1) {
    p.save();
    p.setPen(QPen(colour, width));
    p.setBrush(Qt::NoBrush);
    const qreal in = width / 2;
    p.drawRoundedRect(QRectF(r).adjusted(in, in, -in, -in), radius, radius);
    p.restore();
}

// Text centred in box on whole pixels, so the hinted capitals stay crisp.
void Letter(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
            const QColor& shadow = Qt::transparent) {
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

// Flattens an image with alpha onto the face colour, and gives every pixel the painting did
// not touch the key colour, so that only those show the window's face.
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

// The part of a keyed picture that another picture covers, with the key shown as the face.
QImage Backdrop(const QImage& keyed, const QRect& r) {
    QImage out = keyed.copy(r).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if ((out.pixel(x, y) | 0xff000000u) == kKey) out.setPixel(x, y, kFace);
    return out;
}

// ---- shared parts -------------------------------------------------------------------

constexpr int kTopStrip = 16;  // the field starts here in every window
constexpr int kSide = 6;
constexpr qreal kCorner = 5;

QLinearGradient StripGradient() {
    return Vertical(0, kTopStrip, {{0, ink::stripTop}, {1, ink::stripBottom}});
}

// The light-blue top strip alone, on which the close and minimise pictures sit.
QImage TopStrip(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.fillRect(img.rect(), StripGradient());
    return img;
}

// A window background: a light-blue frame with rounded outer corners, a white field, and
// a blue tab bearing the title at the top centre of the field.
QImage FrameLayer(int w, int h, const QString& title, int bottom, const std::function<void(QPainter&)>& extra = {}) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    const QPainterPath outer = Rounded(QRectF(0, 0, w, h), kCorner);
    p.fillPath(outer, Vertical(0, h, {{0, ink::frameTop}, {1, ink::frameBottom}}));
    p.save();
    p.setClipPath(outer);
    p.fillRect(QRectF(0, 0, w, kTopStrip), StripGradient());
    p.restore();

    // The white field, with a soft inner shade under its top edge.
    const QRect field(kSide, kTopStrip, w - 2 * kSide, h - kTopStrip - bottom);
    p.fillPath(Rounded(field, 2), Qt::white);
    p.fillRect(QRect(field.left() + 1, field.top() + 1, field.width() - 2, 3),
               Vertical(field.top() + 1, field.top() + 4, {{0, QColor(0xdd, 0xec, 0xfb)}, {1, Qt::white}}));
    Outline(p, field, 2, ink::fieldLine);

    if (extra) extra(p);

    // Frame edge: a blue line outside, a white bevel line inside it.
    p.setPen(QPen(ink::frameLine, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), kCorner - 0.5, kCorner - 0.5);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), kCorner - 1.5, kCorner - 1.5);

    // The tab: rounded at the top, open at the bottom where it meets the field.
    const QFont font = Bold(8, 1);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(title) - 1;
    const int tabW = int(std::ceil(textWidth)) + 18 + ((int(std::ceil(textWidth)) + w) % 2);
    const QRect tab((w - tabW) / 2, 2, tabW, kTopStrip - 1);
    QPainterPath tabPath;
    tabPath.addRoundedRect(QRectF(tab).adjusted(0, 0, 0, 6), 4, 4);
    QPainterPath cut;
    cut.addRect(QRectF(tab.left() - 1, tab.top() - 1, tab.width() + 2, tab.height() + 1));
    tabPath = tabPath.intersected(cut);
    p.fillPath(tabPath, Vertical(tab.top(), tab.bottom() + 1, {{0, ink::blueTop}, {0.55, ink::blueMid}, {1, ink::blueBottom}}));
    p.save();
    p.setClipRect(QRect(tab.left(), tab.top(), tab.width(), tab.height() - 1));
    Outline(p, tab.adjusted(0, 0, 0, 6), 4, ink::blueLine);
    Outline(p, tab.adjusted(1, 1, -1, 6), 3, QColor(255, 255, 255, 60));
    p.restore();
    Letter(p, QRectF(tab.left(), tab.top(), tab.width(), tab.height() - 1), title, font, Qt::white,
           QColor(0x0c, 0x2c, 0x66, 150));
    return img;
}

// ---- buttons --------------------------------------------------------------------------

// A blue rounded button with white capitals, drawn over what lies beneath it.
QImage BlueButton(const QImage& backdrop, const QString& text) {
    QImage img = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    Smooth(p);
    const QRectF body(0, 0, w, h - 1);
    p.fillPath(Rounded(body.translated(0, 1), 6), QColor(0x10, 0x30, 0x70, 45));  // shadow
    p.fillPath(Rounded(body, 6), Vertical(0, h - 1, {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    // Gloss on the upper half.
    p.fillPath(Rounded(QRectF(1.5, 1.5, w - 3, (h - 1) / 2.0 - 1), 4.5),
               Vertical(1, h / 2.0, {{0, QColor(255, 255, 255, 95)}, {1, QColor(255, 255, 255, 25)}}));
    Outline(p, body.toRect(), 6, ink::blueLine);
    const QFont font = Bold(9, QFontMetricsF(Bold(9, 1)).horizontalAdvance(text) - 1 <= w - 10 ? 1 : 0);
    Letter(p, body, text, font, Qt::white, QColor(0x0a, 0x26, 0x5c, 170));
    return Opaque(img);
}

enum class Frame { Light, Navy };

// A light-blue square with rounded corners and a navy-blue sign, over what lies beneath it.
QImage PaleSquare(const QImage& backdrop, Frame frame, const std::function<void(QPainter&, const QRectF&)>& sign) {
    QImage img = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    Smooth(p);
    const QRectF body(0, 0, w, h);
    const bool pressed = frame == Frame::Navy;
    p.fillPath(Rounded(body, 3.5), Vertical(0, h, pressed ? std::initializer_list<std::pair<qreal, QColor>>{
                                                                {0, QColor(0xc3, 0xdf, 0xfa)}, {1, QColor(0xe6, 0xf2, 0xff)}}
                                                          : std::initializer_list<std::pair<qreal, QColor>>{
                                                                {0, ink::paleTop}, {1, ink::paleBottom}}));
    if (pressed) {
        Outline(p, img.rect(), 3.5, ink::navy, 1.6);
    } else {
        Outline(p, img.rect(), 3.5, ink::paleLine);
        Outline(p, img.rect().adjusted(1, 1, -1, -1), 2.5, QColor(255, 255, 255, 170));
    }
    sign(p, body);
    return Opaque(img);
}

QBrush GlyphBrush(const QRectF& r) {
    return Vertical(r.top(), r.bottom(), {{0, ink::glyph}, {1, ink::glyphDark}});
}

void PlaySign(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    QPainterPath tri;
    tri.moveTo(c.x() - 3.0, c.y() - 5.0);
    tri.lineTo(c.x() + 4.5, c.y());
    tri.lineTo(c.x() - 3.0, c.y() + 5.0);
    tri.closeSubpath();
    p.fillPath(tri, GlyphBrush(QRectF(0, c.y() - 5, 1, 10)));
}

void PauseSign(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    for (qreal left : {c.x() - 4.0, c.x() + 1.0})
        p.fillPath(Rounded(QRectF(left, c.y() - 4, 3, 8), 0.8), GlyphBrush(QRectF(0, c.y() - 4, 1, 8)));
}

void StopSign(QPainter& p, const QRectF& r, bool lit) {
    const QPointF c = r.center();
    const QRectF sq(c.x() - 4, c.y() - 4, 8, 8);  // on whole pixels, for crisp edges
    if (lit) {
        // After the first press: a brighter square with a glint, so the button shows it was used.
        p.fillPath(Rounded(sq, 1.2), Vertical(sq.top(), sq.bottom(), {{0, QColor(0x2f, 0x6c, 0xc4)}, {1, ink::glyph}}));
        p.fillRect(QRectF(sq.left() + 1, sq.top() + 1, sq.width() - 2, 1), QColor(255, 255, 255, 90));
    } else {
        p.fillPath(Rounded(sq, 1.2), GlyphBrush(sq));
    }
}

void EjectSign(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    QPainterPath tri;
    tri.moveTo(c.x() - 4.5, c.y() + 1.5);
    tri.lineTo(c.x(), c.y() - 4.5);
    tri.lineTo(c.x() + 4.5, c.y() + 1.5);
    tri.closeSubpath();
    p.fillPath(tri, GlyphBrush(QRectF(0, c.y() - 4.5, 1, 6)));
    p.fillRect(QRectF(c.x() - 4.5, c.y() + 3, 9, 2), ink::glyphDark);
}

// A small blue button (close, minimise, about) with a white sign.
QImage SmallBlue(const QImage& backdrop, qreal radius, const std::function<void(QPainter&, const QRectF&)>& sign) {
    QImage img = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    Smooth(p);
    const QRectF body(0, 0, w, h);
    p.fillPath(Rounded(body, radius), Vertical(0, h, {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    p.fillPath(Rounded(QRectF(1, 1, w - 2, h / 2.0 - 0.5), radius - 1),
               Vertical(1, h / 2.0, {{0, QColor(255, 255, 255, 80)}, {1, QColor(255, 255, 255, 20)}}));
    Outline(p, img.rect(), radius, ink::blueLine);
    sign(p, body);
    return Opaque(img);
}

QImage CheckBox(bool crossed) {
    const QSize size = ui::Find(settings::kSettingsWindowLayout, "ixi").stored.size();
    QImage img = Canvas(size.width(), size.height(), Qt::white);
    QPainter p(&img);
    Smooth(p);
    const QRect box(1, 1, 17, 17);
    p.fillPath(Rounded(QRectF(box).translated(0, 1.5), 3.5), QColor(0x10, 0x30, 0x70, 30));  // shadow
    p.fillPath(Rounded(box, 3.5), Vertical(box.top(), box.bottom() + 1,
                                           {{0, QColor(0xe4, 0xf1, 0xfe)}, {1, QColor(0xa9, 0xd0, 0xf5)}}));
    Outline(p, box, 3.5, QColor(0x25, 0x66, 0xc2));
    Outline(p, box.adjusted(1, 1, -1, -1), 2.5, QColor(255, 255, 255, 160));
    if (crossed) {
        QPen pen(ink::glyph, 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(6, 6), QPointF(13, 13));
        p.drawLine(QPointF(13, 6), QPointF(6, 13));
    }
    return Opaque(img);
}

// ---- progress strip -----------------------------------------------------------------

QImage Strip() {
    using player::kBands;
    constexpr int kW = ui::Find(player::kMainWindowLayout, "Image18").stored.width(), kH = player::kBandHeight;
    QImage img = Canvas(kW, kBands * kH);
    QPainter p(&img);
    Smooth(p);
    const QRect track(2, 2, 64, 7);
    for (int n = 1; n <= kBands; ++n) {
        p.save();
        p.translate(0, (n - 1) * kH);
        p.setClipRect(QRect(0, 0, kW, kH));
        p.fillRect(QRect(0, 0, kW, kH), Vertical(0, kH, {{0, QColor(0xf7, 0xfb, 0xff)}, {1, QColor(0xe4, 0xf0, 0xfc)}}));
        // The track, then its filled part: n/28 of the inside, from the left.
        p.fillPath(Rounded(track, 3.5), Vertical(track.top(), track.bottom() + 1,
                                                 {{0, QColor(0xd3, 0xe6, 0xf9)}, {1, Qt::white}}));
        const qreal inner = track.width() - 2;
        const qreal end = track.left() + 1 + std::round(inner * n / kBands);
        const QRectF fill(track.left() + 1, track.top() + 1, end - track.left() - 1, track.height() - 2);
        p.save();
        p.setClipPath(Rounded(QRectF(track).adjusted(1, 1, -1, -1), 2.5));
        p.fillRect(fill, Vertical(fill.top(), fill.bottom(), {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
        p.fillRect(QRectF(fill.left(), fill.top(), fill.width(), 1.5), QColor(255, 255, 255, 70));
        p.restore();
        Outline(p, track, 3.5, ink::fieldLine);
        // The marker: a red wedge under the filled end, pointing up at it.
        const qreal x = std::clamp(end - 0.5, 3.5, kW - 3.5);
        QPainterPath wedge;
        wedge.moveTo(x, 9.2);
        wedge.lineTo(x + 3.5, 14);
        wedge.lineTo(x - 3.5, 14);
        wedge.closeSubpath();
        p.fillPath(wedge, Vertical(9.2, 14, {{0, ink::red}, {1, ink::redDark}}));
        p.restore();
    }
    return Opaque(img);
}

// ---- the windows --------------------------------------------------------------------

// Where the main window's pictures stand once it is created.
constexpr QRect MainPlace(std::string_view name) { return ui::Find(player::kMainWindowLayout, name).Final(); }
constexpr QRect kStop = MainPlace("Image6"), kPlay = MainPlace("Image4"), kPause = MainPlace("Image5");
constexpr QRect kAbout = MainPlace("Image17"), kViewport = MainPlace("Panel1");
constexpr QSize kMainSize = player::kMainWindowLayout.place.size();
constexpr int kMainBottom = 21;  // the main window's bottom strip carries the about picture
static_assert(kMainSize == ui::Find(player::kMainWindowLayout, "Image2").stored.size());

QImage MainBackground() {
    auto extra = [](QPainter& p) {
        // The transport bar across the middle.
        const QRectF bar(14, 86, 247, 30);
        p.fillPath(Rounded(bar.translated(0, 1), 15), QColor(0x10, 0x30, 0x70, 40));
        p.fillPath(Rounded(bar, 15), Vertical(bar.top(), bar.bottom(),
                                              {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
        p.fillPath(Rounded(QRectF(bar.left() + 6, bar.top() + 1.5, bar.width() - 12, 11), 5.5),
                   Vertical(bar.top() + 1, bar.top() + 13, {{0, QColor(255, 255, 255, 90)}, {1, QColor(255, 255, 255, 15)}}));
        Outline(p, bar.toRect(), 15, ink::blueLine);
        // Sockets: a dark ring just around each transport button.
        for (const QRect& r : {kStop, kPlay, kPause})
            p.fillPath(Rounded(QRectF(r).adjusted(-1.5, -1.5, 1.5, 1.5), 4.5), QColor(0x0b, 0x2a, 0x64, 90));
        // The strip's window: a pale frame around the viewport, open to the strip below.
        const QRect frame = kViewport.adjusted(-1, -1, 1, 1);
        Outline(p, frame, 1.5, ink::fieldLine);
        // Bottom strip: a light-blue band with the program's name at its right.
        const int top = kMainSize.height() - kMainBottom;
        p.fillRect(QRect(1, top, kMainSize.width() - 2, kMainBottom - 1),
                   Vertical(top, kMainSize.height(), {{0, QColor(0xd2, 0xe7, 0xfb)}, {1, ink::frameBottom}}));
        p.fillRect(QRect(kSide, top - 1, kMainSize.width() - 2 * kSide, 1), ink::fieldLine);
        Letter(p, QRectF(180, top + 1, 88, kMainBottom - 3), QStringLiteral("DROVIX PLAYER"), Bold(7, 1),
               QColor(0x3d, 0x77, 0xbf), QColor(255, 255, 255, 160));
    };
    return KeyedOnFace(FrameLayer(kMainSize.width(), kMainSize.height(), QStringLiteral("PLAYER"), kMainBottom - 1, extra));
}

// The other windows draw their backgrounds opaque: their corners get the face colour the
// main window shows through its keyed corners, so all windows look alike.
QImage PlainBackground(int w, int h, const QString& title, int bottom,
                       const std::function<void(QPainter&)>& extra = {}) {
    QImage out = Canvas(w, h, QColor::fromRgb(kFace));
    QPainter p(&out);
    p.drawImage(0, 0, FrameLayer(w, h, title, bottom, extra));
    p.end();
    return Opaque(out);
}

// A soft emblem for the about window's empty corner: a pale disc with a play sign.
void AboutEmblem(QPainter& p) {
    const QRectF disc(146, 140, 56, 56);
    QRadialGradient g(disc.center() - QPointF(8, 10), 44);
    g.setColorAt(0, QColor(0xf2, 0xf8, 0xff));
    g.setColorAt(1, QColor(0xcf, 0xe5, 0xfb));
    p.setBrush(g);
    p.setPen(QPen(QColor(0xa6, 0xcb, 0xf0), 1));
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath tri;
    const QPointF c = disc.center();
    tri.moveTo(c.x() - 8, c.y() - 13);
    tri.lineTo(c.x() + 14, c.y());
    tri.lineTo(c.x() - 8, c.y() + 13);
    tri.closeSubpath();
    p.fillPath(tri, QColor(255, 255, 255, 230));
    p.setPen(QPen(QColor(0xa6, 0xcb, 0xf0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tri);
}

// ---- cursors ------------------------------------------------------------------------

// The arrow's outline with its tip at the origin, one unit a pixel of the large cursor.
QPolygonF ArrowShape() {
    return QPolygonF({{0, 0}, {0, 21.2}, {4.8, 16.6}, {8.2, 24.4}, {13.0, 22.4}, {9.6, 15.0}, {15.6, 15.0}});
}

// Moves every edge of a simple polygon inwards by d (its vertices are where the moved
// edges meet), for the blue body inside the white rim.
QPolygonF Inset(const QPolygonF& poly, qreal d) {
    const int n = poly.size();
    qreal area = 0;
    for (int i = 0; i < n; ++i) area += poly[i].x() * poly[(i + 1) % n].y() - poly[(i + 1) % n].x() * poly[i].y();
    const qreal side = area > 0 ? 1 : -1;
    auto offsetLine = [&](int i) {
        const QPointF a = poly[i], b = poly[(i + 1) % n];
        const QPointF dir = b - a;
        const qreal len = std::hypot(dir.x(), dir.y());
        const QPointF normal(-dir.y() / len * side, dir.x() / len * side);  // points inwards
        return std::pair{a + normal * d, dir};
    };
    QPolygonF out;
    for (int i = 0; i < n; ++i) {
        const auto [p1, d1] = offsetLine((i + n - 1) % n);
        const auto [p2, d2] = offsetLine(i);
        const qreal cross = d1.x() * d2.y() - d1.y() * d2.x();
        const QPointF diff = p2 - p1;
        const qreal t = (diff.x() * d2.y() - diff.y() * d2.x()) / cross;
        out << p1 + d1 * t;
    }
    return out;
}

// A blue arrow with a white rim and a soft shadow; its tip is pixel (1, 1).
QImage Arrow(qreal scale, const QColor& top, const QColor& bottom) {
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    Smooth(p);
    QTransform t;
    t.translate(1, 1);
    t.scale(scale, scale);
    const QPolygonF rim = t.map(ArrowShape());
    const QPolygonF body = t.map(Inset(ArrowShape(), 1.25 / scale));
    // A soft shadow hugging the shape, then a dark hairline outside the white rim so the
    // arrow keeps its edge on the white windows.
    p.setPen(Qt::NoPen);
    for (const auto& [dx, dy, a] : {std::tuple{1.0, 1.0, 34}, {1.6, 1.8, 22}, {2.2, 2.6, 12}}) {
        p.setBrush(QColor(0, 20, 60, a));
        p.drawPolygon(rim.translated(dx, dy));
    }
    p.setPen(QPen(QColor(0x0b, 0x22, 0x55, 120), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(rim);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(rim);
    const QRectF box = body.boundingRect();
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.drawPolygon(body);
    // A light line along the body's left edge.
    p.setPen(QPen(QColor(255, 255, 255, 90), 0.8));
    p.drawLine(body[0] + QPointF(0.9, 2.2), body[1] + QPointF(0.9, -2.2));
    p.end();
    img = img.convertToFormat(QImage::Format_ARGB32);
    img.setPixel(1, 1, qRgba(255, 255, 255, 255));  // a crisp tip where the hot spot is
    return img;
}

// A globe turned by `turn` (0..1 of a revolution): ocean, two continents, light from the
// upper left, drawn by sampling the sphere.
void Globe(QImage& img, QPointF centre, qreal radius, qreal turn) {
    struct Blob {
        qreal lat, lon, size;
    };
    static const Blob land[] = {{0.55, 0.2, 0.55}, {0.15, 0.55, 0.45}, {-0.35, 0.4, 0.5},  // one continent
                                {0.45, 3.0, 0.5},  {-0.1, 3.4, 0.4},  {-0.6, 2.7, 0.35},  // another
                                {0.1, 1.9, 0.22},  {-0.2, 5.0, 0.3}};
    constexpr int kSamples = 4;
    const QImage before = img.convertToFormat(QImage::Format_ARGB32);
    QImage out = before;
    const int x0 = int(std::floor(centre.x() - radius - 1)), x1 = int(std::ceil(centre.x() + radius + 1));
    const int y0 = int(std::floor(centre.y() - radius - 1)), y1 = int(std::ceil(centre.y() + radius + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!img.rect().contains(x, y)) continue;
            double r = 0, g = 0, b = 0, cover = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
                    const double u = (px - centre.x()) / radius, v = (py - centre.y()) / radius;
                    const double rr = u * u + v * v;
                    if (rr > 1) continue;
                    if (rr > 0.80) {  // white rim around the disc, as the arrow has
                        r += 255, g += 255, b += 255, cover += 1;
                        continue;
                    }
                    const double s = 1 / std::sqrt(0.80);
                    const double su = u * s, sv = v * s;
                    const double sz = std::sqrt(std::max(0.0, 1 - su * su - sv * sv));
                    const double lat = std::asin(-sv);
                    const double lon = std::atan2(su, sz) + turn * 2 * M_PI;
                    bool isLand = false;
                    for (const Blob& bl : land) {
                        const double d = std::acos(std::clamp(std::sin(lat) * std::sin(bl.lat) +
                                                                  std::cos(lat) * std::cos(bl.lat) * std::cos(lon - bl.lon),
                                                              -1.0, 1.0));
                        if (d < bl.size) isLand = true;
                    }
                    const double light = std::clamp(0.35 + 0.75 * (-0.45 * su - 0.55 * sv + 0.70 * sz), 0.25, 1.15);
                    QColor c = isLand ? QColor(0x58, 0xc0, 0x5a) : QColor(0x2c, 0x7c, 0xdc);
                    r += std::min(255.0, c.red() * light), g += std::min(255.0, c.green() * light),
                        b += std::min(255.0, c.blue() * light);
                    cover += 1;
                }
            if (cover == 0) continue;
            const double a = cover / (kSamples * kSamples);
            const QRgb under = before.pixel(x, y);
            const double ua = qAlpha(under) / 255.0;
            // "Over" with straight alpha.
            const double outA = a + ua * (1 - a);
            auto mix = [&](double top, int bottom) { return (top / cover * a + bottom * ua * (1 - a)) / outA; };
            out.setPixel(x, y, qRgba(int(std::round(mix(r, qRed(under)))), int(std::round(mix(g, qGreen(under)))),
                                     int(std::round(mix(b, qBlue(under)))), int(std::round(outA * 255))));
        }
    img = out;
}

}  // namespace

// The size a window's component shows its picture at.
template <std::size_t N>
constexpr QSize SizeIn(const ui::Component (&table)[N], std::string_view name) {
    return ui::Find(table, name).stored.size();
}

std::vector<SkinPicture> SkinPictures() {
    using ui::Pic;
    std::vector<SkinPicture> out;
    const QImage main = MainBackground();
    out.push_back({Pic::MainBackground, main});

    const QSize button = SizeIn(player::kMainWindowComponents, "Image3");
    const QImage white = Canvas(button.width(), button.height(), Qt::white);
    out.push_back({Pic::Open, BlueButton(white, QStringLiteral("OTEVRIT"))});
    out.push_back({Pic::Options, BlueButton(white, QStringLiteral("OPTIONS"))});
    out.push_back({Pic::Ok, BlueButton(white, QStringLiteral("OK"))});
    out.push_back({Pic::Storno, BlueButton(white, QStringLiteral("STORNO"))});

    auto onBar = [&](const QRect& r, Frame f, const std::function<void(QPainter&, const QRectF&)>& sign) {
        return PaleSquare(Backdrop(main, r), f, sign);
    };
    out.push_back({Pic::Play, onBar(kPlay, Frame::Light, PlaySign)});
    out.push_back({Pic::PlayPressed, onBar(kPlay, Frame::Navy, PlaySign)});
    out.push_back({Pic::Pause, onBar(kPause, Frame::Light, PauseSign)});
    out.push_back({Pic::PausePressed, onBar(kPause, Frame::Navy, PauseSign)});
    auto stop = [](bool lit) { return [lit](QPainter& p, const QRectF& r) { StopSign(p, r, lit); }; };
    out.push_back({Pic::Stop, onBar(kStop, Frame::Light, stop(false))});
    out.push_back({Pic::StopReleased, onBar(kStop, Frame::Light, stop(true))});
    out.push_back({Pic::StopPressed, onBar(kStop, Frame::Navy, stop(false))});
    // The menu item's own picture; no window shows it.
    out.push_back({Pic::MenuOpen, PaleSquare(Canvas(18, 18, QColor::fromRgb(kFace)), Frame::Light, EjectSign)});

    const QSize small = SizeIn(player::kMainWindowComponents, "Image15");
    const QImage strip = TopStrip(small.width(), small.height() + 2).copy(0, 2, small.width(), small.height());
    out.push_back({Pic::Close, SmallBlue(strip, 2.5, [](QPainter& p, const QRectF&) {
                       p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
                       p.drawLine(QPointF(4.8, 2.8), QPointF(10.2, 8.2));
                       p.drawLine(QPointF(10.2, 2.8), QPointF(4.8, 8.2));
                   })});
    out.push_back({Pic::Minimise, SmallBlue(strip, 2.5, [](QPainter& p, const QRectF&) {
                       p.fillRect(QRectF(4, 6.5, 7, 2), Qt::white);
                   })});
    out.push_back({Pic::About, SmallBlue(Backdrop(main, kAbout), 4.5, [](QPainter& p, const QRectF& r) {
                       Letter(p, r, QStringLiteral("?"), Bold(13), Qt::white, QColor(0x0a, 0x26, 0x5c, 170));
                   })});

    out.push_back({Pic::Strip, Strip()});
    out.push_back({Pic::CheckOn, CheckBox(true)});
    out.push_back({Pic::CheckOff, CheckBox(false)});

    const QSize video = video::kVideoWindowLayout.place.size();
    const QSize playlist = playlist::kPlaylistWindowLayout.place.size();
    const QSize about = about::kAboutWindowLayout.place.size();
    const QSize settings = settings::kSettingsWindowLayout.place.size();
    out.push_back({Pic::VideoBackground,
                   PlainBackground(video.width(), video.height(), QStringLiteral("VIDEO"), kSide)});
    out.push_back({Pic::PlaylistBackground,
                   PlainBackground(playlist.width(), playlist.height(), QStringLiteral("PLAYLIST"), 4)});
    out.push_back({Pic::AboutBackground,
                   PlainBackground(about.width(), about.height(), QStringLiteral("ABOUT"), kSide, AboutEmblem)});
    out.push_back({Pic::SettingsBackground,
                   PlainBackground(settings.width(), settings.height(), QStringLiteral("OPTIONS"), kSide,
                                   [w = settings.width()](QPainter& p) {
                                       // A line above OK and STORNO.
                                       p.fillRect(QRect(14, 176, w - 28, 1), QColor(0xd4, 0xe6, 0xf8));
                                   })});
    return out;
}

std::vector<SkinCursor> SkinCursors() {
    std::vector<SkinCursor> out;
    out.push_back({"cursor.cur", {{Arrow(1.0, QColor(0x5c, 0xaa, 0xf4), QColor(0x14, 0x4f, 0xb0)), {1, 1}, 0}}});
    out.push_back({"cursor_small.cur", {{Arrow(0.78, QColor(0x7c, 0xc4, 0xf8), QColor(0x22, 0x72, 0xcc)), {1, 1}, 0}}});
    SkinCursor link{"cursorwww.ani", {}};
    constexpr int kFrames = 8;
    for (int i = 0; i < kFrames; ++i) {
        QImage img = Arrow(0.85, QColor(0x5c, 0xaa, 0xf4), QColor(0x14, 0x4f, 0xb0));
        {
            QPainter p(&img);
            Smooth(p);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 20, 60, 30));
            p.drawEllipse(QPointF(23.3, 23.5), 8.6, 8.6);
            p.setPen(QPen(QColor(0x0b, 0x22, 0x55, 120), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(22.5, 22.5), 8.8, 8.8);
        }
        Globe(img, QPointF(22.5, 22.5), 8.6, qreal(i) / kFrames);
        link.frames.push_back({img, {1, 1}, 6});
    }
    out.push_back(link);
    return out;
}

QImage AppIcon(int size) {
    QImage img = Canvas(size, size);
    QPainter p(&img);
    Smooth(p);
    // Drawn on a 256-unit grid; smaller sizes are the same drawing, not a scaled picture.
    p.scale(size / 256.0, size / 256.0);
    // The window frame: light-blue body, blue edge, white bevel, a white field.
    const QRectF body(14, 14, 228, 228);
    p.fillPath(Rounded(body.translated(0, 4), 44), QColor(0x10, 0x30, 0x70, 50));  // shadow
    p.fillPath(Rounded(body, 44), Vertical(body.top(), body.bottom(), {{0, ink::frameTop}, {1, ink::frameBottom}}));
    p.setPen(QPen(ink::frameLine, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(body.adjusted(2, 2, -2, -2), 42));
    p.setPen(QPen(QColor(255, 255, 255, 150), 3));
    p.drawPath(Rounded(body.adjusted(6.5, 6.5, -6.5, -6.5), 37.5));
    const QRectF field(34, 34, 188, 188);
    p.fillPath(Rounded(field, 28), Qt::white);
    p.setPen(QPen(ink::fieldLine, 3));
    p.drawPath(Rounded(field.adjusted(1.5, 1.5, -1.5, -1.5), 26.5));

    // The play button: a blue disc with gloss and a white sign.
    const QRectF disc(66, 48, 124, 124);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x30, 0x70, 45));
    p.drawEllipse(disc.translated(0, 4));
    p.setBrush(Vertical(disc.top(), disc.bottom(), {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    p.drawEllipse(disc);
    p.setBrush(Vertical(disc.top(), disc.center().y(), {{0, QColor(255, 255, 255, 110)}, {1, QColor(255, 255, 255, 20)}}));
    p.drawEllipse(QRectF(disc.left() + 14, disc.top() + 6, disc.width() - 28, disc.height() / 2 - 4));
    p.setPen(QPen(ink::blueLine, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
    const QPointF c = disc.center();
    QPainterPath tri;
    tri.moveTo(c.x() - 20, c.y() - 32);
    tri.lineTo(c.x() + 34, c.y());
    tri.lineTo(c.x() - 20, c.y() + 32);
    tri.closeSubpath();
    p.fillPath(tri.translated(0, 3), QColor(0x0a, 0x26, 0x5c, 110));
    p.fillPath(tri, Qt::white);

    // The progress strip beneath it, two thirds along, with its red marker.
    const QRectF track(54, 186, 148, 16);
    p.fillPath(Rounded(track, 8), Vertical(track.top(), track.bottom(), {{0, QColor(0xd3, 0xe6, 0xf9)}, {1, Qt::white}}));
    const QRectF fill(track.left() + 2, track.top() + 2, (track.width() - 4) * 2 / 3, track.height() - 4);
    p.fillPath(Rounded(fill, 6), Vertical(fill.top(), fill.bottom(), {{0, ink::blueTop}, {0.5, ink::blueMid}, {1, ink::blueBottom}}));
    p.setPen(QPen(ink::fieldLine, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(track.adjusted(1, 1, -1, -1), 7));
    QPainterPath wedge;
    const qreal x = fill.right();
    wedge.moveTo(x, track.bottom() + 1);
    wedge.lineTo(x + 9, track.bottom() + 14);
    wedge.lineTo(x - 9, track.bottom() + 14);
    wedge.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(wedge, Vertical(track.bottom() + 1, track.bottom() + 14, {{0, ink::red}, {1, ink::redDark}}));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace skinpaint
