// Every picture of every window, put together from the backgrounds, buttons and strip.
#include <QPainter>

#include "Art.h"
#include "Backgrounds.h"
#include "Buttons.h"
#include "Paint.h"
#include "Strip.h"
#include "about/AboutWindowLayout.h"
#include "player/MainWindowLayout.h"
#include "playlist/PlaylistWindowLayout.h"
#include "settings/SettingsWindowLayout.h"
#include "video/VideoWindowLayout.h"

namespace skinpaint {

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

}  // namespace skinpaint
