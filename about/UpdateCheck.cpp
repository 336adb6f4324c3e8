#include "about/UpdateCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <cstdio>
#include <exception>
#include <vector>

#include "about/Minisign.h"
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

// A new file beside the program that only becomes the installer once it is verified;
// until then, whatever happens, it is removed again.
class PendingFile {
public:
    explicit PendingFile(const std::string& dir) {
        std::string pattern = dir + kInstallerName + ".XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd_ < 0) throw Failure("Cannot create file");
        path_ = buf.data();
    }
    ~PendingFile() {
        if (!committed_) ::unlink(path_.c_str());
        if (fd_ >= 0) ::close(fd_);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return fd_; }

    void CommitAs(const std::string& finalPath) {
        if (::fchmod(fd_, 0755) != 0 || ::fsync(fd_) != 0) throw Failure("Cannot write file");
        if (::rename(path_.c_str(), finalPath.c_str()) != 0) throw Failure("Cannot rename file");
        committed_ = true;
    }

private:
    int fd_ = -1;
    std::string path_;
    bool committed_ = false;
};

QByteArray VersionDocumentUrl(const UpdateServices& s) {
    QByteArray url = "http://" + QByteArray::fromStdString(s.host);
    if (s.port != 80) url += ':' + QByteArray::number(s.port);
    return url + "/nv.htm";
}

// Downloads, verifies and installs under its final name; any failure is false and
// leaves the program directory as it was.
bool InstallVerified(const VersionDocument& doc, const UpdateServices& s) {
    if (doc.installerUrl.isEmpty()) return false;
    const std::string dir = platform::ProgramDir();
    const std::string keyPath =
        s.publisherKeyPath.empty() ? dir + "publisher.pub" : s.publisherKeyPath;
    try {
        PendingFile file(dir);
        platform::HttpDownload(doc.installerUrl, file.fd(), platform::kInstallerCap, s.timeouts);
        const QByteArray signature =
            platform::HttpGet(doc.installerUrl + ".minisig", kSignatureCap, s.timeouts);
        const MinisignResult verdict = VerifyMinisignFile(
            file.fd(), keyPath, std::string_view(signature.constData(), signature.size()),
            std::string_view(doc.version.constData(), doc.version.size()));
        if (verdict != MinisignResult::Ok) return false;
        file.CommitAs(dir + kInstallerName);
        return true;
    } catch (const std::exception&) {
        // Every failure of the download counts as a failed download.
        return false;
    }
}

bool& CheckRunning() {
    static bool running = false;
    return running;
}

}  // namespace

UpdateServices DefaultUpdateServices() {
    return TestServices() ? *TestServices() : UpdateServices{};
}

void StartProgramDetached(const std::string& path) {
    QProcess::startDetached(QString::fromLocal8Bit(path.c_str()), {});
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

    if (!s.isOnline()) {
        ui.ShowInformation(QStringLiteral("Nejste připojen k síti internet."));
        return;
    }
    ui.ShowChecking();
    const QByteArray body =
        platform::HttpGet(VersionDocumentUrl(s), platform::kVersionDocumentCap, s.timeouts);
    ui.SetMemoText(QString::fromLatin1(body));
    const VersionDocument doc = ParseVersionDocument(body);
    if (!IsNewerVersion(doc.version, kRunningVersion)) {
        ui.ShowInformation(QStringLiteral("Není k dispozici žádná nová verze."));
        return;
    }
    ui.ShowInformation(QStringLiteral("Je k dispozici nová verze ") + QString::fromLatin1(doc.version));
    if (!InstallVerified(doc, s)) {
        ui.ShowError(QStringLiteral("Chyba stahování!"));
        return;
    }
    ui.ShowInformation(QStringLiteral("Stahování proběhlo úspěšně."));
    if (s.startProgram) s.startProgram(platform::ProgramDir() + kInstallerName);
}

}  // namespace about
