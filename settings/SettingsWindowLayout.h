#pragma once
#include "ui/Layout.h"

namespace settings {

inline constexpr char kStartOptionText[] = "Spustit melodii ihned po jejím otevření";
inline constexpr char kRepeatOptionText[] = "Opakovat melodii";

// The settings window. The boxes of the two options are toggles; ixi and ii, the stock
// check pictures, are their on and off looks.
// The window's members, by row: Image1→background, Image2→closeButton, Image5→startOption,
// Label1→startOptionLabel, Image6→okButton, Image7→cancelButton, Image8→repeatOption,
// Label2→repeatOptionLabel.
inline constexpr ui::Component kSettingsWindowComponents[] = {
    {.name = "Image1", .picture = ui::Pic::SettingsBackground, .stored = {0, 0, 216, 216}, .flags = ui::kAutoSize},
    {.name = "Image2", .picture = ui::Pic::Close, .stored = {198, 2, 15, 11}, .flags = ui::kAutoSize | ui::kEscape,
     .spoken = "Zavřít"},
    {.name = "ixi", .kind = ui::Kind::Look, .picture = ui::Pic::CheckOn, .stored = {144, 8, 19, 20},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "ii", .kind = ui::Kind::Look, .picture = ui::Pic::CheckOff, .stored = {168, 8, 19, 20},
     .flags = ui::kAutoSize | ui::kHidden},
    {.name = "Image5", .kind = ui::Kind::Toggle, .picture = ui::Pic::CheckOff, .stored = {8, 24, 19, 20},
     .flags = ui::kAutoSize, .looks = {"ixi", "ii"}, .spoken = kStartOptionText},
    {.name = "Label1", .kind = ui::Kind::Label, .stored = {32, 32, 178, 13}, .flags = ui::kAutoSize,
     .text = kStartOptionText},
    {.name = "Image6", .picture = ui::Pic::Ok, .stored = {8, 184, 56, 22}, .flags = ui::kAutoSize,
     .spoken = "OK"},
    {.name = "Image7", .picture = ui::Pic::Storno, .stored = {152, 184, 56, 22}, .flags = ui::kAutoSize,
     .spoken = "Storno"},
    {.name = "Image8", .kind = ui::Kind::Toggle, .picture = ui::Pic::CheckOff, .stored = {8, 56, 19, 20},
     .flags = ui::kAutoSize, .looks = {"ixi", "ii"}, .spoken = kRepeatOptionText},
    {.name = "Label2", .kind = ui::Kind::Label, .stored = {32, 64, 82, 13}, .flags = ui::kAutoSize,
     .text = kRepeatOptionText},
};

inline constexpr ui::WindowLayout kSettingsWindowLayout{{552, 354, 216, 216}, kSettingsWindowComponents, "Nastavení"};
static_assert(ui::LooksResolve(kSettingsWindowComponents));

}  // namespace settings
