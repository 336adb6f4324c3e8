#pragma once
// Real parts for the settings tests: a small tmpfs the test mounts itself, a child
// process under another user, and a watchdog for steps that must not hang.
#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <functional>
#include <grp.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Mounting and switching users need root, which CI has. Elsewhere the test is skipped
// with a warning that cannot be missed.
#define REQUIRE_ROOT(what)                                                                           \
    do {                                                                                             \
        if (::geteuid() != 0) {                                                                      \
            qWarning("********************************************************************");     \
            qWarning("*** NOT ROOT: %s IS NOT TESTED HERE (CI runs as root) ***", what);             \
            qWarning("********************************************************************");     \
            QSKIP("needs root");                                                                     \
        }                                                                                            \
    } while (0)

// A tmpfs of its own at `where`, unmounted again when the object goes.
class Tmpfs {
public:
    Tmpfs(const QByteArray& where, const char* options) : where_(where) {
        mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~Tmpfs() {
        if (mounted_) ::umount2(where_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const char* Error() const { return std::strerror(error_); }
    bool MakeReadOnly() {
        return ::mount(nullptr, where_.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    QByteArray where_;
    bool mounted_ = false;
    int error_ = 0;
};

// Ends the process if the enclosed steps hang, so a hang fails at once rather than at
// the suite's time limit.
class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
};

// Runs `body` in a forked child under uid/gid with the given umask; its return value is
// the child's exit status (255 when the child could not become that user or died).
inline int RunAsUser(uid_t uid, gid_t gid, mode_t mask, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(255);
        ::umask(mask);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
    return WEXITSTATUS(status);
}
