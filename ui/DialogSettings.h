#pragma once

namespace ui {

// Qt's own dialogs keep what they remember (the file dialog's history and last folder)
// in a settings file of Qt's in the user's config folder; the program writes no file but
// its own, so from now on they remember nothing past their closing.
void KeepDialogSettingsOffDisk();

}  // namespace ui
