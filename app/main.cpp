#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/DisplayPlatform.h"
#include "app/WindowSet.h"
#include "desktop/FileArguments.h"
#include "desktop/Mpris.h"
#include "media/GstMediaDevice.h"
#include "player/Unit1.h"

int main(int argc, char** argv) {
    const app::DisplayEnvironment env = app::ReadDisplayEnvironment(argc, argv);
    if (!app::HasDisplay(env)) {
        std::fprintf(stderr, "drovix: no display found: set DISPLAY (for example run it under xvfb-run)\n");
        return 2;
    }
    std::string platform = app::PreferredPlatform(env);
    std::string platformFlag = "-platform";
    std::vector<char*> args(argv, argv + argc);
    if (!platform.empty()) {
        args.push_back(platformFlag.data());
        args.push_back(platform.data());
    }
    args.push_back(nullptr);
    int qtArgc = static_cast<int>(args.size()) - 1;

    app::Application application(qtArgc, args.data());
    if (app::PlatformPlacesWindowsItself(QGuiApplication::platformName()))
        std::fputs(app::kWindowsCannotBePlaced, stderr);
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("drovix"));
    app::CreateWindowSet(media::CreateGstMediaDevice());
    Form1->show();
    std::unique_ptr<desktop::Mpris> mpris = desktop::StartMpris(*Form1);
    desktop::OpenFromCommandLine(*Form1, application.arguments().mid(1));
    const int rc = application.exec();
    mpris.reset();
    app::DestroyWindowSet();
    return rc;
}
