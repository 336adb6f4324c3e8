#pragma once

class QKeyEvent;
class QPainter;
#include <QRect>
class QWidget;

// The keyboard on the kit's windows: the focus look, the reading order of Tab, and the
// keys a window answers when its focused control does not.
namespace ui {

// Whether `w` shows the focus look: it has the focus, and its window has been used
// from the keyboard (a window only the mouse used shows no focus look).
bool ShowsFocusLook(const QWidget* w);
// The focus look on the edge pixels of `r`: dots of navy and white, one pixel each, so
// it shows on the skin's dark and light parts alike and stays crisp at any scale.
void DrawFocusLook(QPainter& p, const QRect& r);
// Where the focus look goes: the part of `w` that no later sibling covers (the playlist's
// slots overlap their neighbours).
QRect FocusLookRect(const QWidget* w);
// A key was pressed in `w`'s window: from now on it shows its focus look.
void NoteKeyboardUse(QWidget* w);

// Space, Enter or Return without a modifier, first press only.
bool IsActivationKey(const QKeyEvent* e);

// Tab and Shift+Tab go through the window's controls in reading order: by rows from the
// top, each row from the left.
void PutInReadingOrder(QWidget* window);
// Tab's step: the focus to the next (or previous) control that takes input, in reading
// order, round from the last to the first. False when the window has none.
bool FocusNextControl(QWidget* window, bool next);
// The focus goes on from `w`, which stops taking input, to the next control that takes it.
void MoveFocusOn(QWidget* w);

// The window's own keys: Shift+F10 and the Menu key open the context menu of the focused
// control (or of the window's background), the arrows move between list items. True
// when the key was one of them.
bool HandleWindowKey(QWidget* window, QKeyEvent* e);
// Opens the context menu as the keyboard does; false when the window has none.
bool OpenMenuFromKeyboard(QWidget* window);

}  // namespace ui
