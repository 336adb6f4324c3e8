#pragma once
// Key pairs and signatures made with the minisign command itself, so the verifier is
// checked against the reference tool rather than against itself.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace minisign_tool {

bool Available();

struct KeyPair {
    QString publicKey;  // file paths
    QString secretKey;
};

// A new password-less key pair in dir, its files named after name.
KeyPair Generate(const QString& dir, const QString& name);

// Signs file with the trusted comment; legacy signs the file itself ("Ed").
// Returns the signature file's text.
QByteArray Sign(const KeyPair& key, const QString& file, const QByteArray& trustedComment,
                bool legacy = false);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& data);

}  // namespace minisign_tool
