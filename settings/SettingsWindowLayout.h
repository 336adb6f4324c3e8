#pragma once
#include "ui/Layout.h"

namespace settings {

// The settings window. checkedPicture and uncheckedPicture are the stock check pictures, never shown; startOption and
// repeatOption take a copy of one of them.
inline constexpr ui::Component kSettingsWindowComponents[] = {
    {.name = "Image1", .picture = ui::Pic::SettingsBackground, .stored = {0, 0, 216, 216}, .flags = ui::kAutoSize},
    {.name = "Image2", .picture = ui::Pic::Close, .stored = {198, 2, 15, 11}, .flags = ui::kAutoSize},
    {.name = "ixi", .picture = ui::Pic::CheckOn, .stored = {144, 8, 19, 20}, .flags = ui::kAutoSize | ui::kHidden},
    {.name = "ii", .picture = ui::Pic::CheckOff, .stored = {168, 8, 19, 20}, .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image5", .picture = ui::Pic::CheckOff, .stored = {8, 24, 19, 20}, .flags = ui::kAutoSize},
    {.name = "Label1", .kind = ui::Kind::Label, .stored = {32, 32, 178, 13}, .flags = ui::kAutoSize,
     .text = "Spustit melodii ihned po jejím otevření"},
    {.name = "Image6", .picture = ui::Pic::Ok, .stored = {8, 184, 56, 22}, .flags = ui::kAutoSize},
    {.name = "Image7", .picture = ui::Pic::Storno, .stored = {152, 184, 56, 22}, .flags = ui::kAutoSize},
    {.name = "Image8", .picture = ui::Pic::CheckOff, .stored = {8, 56, 19, 20}, .flags = ui::kAutoSize},
    {.name = "Label2", .kind = ui::Kind::Label, .stored = {32, 64, 82, 13}, .flags = ui::kAutoSize,
     .text = "Opakovat melodii"},
};

inline constexpr ui::WindowLayout kSettingsWindowLayout{{552, 354, 216, 216}, kSettingsWindowComponents};

}  // namespace settings
