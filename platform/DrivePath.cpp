#include "platform/DrivePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "platform/ProgramDir.h"

namespace platform {

std::string ResolveDrivePath(const std::string& windowsPath) {
#ifdef _WIN32
    return windowsPath;
#else
    QString path = QString::fromStdString(windowsPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.front().size() == 2 && parts.front()[1] == QLatin1Char(':'))
        parts.front().chop(1);  // "C:" names the folder "C"
    QString dir = QString::fromStdString(ProgramDir());
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) return {};
        QString match = part;
        const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                match = e;
                if (e == part) break;
            }
        }
        if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
        dir += match;
    }
    return dir.toStdString();
#endif
}

}  // namespace platform
