/*
 * Describes the playlist window as constant data: a table of components and the window layout that
 * wraps it. PlaylistWindow's constructor builds the components from the table and then fetches
 * each by its name string, so a name changed here must be changed there too. The eight slot rows
 * start with the same text that PlaySlot compares captions against to recognise an empty slot.
 */
#pragma once
#include "ui/Layout.h"

namespace playlist {

// "----": the text of an empty slot.
inline constexpr char kEmptySlotText[] = "----";

// The playlist window: slots 1 (top) to 8, and otherSlot standing in for any other slot
// number.
// The window's members, by row: Image1→background, Image2→closeButton, Label1→slot1,
// Label2→slot2, Label3→slot3, Label4→slot4, Label5→slot5, Label6→slot6, Label7→slot7,
// Label8→slot8, Label9→otherSlot, Button1→addButton, Button2→deleteButton.
inline constexpr ui::Component kPlaylistWindowComponents[] = {
    {.name = "Image1", .picture = ui::Pic::PlaylistBackground, .stored = {0, 0, 275, 182}},
    {.name = "Image2", .picture = ui::Pic::Close, .stored = {257, 2, 15, 11}, .flags = ui::kEscape, .spoken = "Zavřít"},
    {.name = "Label1", .kind = ui::Kind::Label, .stored = {8, 16, 249, 18}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label2", .kind = ui::Kind::Label, .stored = {8, 32, 249, 18}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label3", .kind = ui::Kind::Label, .stored = {8, 48, 249, 17}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label4", .kind = ui::Kind::Label, .stored = {8, 64, 249, 18}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label5", .kind = ui::Kind::Label, .stored = {8, 80, 249, 18}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label6", .kind = ui::Kind::Label, .stored = {8, 96, 249, 18}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label7", .kind = ui::Kind::Label, .stored = {8, 112, 249, 18}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label8", .kind = ui::Kind::Label, .stored = {8, 128, 249, 18}, .text = kEmptySlotText,
     .role = ui::Role::ListItem},
    {.name = "Label9", .kind = ui::Kind::Label, .stored = {136, 152, 3, 18}, .flags = ui::kHidden},
    {.name = "Button1", .kind = ui::Kind::Button, .stored = {8, 152, 41, 25}, .text = "Add",
     .spoken = "Přidat"},
    {.name = "Button2", .kind = ui::Kind::Button, .stored = {48, 152, 41, 25}, .text = "Delete",
     .spoken = "Odebrat"},
};

// The last two numbers, 275 by 182, equal the stored size of Image1, so the background covers the
// window exactly; a change to one needs the other changed too. The lowest components, the buttons,
// end at 152 + 25 = 177, which leaves 5 pixels below them.
inline constexpr ui::WindowLayout kPlaylistWindowLayout{{226, 205, 275, 182}, kPlaylistWindowComponents,
                                                      "Seznam skladeb"};

}  // namespace playlist
