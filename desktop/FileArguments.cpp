#include "desktop/FileArguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "desktop/HandOverCheck.h"
#include "media/PlayableFormats.h"
#include "platform/Failure.h"
#include "player/LocalName.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "ui/Commands.h"
#include "video/VideoWindow.h"

namespace desktop {
namespace {

// "." and ".." taken out and slashes folded, as a user reads the name.
QByteArray CleanAbsolute(const QByteArray& path) {
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return "/" + parts.join('/');
}

}  // namespace

UriName NameFromUri(const QString& uri) {
    if (uri.size() > kMaxUriChars) return {UriName::Kind::TooLong, {}};
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) return {};
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) return {};
    // Decoded here, byte for byte: QUrl would decode into UTF-16 and lose the bytes that
    // are not UTF-8.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!bytes.startsWith('/')) return {};
    if (bytes.contains('\0')) return {UriName::Kind::HasNul, {}};
    if (bytes.size() > kMaxNameBytes) return {UriName::Kind::TooLong, {}};
    return {UriName::Kind::LocalFile, player::NameFromBytes(bytes)};
}

QString UriFromName(const QString& name) {
    return QStringLiteral("file://") + QString::fromLatin1(player::BytesFromName(name).toPercentEncoding("/"));
}

QString UriFromArgument(const QByteArray& argument, const QByteArray& workingDir, QString* refusal) {
    const auto refuse = [&](const QString& why) {
        if (refusal) *refusal = why;
        return QString();
    };
    if (argument.isEmpty()) return refuse(QStringLiteral("an empty name"));
    // A scheme has two characters at least, so a drive letter stays part of a name; a file
    // that exists under the argument's exact text is taken as it stands.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QString text = QString::fromLatin1(argument.left(64));
    if (scheme.match(text).hasMatch() && ::access(argument.constData(), F_OK) != 0) {
        const QString uri = QString::fromUtf8(argument);
        switch (NameFromUri(uri).kind) {
        case UriName::Kind::TooLong: return refuse(QStringLiteral("a name longer than %1 bytes").arg(kMaxNameBytes));
        case UriName::Kind::HasNul: return refuse(QStringLiteral("a name with a NUL byte"));
        default: return uri;  // one that names no local file is the player's to report
        }
    }
    const QByteArray absolute = argument.startsWith('/') ? argument : workingDir + '/' + argument;
    const QByteArray clean = CleanAbsolute(absolute);
    if (clean.size() > kMaxNameBytes) return refuse(QStringLiteral("a name longer than %1 bytes").arg(kMaxNameBytes));
    return UriFromName(player::NameFromBytes(clean));
}

QStringList MediaMimeTypes() { return media::PlayableMimeTypes(); }

namespace {

void Deliver(MainWindow& player, const QStringList& readable, const Problems& problems) {
    if (!problems.Empty()) {
        const std::string text = problems.Text().toStdString();
        // With nothing else to do the command fails here, so whoever runs it sees the box
        // it causes; otherwise as an event of its own, so the files that can be read still
        // arrive and open, and a failure of that Open is told in its own words.
        if (readable.isEmpty()) throw Failure(text);
        QMetaObject::invokeMethod(&player, [text] { throw Failure(text); }, Qt::QueuedConnection);
    }
    if (readable.isEmpty()) return;
    if (playlist::IsVideoName(readable.front()) && videoWindow) videoWindow->Show();
    player.OpenChosenFiles(readable);
}

void CheckAndDeliver(MainWindow& player, QList<HandedOver> files) {
    CheckReadable(&player, std::move(files),
                  [&player](const QStringList& readable, const Problems& found) { Deliver(player, readable, found); });
}

}  // namespace

void OpenHandedOverFiles(MainWindow& player, const QStringList& names) {
    QList<HandedOver> files;
    for (const QString& name : names) files.append({name, {}});
    CheckAndDeliver(player, std::move(files));
}

void OpenHandedOverUris(MainWindow& player, const QStringList& uris) {
    QList<HandedOver> files;
    for (const QString& uri : uris) {
        const UriName n = NameFromUri(uri);
        switch (n.kind) {
        case UriName::Kind::LocalFile: files.append({n.name, {}}); break;
        case UriName::Kind::NotLocal: files.append({{}, uri.left(200) + QStringLiteral(": není místní soubor")}); break;
        case UriName::Kind::TooLong:
            files.append({{}, uri.left(80) + QStringLiteral("…: delší než %1 bajtů").arg(kMaxNameBytes)});
            break;
        case UriName::Kind::HasNul: files.append({{}, uri.left(200) + QStringLiteral(": v názvu je bajt NUL")}); break;
        }
    }
    CheckAndDeliver(player, std::move(files));
}

void OpenFromCommandLine(MainWindow& player, const QStringList& uris) {
    if (uris.isEmpty()) return;
    QMetaObject::invokeMethod(
        &player, [&player, uris] { ui::RunCommand([&player, uris] { OpenHandedOverUris(player, uris); }); },
        Qt::QueuedConnection);
}

}  // namespace desktop
