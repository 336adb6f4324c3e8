#include "ui/DialogSettings.h"

#include <QSettings>

namespace ui {

// Qt 6.4 offers no switch for it: the file dialog saves through QSettings at its end, in
// the user scope. That scope is pointed below a file, where no folder, lock or file can be
// made, so every save fails quietly. The program's own settings do not use QSettings.
void KeepDialogSettingsOffDisk() {
    static const bool done = [] {
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)done;
}

}  // namespace ui
