#include "MinisignTool.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

namespace minisign_tool {
namespace {
void Run(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("minisign"), args);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("minisign " + args.join(' ').toStdString() + " failed: " +
                                 p.readAllStandardError().toStdString());
}
}  // namespace

bool Available() { return !QStandardPaths::findExecutable(QStringLiteral("minisign")).isEmpty(); }

KeyPair Generate(const QString& dir, const QString& name) {
    KeyPair k{dir + '/' + name + ".pub", dir + '/' + name + ".key"};
    Run({"-G", "-W", "-f", "-p", k.publicKey, "-s", k.secretKey});
    return k;
}

QByteArray Sign(const KeyPair& key, const QString& file, const QByteArray& trustedComment,
                bool legacy) {
    const QString sig = file + ".test-minisig";
    QStringList args{"-S", "-s", key.secretKey, "-m", file, "-x", sig, "-t",
                     QString::fromLatin1(trustedComment)};
    if (legacy) args << "-l";
    Run(args);
    const QByteArray text = ReadAll(sig);
    QFile::remove(sig);
    return text;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace minisign_tool
