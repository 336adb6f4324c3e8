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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Tmpfs.h"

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
