#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "about/Product.h"
#include "platform/ConnectionTest.h"
#include "platform/HttpClient.h"
#include "platform/Shell.h"

namespace about {

inline constexpr char kInstallerName[] = "DrovixInstal.exe";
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
    // Modal message dialogs with one OK; the check goes on when they are closed. When
    // the program ends instead, they throw platform::ProgramEnding.
    virtual void ShowInformation(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
};

// The steps of a download, in order, for a test that watches between them.
namespace step {
inline constexpr char kSignature[] = "signature";  // before the signature is fetched
inline constexpr char kDownload[] = "download";    // signature fetched, nameless file made, before the transfer
inline constexpr char kSeal[] = "seal";            // both transferred, before the writer goes
inline constexpr char kVerify[] = "verify";        // sealed, before the verification
inline constexpr char kCopy[] = "copy";            // verified, before the copy beside the program
inline constexpr char kStart[] = "start";          // success shown, before the start
}  // namespace step

struct UpdateServices {
    std::function<bool()> isOnline = [] { return platform::IsOnline(); };
    // Starts the verified installer from its read-only descriptor; the result is ignored.
    std::function<void(int fd)> startInstaller = [](int fd) { (void)platform::StartProgramFromDescriptor(fd); };
    std::string host = kProductHost;
    int port = 80;
    platform::HttpTimeouts documentTimeouts = platform::kDocumentTimeouts;
    platform::HttpTimeouts downloadTimeouts = platform::kDownloadTimeouts;
    std::size_t installerCap = platform::kInstallerCap;
    // Called between the download's steps (see step); nothing in the program sets it.
    std::function<void(std::string_view step)> betweenSteps;
};

// The program's own services: the real connection test, the start from the verified
// descriptor and the product server, unless a test has set others.
UpdateServices DefaultUpdateServices();
void SetDefaultUpdateServicesForTesting(std::optional<UpdateServices> services);

// The update check of the command label's click. A failed fetch of the version
// document throws Failure for the default error box; everything after the
// announcement ends in a dialog of the check's own. When the program ends during the
// check, the check ends at once and quietly: no dialog, no start.
void RunUpdateCheck(UpdateUi& ui, const UpdateServices& services = DefaultUpdateServices());

}  // namespace about
