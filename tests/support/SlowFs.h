#pragma once
// A FUSE filesystem started by the test (tests/support/slowfs.py, python3-fusepy; mounting
// needs root), serving the files of a folder as a slow or hanging share would: a name
// "late-<ms>-x" answers its first read late, "slow-<ms>-x" every read, "hang-x" none until
// Release(), and "hangopen-x" is not even opened until then.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SlowFs {
public:
    SlowFs();
    ~SlowFs();
    // Mounts it; false, with the reason in Error(), when it cannot be.
    bool Start();
    // Why the filesystem cannot run here (not root, no /dev/fuse, no fusepy); empty when it can.
    static QString SkipReason();
    QString Error() const { return error_; }

    // Where a file is put to be served, and where it is read.
    QString Source(const QString& name) const { return dir_.filePath("src/" + name); }
    QString Served(const QString& name) const { return dir_.filePath("mnt/" + name); }
    // Reads that started, as "<name> <offset>" lines, and whether one of `name` waits now.
    QStringList Reads() const;
    bool Waiting(const QString& name) const;
    // Every read that waits, and every later one, answers; until Hold().
    void Release();
    void Hold();
    void Stop();

private:
    QTemporaryDir dir_;
    QProcess server_;
    QString error_;
    bool mounted_ = false;
};
