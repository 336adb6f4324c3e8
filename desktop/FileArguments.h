#pragma once
// Files handed over by the desktop: on the command line or by URI over the bus.
#include <QString>
#include <QStringList>

class TForm1;

namespace desktop {

// The local file a file URI names ("file:///a/b%20c.mp3", with no host or "localhost"),
// its escapes decoded; empty for any other URI.
QString LocalFileFromUri(const QString& uri);

// A command-line argument as the desktop entry's %U passes it, a file URI, or a plain
// file name, made absolute against the working directory; empty for a URI of any
// other scheme.
QString LocalFileFromArgument(const QString& argument);

// The types the desktop may hand over: MP3, WAV, MIDI, AVI and WMV.
QStringList MediaMimeTypes();

// Open's steps after the dialog with a file the desktop handed over. A video file shows
// the video window first, as a playlist selection does: the desktop hands over AVI and
// WMV too, and the Open picture's steps alone would play them unseen.
void OpenHandedOverFile(TForm1& player, const QString& file);

// After start, opens the first of the arguments as OpenUri does, as an event of its
// own so that a failure shows in the default error box. No arguments: nothing.
void OpenFromCommandLine(TForm1& player, const QStringList& arguments);

}  // namespace desktop
