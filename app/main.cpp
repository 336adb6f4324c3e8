#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/WindowSet.h"
#include "desktop/FileArguments.h"
#include "desktop/Mpris.h"
#include "media/GstMediaDevice.h"
#include "player/Unit1.h"

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!platform || !*platform) && (!x11 || !*x11) && (!wayland || !*wayland)) {
        std::fprintf(stderr, "drovix: no display found: set DISPLAY (for example run it under xvfb-run)\n");
        return 2;
    }
    Application app(argc, argv);
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("drovix"));
    CreateWindowSet(media::CreateGstMediaDevice());
    Form1->show();
    std::unique_ptr<desktop::Mpris> mpris = desktop::StartMpris(*Form1);
    desktop::OpenFromCommandLine(*Form1, app.arguments().mid(1));
    const int rc = app.exec();
    mpris.reset();
    DestroyWindowSet();
    return rc;
}
