#pragma once
// The files the player opens, in one table. The Open dialog's filter and the MIME types
// announced over MPRIS are built from it here; the build reads the same rows for the
// desktop entry and the AppStream metadata (desktop/PlayableFormats.cmake), so every row
// stays on one line in exactly the form below.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <string_view>

namespace media {

struct PlayableFormat {
    std::string_view extension;  // lower case, without the dot
    std::string_view mimeType;   // the type the desktop and AppStream know the files by
    std::string_view alias;      // another name some desktops give the same type; may be empty
    int dialogPlace;             // its place in the Open dialog's filter, from 1; 0: not offered there
};

// In the order the desktop entry names the types.
inline constexpr PlayableFormat kPlayableFormats[] = {
    {"mp3", "audio/mpeg", "", 1},
    {"wav", "audio/x-wav", "audio/vnd.wave", 3},
    {"mid", "audio/midi", "", 2},
    {"avi", "video/x-msvideo", "video/vnd.avi", 0},
    {"wmv", "video/x-ms-wmv", "", 0},
};

// The name of the Open dialog's one filter.
inline constexpr std::string_view kOpenFilterName = "Media soubory";

// The places in the dialog are 1..n, each taken once.
constexpr bool DialogPlacesInOrder() {
    int offered = 0;
    for (const PlayableFormat& f : kPlayableFormats) offered += f.dialogPlace > 0;
    for (int place = 1; place <= offered; ++place)
        if (std::count_if(std::begin(kPlayableFormats), std::end(kPlayableFormats),
                          [place](const PlayableFormat& f) { return f.dialogPlace == place; }) != 1)
            return false;
    return true;
}
static_assert(DialogPlacesInOrder());

inline QString FormatText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The Open dialog's filter: its name, then the offered formats' patterns in their places.
inline QString OpenDialogFilter() {
    QStringList patterns;
    const int places = int(std::size(kPlayableFormats));
    for (int place = 1; place <= places; ++place)
        for (const PlayableFormat& f : kPlayableFormats)
            if (f.dialogPlace == place) patterns << QStringLiteral("*.") + FormatText(f.extension);
    return FormatText(kOpenFilterName) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Every MIME type, each format's alias after it, in the table's order.
inline QStringList PlayableMimeTypes() {
    QStringList types;
    for (const PlayableFormat& f : kPlayableFormats) {
        types << FormatText(f.mimeType);
        if (!f.alias.empty()) types << FormatText(f.alias);
    }
    return types;
}

}  // namespace media
