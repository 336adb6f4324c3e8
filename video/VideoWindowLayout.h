#pragma once
#include "ui/Layout.h"

namespace video {

// The video window; videoPanel is the media device's display surface.
// The window's members, by row: Image1→background, Image2→closeButton, Panel1→videoPanel.
inline constexpr ui::Component kVideoWindowComponents[] = {
    {.name = "Image1", .picture = ui::Pic::VideoBackground, .stored = {0, 0, 400, 400}},
    {.name = "Image2", .picture = ui::Pic::Close, .stored = {382, 2, 15, 11}, .flags = ui::kEscape, .spoken = "Zavřít"},
    {.name = "Panel1", .kind = ui::Kind::Custom, .stored = {8, 16, 385, 369}, .spoken = "Obraz"},
};

inline constexpr ui::WindowLayout kVideoWindowLayout{{171, 247, 400, 400}, kVideoWindowComponents, "Video"};

}  // namespace video
