#pragma once
#include "ui/Layout.h"

namespace player {

// The progress strip: kBands bands of kBandHeight pixels, one above the other in stripPicture.
inline constexpr int kBands = 28;
inline constexpr int kBandHeight = 15;

// The main window. The creation step moves several components from their stored place
// (`placed`). Open, Pause, Stop and Play are picture buttons; the rows of their pressed and
// released looks stand where the window's hidden pictures stood.
// The window's members, by row: Image2→background, Image3→openButton, Image5→pauseButton,
// Image6→stopButton, Image4→playButton, Image15→closeButton, Image16→minimiseButton,
// Image17→aboutButton, Image7→settingsButton, Panel1→stripViewport, Image18→stripPicture.
inline constexpr ui::Component kMainWindowComponents[] = {
    {.name = "Image2", .picture = ui::Pic::MainBackground, .stored = {0, 0, 275, 165},
     .flags = ui::kAutoSize | ui::kStretch | ui::kTransparent | ui::kPopup},
    {.name = "Image3", .picture = ui::Pic::Open, .stored = {28, 31, 56, 22}, .placed = {36, 40, 56, 22},
     .flags = ui::kAutoSize | ui::kPopup, .looks = {"Image8", "Image1"}, .spoken = "Otevřít"},
    {.name = "Image5", .picture = ui::Pic::Pause, .stored = {125, 72, 14, 14}, .placed = {161, 92, 18, 18},
     .flags = ui::kStretch | ui::kTransparent | ui::kInputOff | ui::kPopup, .hint = "Pauza",
     .looks = {"Image9", "Image10"}, .spoken = "Pauza"},
    {.name = "Image6", .picture = ui::Pic::Stop, .stored = {72, 72, 14, 14}, .placed = {92, 92, 18, 18},
     .flags = ui::kStretch | ui::kTransparent | ui::kInputOff | ui::kPopup, .hint = "Stop",
     .looks = {"Image11", "Image12"}, .spoken = "Zastavit"},
    {.name = "Image8", .kind = ui::Kind::Look, .picture = ui::Pic::Open, .stored = {0, 0, 56, 22},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image1", .kind = ui::Kind::Look, .picture = ui::Pic::Open, .stored = {0, 0, 56, 22},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image9", .kind = ui::Kind::Look, .picture = ui::Pic::PausePressed, .stored = {0, 0, 18, 18},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image10", .kind = ui::Kind::Look, .picture = ui::Pic::Pause, .stored = {0, 0, 18, 18},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image11", .kind = ui::Kind::Look, .picture = ui::Pic::StopPressed, .stored = {0, 0, 18, 18},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image12", .kind = ui::Kind::Look, .picture = ui::Pic::StopReleased, .stored = {0, 0, 18, 18},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image4", .picture = ui::Pic::Play, .stored = {98, 72, 16, 14}, .placed = {126, 92, 20, 18},
     .flags = ui::kStretch | ui::kInputOff | ui::kPopup, .hint = "Přehrát",
     .looks = {"Image13", "Image14"}, .spoken = "Přehrát"},
    {.name = "Image13", .kind = ui::Kind::Look, .picture = ui::Pic::PlayPressed, .stored = {0, 0, 20, 18},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image14", .kind = ui::Kind::Look, .picture = ui::Pic::Play, .stored = {0, 0, 20, 18},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image15", .picture = ui::Pic::Close, .stored = {201, 2, 15, 11}, .placed = {258, 2, 15, 11},
     .flags = ui::kAutoSize | ui::kPopup, .hint = "Konec", .spoken = "Zavřít"},
    {.name = "Image16", .picture = ui::Pic::Minimise, .stored = {189, 2, 15, 11}, .placed = {243, 2, 15, 11},
     .flags = ui::kAutoSize | ui::kPopup, .spoken = "Minimalizovat"},
    {.name = "Image17", .picture = ui::Pic::About, .stored = {2, 112, 26, 19}, .placed = {2, 144, 26, 19},
     .flags = ui::kAutoSize | ui::kPopup, .hint = "About...", .spoken = "O programu"},
    {.name = "Image7", .picture = ui::Pic::Options, .stored = {143, 31, 56, 22}, .placed = {184, 40, 56, 22},
     .flags = ui::kAutoSize, .spoken = "Nastavení"},
    // The strip's viewport, a child window above all pictures; it clips stripPicture to one band.
    {.name = "Panel1", .kind = ui::Kind::Custom, .stored = {78, 100, 53, 11}, .placed = {100, 128, 68, 15},
     .spoken = "Průběh přehrávání", .role = ui::Role::Progress},
    {.name = "Image18", .picture = ui::Pic::Strip, .stored = {0, 0, 68, kBands * kBandHeight},
     .flags = ui::kAutoSize | ui::kPopup, .parent = "Panel1"},
};

inline constexpr ui::WindowLayout kMainWindowLayout{{384, 283, 275, 165}, kMainWindowComponents, "Přehrávač"};

static_assert(ui::LooksResolve(kMainWindowComponents));
static_assert(ui::Find(kMainWindowLayout, "Panel1").Final().size() == QSize(68, kBandHeight),
              "the viewport shows one band of the strip");

}  // namespace player
