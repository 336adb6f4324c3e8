/*
 * Turns eight random bytes into sixteen lowercase hex digits, falling back on the clock and
 * process id when the kernel supplies too few.
 */
#include "settings/FileHandles.h"

#include <chrono>
#include <sys/random.h>

namespace settings {

std::string RandomSuffix() {
    unsigned char raw[8];
    std::size_t have = 0;
    while (have < sizeof raw) {
        const ssize_t n = ::getrandom(raw + have, sizeof raw - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have < sizeof raw) {  // no entropy source: the name only has to be new
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count() ^ (long(::getpid()) << 32);
        // Overwrites all eight bytes, including any that getrandom had already delivered.
        for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(t >> (8 * i));
    }
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : raw) {
        // High half first: byte 0x3f becomes "3f".
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

}  // namespace settings
