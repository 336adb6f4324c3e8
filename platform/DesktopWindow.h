#pragma once

class QWidget;

namespace platform {

// Keeps a window that belongs to the main window off the taskbar and the pager, so the
// program is one taskbar entry. Call it before each showing: a window manager drops the
// hint when the window is hidden. Acts on X11; elsewhere the window's parent is all a desktop is told.
void KeepOffTaskbar(QWidget* window);

// Asks the window manager to minimise a shown window, as a taskbar does, so the window's
// state is the one the window manager then reports. False where there is no such request
// (not X11): the caller minimises it through the toolkit.
bool AskToMinimise(QWidget* window);

}  // namespace platform
