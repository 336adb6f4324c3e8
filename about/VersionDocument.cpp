#include "about/VersionDocument.h"

#include <algorithm>

namespace about {
namespace {
// The line starting at pos; pos moves past its line end.
QByteArray NextLine(const QByteArray& body, qsizetype& pos) {
    const qsizetype start = pos;
    while (pos < body.size() && body[pos] != '\r' && body[pos] != '\n') ++pos;
    const QByteArray line = body.mid(start, pos - start);
    if (pos < body.size()) {
        if (body[pos] == '\r' && pos + 1 < body.size() && body[pos + 1] == '\n') ++pos;
        ++pos;
    }
    return line;
}
}  // namespace

VersionDocument ParseVersionDocument(const QByteArray& body) {
    qsizetype pos = 0;
    VersionDocument doc;
    doc.version = NextLine(body, pos);
    doc.installerUrl = NextLine(body, pos);
    return doc;
}

bool IsNewerVersion(const QByteArray& offered, const QByteArray& running) {
    return std::lexicographical_compare(
        running.begin(), running.end(), offered.begin(), offered.end(),
        [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
}

}  // namespace about
