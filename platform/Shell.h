#pragma once
#include <functional>
#include <string>

namespace platform {

// Asks the desktop to open a web address ("http://..." ) in the default browser. What
// the desktop answers is not reported: no browser or no handler leaves no trace.
void OpenWebAddress(const std::string& address);

// Tests receive the addresses instead of a browser; an empty function restores it.
void SetWebOpenerForTesting(std::function<void(const std::string& address)> opener);

// Starts the program whose file fd holds, detached from this one: the very file behind
// the descriptor is executed, whatever a path to it may name by then. False when it
// could not be started (the file is not executable, its mount forbids it, no process).
bool StartProgramFromDescriptor(int fd);

}  // namespace platform
