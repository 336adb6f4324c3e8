#include "platform/Shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

bool StartProgramFromDescriptor(int fd) {
    // A pipe closed on a successful exec tells the starter whether the program runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here: the player has threads.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);  // the installer is init's child
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A script is read by its interpreter through /dev/fd/<fd>: that one descriptor
        // stays open across the exec, every other one of the player closes.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        char name[] = "DrovixInstal.exe";
        char* argv[] = {name, nullptr};
        ::fexecve(fd, argv, environ);
        const int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace platform
