#pragma once
#include <QByteArray>

namespace about {

// The two lines of the version document that matter, as the bytes they are. A line
// the document does not have is empty.
struct VersionDocument {
    QByteArray version;       // line 1: the newest release
    QByteArray installerUrl;  // line 2: its installer
};

// Lines end at CR LF, a lone LF or a lone CR; nothing is trimmed.
VersionDocument ParseVersionDocument(const QByteArray& body);

// Byte by byte as unsigned values; on a common prefix the longer text is newer, and
// equal is not newer. No numeric reading: "1.10" is older than "1.2".
bool IsNewerVersion(const QByteArray& offered, const QByteArray& running);

}  // namespace about
