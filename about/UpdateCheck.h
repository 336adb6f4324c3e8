#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/ConnectionTest.h"
#include "platform/HttpClient.h"

namespace about {

inline constexpr char kRunningVersion[] = "1.2";
inline constexpr char kInstallerName[] = "DrovixInstal.exe";
inline constexpr char kProductHost[] = "WWW.DROVIX.EXAMPLE";
// The command label's checking state; its ready state is "Aktualizace", enabled.
inline const QString kUpdateCheckingCaption = QStringLiteral("Zjišťuji, zda je k dispozici nová verze");

// What the check needs of the about window.
class UpdateUi {
public:
    virtual ~UpdateUi() = default;
    // The command label to its checking state (caption above, disabled), for good.
    virtual void ShowChecking() = 0;
    // The hidden text box receives the version document, one character per byte.
    virtual void SetMemoText(const QString& text) = 0;
    // Modal message dialogs with one OK; the check goes on when they are closed.
    virtual void ShowInformation(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
};

// Starts the program at this full path, detached; the result is ignored.
void StartProgramDetached(const std::string& path);

struct UpdateServices {
    std::function<bool()> isOnline = [] { return platform::IsOnline(); };
    std::function<void(const std::string& path)> startProgram = StartProgramDetached;
    std::string host = kProductHost;
    int port = 80;
    // Empty: "publisher.pub" in the program directory.
    std::string publisherKeyPath;
    platform::HttpTimeouts timeouts;
};

// The program's own services: the real connection test, QProcess::startDetached, the
// product server and the key beside the program, unless a test has set others.
UpdateServices DefaultUpdateServices();
void SetDefaultUpdateServicesForTesting(std::optional<UpdateServices> services);

// The update check of the command label's click. A failed fetch of the version
// document throws Failure for the default error box; everything after the
// announcement ends in a dialog of the check's own.
void RunUpdateCheck(UpdateUi& ui, const UpdateServices& services = DefaultUpdateServices());

}  // namespace about
