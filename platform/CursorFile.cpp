#include "platform/CursorFile.h"

#include <QFile>

namespace platform {

std::optional<CursorData> ParseCursorFile(const QByteArray&) { return std::nullopt; }

std::optional<CursorData> LoadCursorFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return ParseCursorFile(f.read(4 << 20));
}

}  // namespace platform
