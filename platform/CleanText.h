#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Text from a file (tags, names) goes to the session bus and the sound server at most
// this many characters long.
inline constexpr std::size_t kCleanTextMaxChars = 256;

// The UTF-8 text as others may show it: line and tab controls become blanks, other
// control characters and the bidi embeddings, overrides, isolates and marks are left
// out, a byte that is no UTF-8 becomes U+FFFD, and the text ends after
// kCleanTextMaxChars characters.
std::string CleanText(std::string_view utf8);

}  // namespace platform
