/*
 * Runs a Python FUSE server as a child process over a temporary folder: files put in src are
 * served under mnt, and plain files in ctl pass state between the two processes. Start() launches
 * the server and returns once the mount can be seen. Reads() and Waiting() then read files in ctl,
 * while Release() and Hold() create and remove one there.
 */
#include "support/SlowFs.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

constexpr long kFuseMagic = 0x65735546;
const char* kPython = "/usr/bin/python3";

// statfs() reports on the filesystem that holds the path, so mnt gives the temporary directory's
// own type until the server has mounted over it.
bool IsFuseMount(const QString& path) {
    struct statfs st {};
    return ::statfs(QFile::encodeName(path).constData(), &st) == 0 && st.f_type == kFuseMagic;
}

QString Script() { return QStringLiteral(DROVIX_SOURCE_DIR "/tests/support/slowfs.py"); }

}  // namespace

SlowFs::SlowFs() {
    for (const char* d : {"src", "mnt", "ctl"}) QDir(dir_.path()).mkpath(d);
}

SlowFs::~SlowFs() { Stop(); }

QString SlowFs::SkipReason() {
    if (::geteuid() != 0) return QStringLiteral("mounting a FUSE filesystem needs root");
    if (!QFileInfo::exists("/dev/fuse")) return QStringLiteral("no /dev/fuse");
    QProcess probe;
    probe.start(kPython, {"-c", "import fusepy"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return QStringLiteral("python3-fusepy is not installed: ") + QString::fromLocal8Bit(probe.readAllStandardError());
    return {};
}

bool SlowFs::Start() {
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(kPython, {Script(), dir_.filePath("src"), dir_.filePath("mnt"), dir_.filePath("ctl")});
    if (!server_.waitForStarted(5000)) {
        error_ = server_.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!IsFuseMount(dir_.filePath("mnt"))) {
        // A server that exits early ends the wait at once instead of using up the ten seconds.
        if (server_.state() != QProcess::Running || deadline.hasExpired()) {
            server_.waitForFinished(100);
            error_ = QStringLiteral("the filesystem did not mount: ") + QString::fromLocal8Bit(server_.readAll());
            return false;
        }
        QThread::msleep(10);
    }
    mounted_ = true;
    return true;
}

QStringList SlowFs::Reads() const {
    QFile f(dir_.filePath("ctl/reads"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool SlowFs::Waiting(const QString& name) const {
    QFile f(dir_.filePath("ctl/waiting"));
    // The prefix and the newline make the whole name match: "hang-a" is not found in a line for
    // "hang-ab".
    return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains("waiting " + name + "\n");
}

void SlowFs::Release() {
    QFile f(dir_.filePath("ctl/release"));
    f.open(QIODevice::WriteOnly);
}

void SlowFs::Hold() { QFile::remove(dir_.filePath("ctl/release")); }

void SlowFs::Stop() {
    if (server_.state() == QProcess::NotRunning) return;
    // Held reads are let go first, so that no reader stays blocked on a server about to end.
    Release();
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(2000);
    // A killed server can leave its mount behind; -l detaches it even while files in it are open.
    if (mounted_ && IsFuseMount(dir_.filePath("mnt")))
        QProcess::execute("umount", {"-l", dir_.filePath("mnt")});
    mounted_ = false;
}
