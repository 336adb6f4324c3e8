#pragma once
#include <string>

#include "platform/CursorFile.h"

namespace ui {

// The one program-wide skin cursor ("slot 5"). Every load replaces the cursor held
// before; a file that cannot be read leaves the slot empty and the default arrow in
// force, and shows no message.
void LoadSkinCursor(const char* windowsPath);

// The resolved file the cursor in force was loaded from; empty when the slot is empty.
std::string SkinCursorSource();
// The resolved file the last load asked for, whether or not it could be read.
std::string SkinCursorRequested();
// The cursor in force, or nullptr when the slot is empty.
const platform::CursorData* SkinCursor();
// Empties the slot and gives the pointer back to the platform (program end).
void ReleaseSkinCursor();

}  // namespace ui
