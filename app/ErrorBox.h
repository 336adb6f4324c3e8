#pragma once
#include <QString>
#include <functional>

namespace app {

// The message as the default error box shows it: a "." is appended when the last
// character's code lies above that of "." (so not after ".", "!", ")" or a blank).
QString ErrorBoxText(const QString& message);

// The default error box: modal to the whole program, the application title as its
// caption, a stop icon, the text and one OK.
void ShowErrorBox(const QString& message);

// Tests see the box's text instead of a modal box; an empty function restores it.
void SetErrorBoxHookForTesting(std::function<void(const QString& text)> hook);

}  // namespace app
