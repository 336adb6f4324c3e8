#pragma once
// The program's commands take their turn. A command that goes on later (it waits for a
// medium to be prepared, or for files to be looked at) holds every command that comes
// meanwhile, from a click, a key, a menu, the session bus or a drop; they run afterwards
// in the order they came, each as an event of its own, against the state it left, as they
// would behind a command that blocked. A held command never runs inside a box or dialog
// that opened after it was held: it waits until that box's loop is left.
#include <QString>
#include <functional>
#include <memory>

namespace ui {

// Runs `command` now, or after the commands before it. Of held commands of one non-empty
// `kind`, only the last waits (a flood of one kind keeps one).
void RunCommand(std::function<void()> command, const QString& kind = {});

// Taken by a command that goes on later; the commands that come until the last hold is let
// go wait for it.
using CommandHold = std::shared_ptr<void>;
CommandHold HoldCommands();

// Commands are held now, or wait for their turn.
bool CommandsWaiting();

}  // namespace ui
