#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/WindowSet.h"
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
    CreateWindowSet(media::CreateGstMediaDevice());
    Form1->show();
    const int rc = app.exec();
    DestroyWindowSet();
    return rc;
}
