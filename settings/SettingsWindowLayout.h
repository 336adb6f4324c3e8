#pragma once
#include <iterator>
#include <string_view>

#include "settings/SettingsStore.h"
#include "ui/Layout.h"

namespace settings {

inline constexpr char kStartOptionText[] = "Spustit melodii ihned po jejím otevření";
inline constexpr char kRepeatOptionText[] = "Opakovat melodii";

// The settings window. The boxes of the two options are toggles; ixi and ii, the stock
// check pictures, are their on and off looks.
// The window's members, by row: Image1→background, Image2→closeButton, Image6→okButton,
// Image7→cancelButton; the options' boxes and labels are in kOptionBoxes.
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

// Each option's box (a toggle row) and its label (a label row), in the order of kOptions.
struct OptionBox {
    const Option* option;
    const char* box;
    const char* label;
};
inline constexpr OptionBox kOptionBoxes[] = {
    {&kStartOption, "Image5", "Label1"},
    {&kRepeatOption, "Image8", "Label2"},
};

constexpr bool HasRow(const char* name, ui::Kind kind) {
    for (const ui::Component& c : kSettingsWindowComponents)
        if (std::string_view(c.name) == name && c.kind == kind) return true;
    return false;
}
constexpr bool OptionBoxesResolve() {
    if (std::size(kOptionBoxes) != std::size(kOptions)) return false;
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        const OptionBox& b = kOptionBoxes[i];
        if (std::string_view(b.option->key) != kOptions[i].key) return false;
        if (!HasRow(b.box, ui::Kind::Toggle) || !HasRow(b.label, ui::Kind::Label)) return false;
    }
    return true;
}
static_assert(OptionBoxesResolve(), "every option has a toggle row and a label row, in the order of kOptions");

}  // namespace settings
