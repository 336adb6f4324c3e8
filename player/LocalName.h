#pragma once
// File names are bytes; the windows hold them as QString. Bytes that are not UTF-8 are
// kept as the lone surrogates U+DC80..U+DCFF, one per byte, so every name comes back
// byte for byte; a name that is UTF-8 is the very QString Qt itself makes of it.
#include <QByteArray>
#include <QString>

namespace player {

QString NameFromBytes(const QByteArray& bytes);
QByteArray BytesFromName(const QString& name);
// For the eye (boxes, the bus): bytes that are not UTF-8 show as U+FFFD.
QString ReadableName(const QString& name);

}  // namespace player
