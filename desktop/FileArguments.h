#pragma once
// Files handed over by the desktop: on the command line, by another start over the bus,
// by URI over MPRIS, or dropped on a window. Names are bytes, held as player/LocalName.h
// says; over the bus and between starts they travel as file URIs, every byte that is no
// unreserved character percent-encoded.
#include <QByteArray>
#include <QString>
#include <QStringList>

class MainWindow;

namespace desktop {

// The longest file name taken, in bytes (the system's own limit for a path); a URI may be
// as long as such a name fully percent-encoded.
inline constexpr qsizetype kMaxNameBytes = 4096;
inline constexpr qsizetype kMaxUriChars = 3 * kMaxNameBytes + 32;

// What a URI names.
struct UriName {
    enum class Kind { LocalFile, NotLocal, TooLong, HasNul };
    Kind kind = Kind::NotLocal;
    QString name;  // LocalFile: the file's name
};

// A file URI ("file:///a/b%20c.mp3", with no host or "localhost") names the local file
// its decoded bytes spell. A name or URI over the caps, or with an encoded NUL (which
// would cut the name short where the system reads it), names nothing.
UriName NameFromUri(const QString& uri);
// The file URI of a local name, ASCII only.
QString UriFromName(const QString& name);

// One command-line argument as the desktop entry's %U passes it: a file URI or another
// URI as it stands, or a file name made absolute against `workingDir` (bytes, as given).
// Empty, with the reason in `refusal`, for a name over the cap or an empty one.
QString UriFromArgument(const QByteArray& argument, const QByteArray& workingDir, QString* refusal);

// The types the desktop may hand over: those of the playable formats, aliases included.
QStringList MediaMimeTypes();

// The files of one start, drop or hand-over, in order: every readable one reaches the
// playlist as if each had been opened in turn, and the first of them opens as Open does
// after its dialog (a video shows the video window first, as a playlist selection does).
// Files that cannot be read are named together, in order, in one failure of their own,
// after the rest have arrived.
void OpenHandedOverFiles(MainWindow& player, const QStringList& names);
// The same for URIs: those that name no local file are among the problems.
void OpenHandedOverUris(MainWindow& player, const QStringList& uris);

// After start, the URIs of the command line as OpenHandedOverUris takes them, as an event
// of its own so that a failure shows in the default error box. None: nothing.
void OpenFromCommandLine(MainWindow& player, const QStringList& uris);

}  // namespace desktop
