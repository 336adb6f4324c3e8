#pragma once
#include <QByteArray>
#include <optional>
#include <vector>

namespace about {

// The two lines of the version document that matter, as the bytes they are. A line
// the document does not have is empty.
struct VersionDocument {
    QByteArray version;       // line 1: the newest release
    QByteArray installerUrl;  // line 2: its installer
};

// Lines end at CR LF, a lone LF or a lone CR. The version is line 1 without the blanks
// and tabs around it; nothing else is trimmed.
VersionDocument ParseVersionDocument(const QByteArray& body);

// A version as dotted whole numbers ("1", "1.10", "2.0.3"): its parts without leading
// zeros. Anything else (blanks, signs, an empty part, an HTML page) is no version.
std::optional<std::vector<QByteArray>> DottedNumber(const QByteArray& text);

// Part by part as numbers, a missing part counting as 0: "1.10" is newer than "1.2",
// "1.2.1" is newer, "1.2.0" is equal. What is not a dotted number is never newer.
bool IsNewerVersion(const QByteArray& offered, const QByteArray& running);

}  // namespace about
