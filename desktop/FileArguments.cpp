#include "desktop/FileArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "platform/Failure.h"
#include "player/Unit1.h"
#include "playlist/Unit3.h"
#include "video/Unit2.h"

namespace desktop {

QString LocalFileFromUri(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) return {};
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) return {};
    if (url.path().isEmpty()) return {};
    QUrl local = url;
    local.setHost(QString());
    return local.toLocalFile();
}

QString LocalFileFromArgument(const QString& argument) {
    if (argument.isEmpty()) return {};
    // A scheme has two characters at least, so a drive letter stays part of a name; a file
    // that exists under the argument's exact text is taken as it stands.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(argument).hasMatch() && !QFileInfo::exists(argument)) return LocalFileFromUri(argument);
    return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
}

QStringList MediaMimeTypes() {
    return {QStringLiteral("audio/mpeg"),      QStringLiteral("audio/x-wav"),     QStringLiteral("audio/vnd.wave"),
            QStringLiteral("audio/midi"),      QStringLiteral("video/x-msvideo"), QStringLiteral("video/vnd.avi"),
            QStringLiteral("video/x-ms-wmv")};
}

void OpenHandedOverFile(TForm1& player, const QString& file) {
    if (playlist::IsVideoName(file) && Form2) Form2->Show();
    player.OpenChosenFile(file);
}

void OpenFromCommandLine(TForm1& player, const QStringList& arguments) {
    if (arguments.isEmpty()) return;
    const QString argument = arguments.front();
    QMetaObject::invokeMethod(
        &player,
        [&player, argument] {
            const QString file = LocalFileFromArgument(argument);
            if (file.isEmpty()) throw Failure("Only local files can be opened: " + argument.toStdString());
            OpenHandedOverFile(player, file);
        },
        Qt::QueuedConnection);
}

}  // namespace desktop
