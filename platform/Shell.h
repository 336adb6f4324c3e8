#pragma once
#include <functional>
#include <string>

namespace platform {

// Asks the desktop to open a web address ("http://..." ) in the default browser. What
// the desktop answers is not reported: no browser or no handler leaves no trace.
void OpenWebAddress(const std::string& address);

// Tests receive the addresses instead of a browser; an empty function restores it.
void SetWebOpenerForTesting(std::function<void(const std::string& address)> opener);

}  // namespace platform
