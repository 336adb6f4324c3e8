#include "app/DisplayPlatform.h"

#include <cstdlib>
#include <cstring>

namespace app {

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
}  // namespace

const char* const kWindowsCannotBePlaced =
    "drovix: on Wayland the windows cannot be placed: they stand where the compositor puts them, "
    "not at their fixed places (on X11, with DISPLAY set, they keep them)\n";

DisplayEnvironment ReadDisplayEnvironment(int argc, char** argv) {
    DisplayEnvironment env;
    env.qpaPlatform = Env("QT_QPA_PLATFORM");
    env.display = Env("DISPLAY");
    env.waylandDisplay = Env("WAYLAND_DISPLAY");
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            env.platformArgument = true;
    return env;
}

bool HasDisplay(const DisplayEnvironment& env) {
    return !env.qpaPlatform.empty() || env.platformArgument || !env.display.empty() ||
           !env.waylandDisplay.empty();
}

std::string PreferredPlatform(const DisplayEnvironment& env) {
    if (!env.qpaPlatform.empty() || env.platformArgument) return {};
    // Qt tries the list in order: Wayland only when the X server cannot be reached.
    if (!env.display.empty()) return env.waylandDisplay.empty() ? "xcb" : "xcb;wayland";
    if (!env.waylandDisplay.empty()) return "wayland";
    return {};
}

bool PlatformPlacesWindowsItself(const QString& platformName) {
    return platformName.startsWith(QLatin1String("wayland"));
}

}  // namespace app
