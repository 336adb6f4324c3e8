#include "platform/CleanText.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from the front of s, which it consumes; U+FFFD for a byte that starts
// no valid sequence (overlong forms, surrogates and values past U+10FFFF included).
char32_t NextCodePoint(std::string_view& s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 1) {
        s.remove_prefix(1);
        return lead;
    }
    char32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && s.size() >= length;
    for (std::size_t i = 1; valid && i < length; ++i) {
        valid = (byte(i) & 0xC0) == 0x80;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        s.remove_prefix(1);
        return kReplacement;
    }
    s.remove_prefix(length);
    return c;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool EndsLineOrTabs(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x2028 || c == 0x2029 || c == 0x85; }

bool LeftOut(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||  // C0, DEL, C1
           c == 0x061C || c == 0x200E || c == 0x200F ||  // bidi marks
           (c >= 0x202A && c <= 0x202E) ||  // embeddings and overrides
           (c >= 0x2066 && c <= 0x2069);  // isolates
}

}  // namespace

std::string CleanText(std::string_view utf8) {
    std::string out;
    std::size_t kept = 0;
    while (!utf8.empty() && kept < kCleanTextMaxChars) {
        const char32_t c = NextCodePoint(utf8);
        if (EndsLineOrTabs(c)) {
            out += ' ';
        } else if (LeftOut(c)) {
            continue;
        } else {
            Append(out, c);
        }
        ++kept;
    }
    return out;
}

}  // namespace platform
