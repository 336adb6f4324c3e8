// Fuzz entry for the publisher key file reader.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "about/Minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto key = about::ParseMinisignPublicKey(text);
    // A key is two lines at most with their ends: nothing shorter than its base64 parses.
    if (key && size < 56) std::abort();
    return 0;
}
