#pragma once
#include <QIcon>

namespace ui {

// The program's icon at every size it is drawn in, as the desktop entry shows it.
QIcon ProgramIcon();

}  // namespace ui
