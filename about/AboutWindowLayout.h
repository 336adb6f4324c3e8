#pragma once
#include "about/Product.h"
#include "ui/Layout.h"

namespace about {

// Web addresses as the labels show them: bare host names under the reserved .example
// domain, so no click and no update check reaches a stranger's server.
inline constexpr char kGraphicsAddress[] = "WWW.BRIMSEL.EXAMPLE";
inline constexpr char kProgramAddress[] = "WWW.TOVRIN.EXAMPLE";
// The product page is on the server of the update check.
inline constexpr const char* kProductAddress = kProductHost;

// The about window. Its labels take the size of their texts; productLink and updateLink are
// built hidden and shown by the creation step.
// The window's members, by row: Image1→background, Label1→titleLabel,
// Label3→graphicsHeading, Label4→graphicsLink, Label5→programHeading,
// Label2→graphicsAuthorLabel, Label6→programAuthorLabel, Label7→programLink,
// Label8→thanksLabel, Image2→closeButton, Label9→productLink, Label10→updateLink,
// Memo1→versionMemo.
inline constexpr ui::Component kAboutWindowComponents[] = {
    {.name = "Image1", .picture = ui::Pic::AboutBackground, .stored = {0, 0, 216, 216}, .flags = ui::kAutoSize},
    {.name = "Label1", .kind = ui::Kind::Label, .stored = {8, 16, 137, 13}, .flags = ui::kAutoSize | ui::kBold,
     .text = "Program Drovix Player " DROVIX_VERSION},
    {.name = "Label3", .kind = ui::Kind::Label, .stored = {8, 48, 37, 13}, .flags = ui::kAutoSize | ui::kUnderline,
     .text = "Grafika:"},
    {.name = "Label4", .kind = ui::Kind::Label, .stored = {72, 64, 126, 13},
     .flags = ui::kAutoSize | ui::kUnderline, .hint = "Webová stránka - Brimsel", .text = kGraphicsAddress,
     .role = ui::Role::Link},
    {.name = "Label5", .kind = ui::Kind::Label, .stored = {8, 88, 42, 13}, .flags = ui::kAutoSize | ui::kUnderline,
     .text = "Program:"},
    {.name = "Label2", .kind = ui::Kind::Label, .stored = {8, 64, 64, 13}, .flags = ui::kAutoSize,
     .text = "[Brimsel] - "},
    {.name = "Label6", .kind = ui::Kind::Label, .stored = {8, 104, 43, 13}, .flags = ui::kAutoSize,
     .text = "Tovrin - "},
    {.name = "Label7", .kind = ui::Kind::Label, .stored = {72, 104, 120, 13},
     .flags = ui::kAutoSize | ui::kUnderline, .hint = "Webová stránka - Tovrin", .text = kProgramAddress,
     .role = ui::Role::Link},
    {.name = "Label8", .kind = ui::Kind::Label, .stored = {8, 136, 126, 13}, .flags = ui::kAutoSize,
     .text = "Děkujeme za přízeň!"},
    {.name = "Image2", .picture = ui::Pic::Close, .stored = {198, 2, 15, 11}, .flags = ui::kAutoSize | ui::kEscape,
     .spoken = "Zavřít"},
    {.name = "Label9", .kind = ui::Kind::Label, .stored = {144, 136, 68, 13},
     .flags = ui::kAutoSize | ui::kUnderline | ui::kHidden, .text = "Web produktu",
     .role = ui::Role::Link},
    {.name = "Label10", .kind = ui::Kind::Label, .stored = {8, 160, 55, 13},
     .flags = ui::kAutoSize | ui::kUnderline | ui::kHidden, .text = "Aktualizace",
     .role = ui::Role::Link},
    {.name = "Memo1", .kind = ui::Kind::Memo, .stored = {72, 152, 17, 17}, .flags = ui::kHidden},
};

inline constexpr ui::WindowLayout kAboutWindowLayout{{537, 309, 216, 216}, kAboutWindowComponents, "O programu"};

}  // namespace about
