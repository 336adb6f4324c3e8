#include "about/UpdateCheck.h"

#include <exception>
#include <memory>

#include "about/InstallerFile.h"
#include "about/Minisign.h"
#include "about/SignatureModule.h"
#include "about/PublisherKey.h"
#include "about/VersionDocument.h"
#include "platform/Failure.h"
#include "platform/ProgramDir.h"

namespace about {
namespace {

constexpr std::size_t kSignatureCap = 16 * 1024;

std::optional<UpdateServices>& TestServices() {
    static std::optional<UpdateServices> services;
    return services;
}

QByteArray VersionDocumentUrl(const UpdateServices& s) {
    QByteArray url = "http://" + QByteArray::fromStdString(s.host);
    if (s.port != 80) url += ':' + QByteArray::number(s.port);
    return url + "/nv.htm";
}

void Step(const UpdateServices& s, std::string_view name) {
    if (s.betweenSteps) s.betweenSteps(name);
}

// Downloads into the user's own directory and verifies there. The signature comes first
// and is checked as far as it can be without the file: a server that cannot give the
// publisher's signature for the announced version gets no chance to fill the user's
// runtime folder. The installer file, sealed and verified, or nothing: every failure
// counts as a failed download, and a failure leaves nothing behind (the file has no name).
std::unique_ptr<InstallerFile> DownloadVerified(const VersionDocument& doc, const UpdateServices& s) {
    if (doc.installerUrl.isEmpty()) return nullptr;
    try {
        Step(s, step::kSignature);
        const QByteArray signature =
            platform::HttpGet(doc.installerUrl + ".minisig", kSignatureCap, s.documentTimeouts);
        const std::string_view version(doc.version.constData(), doc.version.size());
        const std::string_view signatureText(signature.constData(), signature.size());
        // A signature that is not the publisher's for this version asks for nothing more.
        if (CheckWithSignatureModule(BuiltInPublisherKey(), signatureText, version) != MinisignResult::Ok) return nullptr;
        auto file = std::make_unique<InstallerFile>();
        Step(s, step::kDownload);
        platform::HttpDownload(doc.installerUrl, file->WriteFd(), s.installerCap, s.downloadTimeouts);
        Step(s, step::kSeal);
        file->Seal();
        Step(s, step::kVerify);
        const MinisignResult verdict = VerifyWithSignatureModule(file->ReadFd(), BuiltInPublisherKey(), signatureText, version);
        if (verdict != MinisignResult::Ok) return nullptr;
        return file;
    } catch (const platform::ProgramEnding&) {
        throw;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void Check(UpdateUi& ui, const UpdateServices& s) {
    RemoveStaleCopies(platform::ProgramDir());
    if (!s.isOnline()) {
        ui.ShowInformation(QStringLiteral("Nejste připojen k síti internet."));
        return;
    }
    ui.ShowChecking();
    const QByteArray body = platform::HttpGet(VersionDocumentUrl(s), platform::kVersionDocumentCap, s.documentTimeouts);
    ui.SetMemoText(QString::fromLatin1(body));
    const VersionDocument doc = ParseVersionDocument(body);
    if (!IsNewerVersion(doc.version, kRunningVersion)) {
        ui.ShowInformation(QStringLiteral("Není k dispozici žádná nová verze."));
        return;
    }
    ui.ShowInformation(QStringLiteral("Je k dispozici nová verze ") + QString::fromLatin1(doc.version));
    const std::unique_ptr<InstallerFile> installer = DownloadVerified(doc, s);
    if (!installer) {
        ui.ShowError(QStringLiteral("Chyba stahování!"));
        return;
    }
    Step(s, step::kCopy);
    (void)LeaveCopyBesideProgram(installer->ReadFd(), platform::ProgramDir());
    ui.ShowInformation(QStringLiteral("Stahování proběhlo úspěšně."));
    Step(s, step::kStart);
    if (s.startInstaller) s.startInstaller(installer->ReadFd());
}

bool& CheckRunning() {
    static bool running = false;
    return running;
}

}  // namespace

UpdateServices DefaultUpdateServices() {
    return TestServices() ? *TestServices() : UpdateServices{};
}

void SetDefaultUpdateServicesForTesting(std::optional<UpdateServices> services) {
    TestServices() = std::move(services);
}

void RunUpdateCheck(UpdateUi& ui, const UpdateServices& s) {
    // The transfers keep events flowing; whatever arrives meanwhile must not start a
    // second check on top of this one.
    if (CheckRunning()) return;
    CheckRunning() = true;
    struct Reset {
        ~Reset() { CheckRunning() = false; }
    } reset;
    try {
        Check(ui, s);
    } catch (const platform::ProgramEnding&) {
        // The program is ending: the transfer is abandoned, nothing more is shown or started.
    }
}

}  // namespace about
