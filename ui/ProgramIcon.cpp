#include "ui/ProgramIcon.h"

namespace ui {

// Files only: each size is read when a window first needs it.
QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/drovix_%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace ui
