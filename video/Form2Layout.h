#pragma once
#include "ui/Layout.h"

namespace video {

// The video window; Panel1 is the media device's display surface.
inline constexpr ui::Component kForm2Components[] = {
    {.name = "Image1", .picture = ui::Pic::VideoBackground, .stored = {0, 0, 400, 400}},
    {.name = "Image2", .picture = ui::Pic::Close, .stored = {382, 2, 15, 11}},
    {.name = "Panel1", .kind = ui::Kind::Custom, .stored = {8, 16, 385, 369}},
};

inline constexpr ui::WindowLayout kForm2Layout{{171, 247, 400, 400}, kForm2Components};

}  // namespace video
