#pragma once
#include "ui/Layout.h"

class QWidget;

// The window kit as a screen reader sees it, through Qt's accessibility: pictures,
// toggles, labels and the strip with their Czech names, roles, states and actions.
namespace ui {

// Installs the kit's accessible interfaces; once is enough, later calls do nothing.
void InstallAccessibility();

// Makes `w` one of its window's controls of that role: a screen reader finds it, and Tab
// reaches it (a progress bar excepted) while it takes input. A click does not focus it.
void SetControlRole(QWidget* w, Role role);
// Role::Auto for a widget that is no control.
Role ControlRole(const QWidget* w);
bool IsFocusControl(const QWidget* w);

// Runs the control as a completed left click does; a control that takes no input ignores it.
void Activate(QWidget* control);

// A picture's or toggle's state changed; a screen reader hears of it.
void NoteDisabledChanged(QWidget* w);
void NoteCheckedChanged(QWidget* w);

// A progress bar of Role::Progress: a viewport showing one band of the picture inside it,
// whose bands lie one above the other. Its value is the band shown, 1 at the top; it
// tells a screen reader whenever the picture moves.
void WatchBands(QWidget* viewport);
int BandShown(const QWidget* viewport);
int BandCount(const QWidget* viewport);

}  // namespace ui
