#include "platform/Shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace platform {
namespace {
std::function<void(const std::string&)>& Opener() {
    static std::function<void(const std::string&)> opener;
    return opener;
}
}  // namespace

void OpenWebAddress(const std::string& address) {
    if (Opener()) {
        Opener()(address);
        return;
    }
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (url.isValid()) (void)QDesktopServices::openUrl(url);
}

void SetWebOpenerForTesting(std::function<void(const std::string&)> opener) { Opener() = std::move(opener); }

}  // namespace platform
