#pragma once
#include <QString>
#include <string>

namespace app {

// Which of Qt's platforms the program runs on. Wayland lets no program place its windows,
// so where the session offers X11 as well the program asks for it; a platform the user
// chose (QT_QPA_PLATFORM, or Qt's -platform argument) is left as it is.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    bool platformArgument = false;  // -platform on the command line
};

DisplayEnvironment ReadDisplayEnvironment(int argc, char** argv);

// False when there is nothing to show windows on.
bool HasDisplay(const DisplayEnvironment& env);

// The value for Qt's -platform argument, or empty to leave the choice to Qt. Given as an
// argument rather than in the environment, so programs started from the player (a browser,
// the installer) keep the session's own choice.
std::string PreferredPlatform(const DisplayEnvironment& env);

// Whether windows on the platform Qt chose stand where the compositor puts them.
bool PlatformPlacesWindowsItself(const QString& platformName);

// Said once on stderr when the windows cannot keep their places.
extern const char* const kWindowsCannotBePlaced;

}  // namespace app
