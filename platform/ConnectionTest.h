#pragma once
#include <functional>

namespace platform {

// True when some network interface other than loopback is up and has an address.
// Whether that reaches the internet is left to the fetch that follows.
bool IsOnline();

// Tests decide the answer; an empty function restores the real query.
void SetOnlineCheckForTesting(std::function<bool()> check);

}  // namespace platform
