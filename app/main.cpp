#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/DeferredDevice.h"
#include "app/DisplayPlatform.h"
#include "app/WindowSet.h"
#include "desktop/CommandLine.h"
#include "desktop/FileArguments.h"
#include "desktop/Mpris.h"
#include "platform/Background.h"
#include "desktop/SingleInstance.h"
#include "player/LocalName.h"
#include "player/MainWindow.h"

namespace {

QByteArray WorkingDir() {
    char* dir = ::getcwd(nullptr, 0);
    const QByteArray bytes(dir ? dir : "/");
    std::free(dir);
    return bytes;
}

// The name the window's Open gives the device for the first of `uris`; empty when it names
// no local file.
std::string FirstLocalFile(const QStringList& uris) {
    const desktop::UriName n = desktop::NameFromUri(uris.front());
    return n.kind == desktop::UriName::Kind::LocalFile ? player::BytesFromName(n.name).toStdString() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const desktop::CommandLine cl = desktop::ParseCommandLine(argc, argv, WorkingDir());
    switch (cl.action) {
    case desktop::CommandLine::Action::Help: std::fputs(desktop::HelpText().c_str(), stdout); return 0;
    case desktop::CommandLine::Action::Version: std::fputs(desktop::VersionText().c_str(), stdout); return 0;
    case desktop::CommandLine::Action::Fail: std::fprintf(stderr, "%s\n", cl.error.c_str()); return 2;
    case desktop::CommandLine::Action::Run: break;
    }
    for (const std::string& line : cl.leftOut) std::fprintf(stderr, "%s\n", line.c_str());

    // A player already runs in this session: it takes the files, and this start ends
    // before it has built a window (or even connected to the display).
    desktop::HandOver handOver = desktop::HandOver::NoPlayer;
    if (desktop::SessionHasBus()) {
        int probeArgc = 1;
        char* probeArgv[] = {argv[0], nullptr};
        QCoreApplication probe(probeArgc, probeArgv);
        handOver = desktop::HandOverToRunningPlayer(cl.uris);
        if (handOver == desktop::HandOver::Taken) return 0;
    }

    std::vector<char*> args = cl.qtArguments;
    const app::DisplayEnvironment env = app::ReadDisplayEnvironment(int(args.size()), args.data());
    if (!app::HasDisplay(env)) {
        std::fprintf(stderr, "drovix: no display found: set DISPLAY (for example run it under xvfb-run)\n");
        return 2;
    }
    // The first file's medium is prepared alongside the windows, for their Open to take.
    if (!cl.uris.isEmpty()) app::WarmMediaModule(FirstLocalFile(cl.uris));
    std::string platform = app::PreferredPlatform(env);
    std::string platformFlag = "-platform";
    if (!platform.empty()) {
        args.push_back(platformFlag.data());
        args.push_back(platform.data());
    }
    args.push_back(nullptr);
    int qtArgc = static_cast<int>(args.size()) - 1;

    // The video panel's own window for the X sink stays the only native child: its
    // siblings stay Qt's, as every other widget.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    app::Application application(qtArgc, args.data());
    if (app::PlatformPlacesWindowsItself(QGuiApplication::platformName()))
        std::fputs(app::kWindowsCannotBePlaced, stderr);
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("drovix"));
    app::CreateWindowSet(app::MakeDeferredDevice());
    std::unique_ptr<desktop::Mpris> mpris = desktop::StartMpris(*mainWindow);
    // Started at the same moment as another player, which took the session's name first:
    // that one takes the files, and this one ends before it has shown a window.
    // (A player that did not answer before is not asked again.)
    if (mpris && !mpris->HoldsPlayerName() && handOver == desktop::HandOver::NoPlayer &&
        desktop::HandOverToRunningPlayer(cl.uris) == desktop::HandOver::Taken) {
        mpris.reset();
        app::DestroyWindowSet();
        app::WaitForMediaWork();
        return 0;
    }
    mainWindow->show();
    app::LoadMediaModuleAfterShown(mainWindow);
    desktop::OpenFromCommandLine(*mainWindow, cl.uris);
    const int rc = application.exec();
    mpris.reset();
    app::DestroyWindowSet();
    // The windows, the bus name and the sound are gone; a read of a file that hangs may
    // still hold a thread, and the process ends once it returns.
    platform::WaitForBackgroundWork();
    app::WaitForMediaWork();
    return rc;
}
