#pragma once
// One player per user session: a start that finds a player on the session bus hands its
// files to that player and ends.
#include <QStringList>

namespace desktop {

// How long a running player has to take the files before this start goes on alone.
inline constexpr int kHandOverDeadlineMs = 2000;

enum class HandOver {
    Taken,     // the running player has the files
    NoPlayer,  // no session bus, or nobody holds the player's name
    Failed,    // a player is there but did not take them in time
};

// Hands `uris` (file URIs in order; none: bring the main window to the front) to the
// player that holds the session's player name. Needs an application object; leaves no
// connection behind.
HandOver HandOverToRunningPlayer(const QStringList& uris, int deadlineMs = kHandOverDeadlineMs);

}  // namespace desktop
