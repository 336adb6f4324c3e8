#pragma once
#include <cstddef>

namespace platform {

// Writes all n bytes to fd, going on after short writes and interruptions. False on any
// failure (a full disk, a closed pipe, a write that makes no progress).
bool WriteAll(int fd, const char* data, std::size_t n);

}  // namespace platform
