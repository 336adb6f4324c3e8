#pragma once
#include <QString>
#include <cstddef>
#include <functional>

namespace app {

// The message as the default error box shows it: a "." is appended when the last
// character's code lies above that of "." (so not after ".", "!", ")" or a blank).
QString ErrorBoxText(const QString& message);

// The default error box: modal to the whole program, the application title as its
// caption, a stop icon, the text and one OK. One is open at a time: a failure while one
// is up opens no box inside it; its text shows in a box of its own after the open one
// closes, unless it repeats the open box's text or one already waiting, or
// kMaxWaitingErrorBoxes texts already wait (it is dropped then).
void ShowErrorBox(const QString& message);
inline constexpr std::size_t kMaxWaitingErrorBoxes = 4;

// Whether a default error box is on screen (or about to show the next waiting text).
bool ErrorBoxOpen();

// Tests see the box's text instead of a modal box; an empty function restores it.
void SetErrorBoxHookForTesting(std::function<void(const QString& text)> hook);

}  // namespace app
