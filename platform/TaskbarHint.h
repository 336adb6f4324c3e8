#pragma once

class QWidget;

namespace platform {

// Keeps a window that belongs to the main window off the taskbar, so the program is one
// taskbar entry. Call it before each showing: a window manager drops the hint when the
// window is hidden. Acts on X11; elsewhere the window's parent is all a desktop is told.
void KeepOffTaskbar(QWidget* window);

}  // namespace platform
