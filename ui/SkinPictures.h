#pragma once
#include <cstddef>
#include <iterator>
#include <string_view>

namespace ui {

// Every skin picture of the program; each is stored as skins/<name>.bmp (see kPicNames).
enum class Pic {
    None = -1,  // a component without a picture
    MainBackground,
    Open,
    Options,
    Ok,
    Storno,
    Play,
    PlayPressed,
    Pause,
    PausePressed,
    Stop,
    StopReleased,
    StopPressed,
    MenuOpen,
    Close,
    Minimise,
    About,
    Strip,
    CheckOn,
    CheckOff,
    VideoBackground,
    PlaylistBackground,
    AboutBackground,
    SettingsBackground,
    Count
};

inline constexpr std::size_t kPicCount = static_cast<std::size_t>(Pic::Count);

struct PicFile {
    Pic pic;
    std::string_view name;  // file name without ".bmp"
};

// In the order of the enum, one row per picture; the skin tool writes them in this order.
inline constexpr PicFile kPicNames[] = {
    {Pic::MainBackground, "main_background"},
    {Pic::Open, "open"},
    {Pic::Options, "options"},
    {Pic::Ok, "ok"},
    {Pic::Storno, "storno"},
    {Pic::Play, "play"},
    {Pic::PlayPressed, "play_pressed"},
    {Pic::Pause, "pause"},
    {Pic::PausePressed, "pause_pressed"},
    {Pic::Stop, "stop"},
    {Pic::StopReleased, "stop_released"},
    {Pic::StopPressed, "stop_pressed"},
    {Pic::MenuOpen, "menu_open"},
    {Pic::Close, "close"},
    {Pic::Minimise, "minimise"},
    {Pic::About, "about"},
    {Pic::Strip, "strip"},
    {Pic::CheckOn, "check_on"},
    {Pic::CheckOff, "check_off"},
    {Pic::VideoBackground, "video_background"},
    {Pic::PlaylistBackground, "playlist_background"},
    {Pic::AboutBackground, "about_background"},
    {Pic::SettingsBackground, "settings_background"},
};

namespace detail {
constexpr bool PicNamesFollowEnum() {
    for (std::size_t i = 0; i < std::size(kPicNames); ++i) {
        if (kPicNames[i].pic != static_cast<Pic>(i) || kPicNames[i].name.empty()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kPicNames[j].name == kPicNames[i].name) return false;
    }
    return true;
}
}  // namespace detail

static_assert(std::size(kPicNames) == kPicCount, "every picture has a file name");
static_assert(detail::PicNamesFollowEnum(), "kPicNames lists each picture once, in the order of Pic");

// The file name of `pic` without ".bmp"; empty for Pic::None.
constexpr std::string_view PicName(Pic pic) {
    return pic == Pic::None || pic == Pic::Count ? std::string_view() : kPicNames[static_cast<std::size_t>(pic)].name;
}

}  // namespace ui
