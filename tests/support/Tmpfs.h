#pragma once
// A full or read-only disk for a test: a small tmpfs the test mounts itself.
#include <QByteArray>
#include <QTest>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// Mounting a disk or switching users needs root, which CI has. Elsewhere the test is
// skipped with a warning that cannot be missed.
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
