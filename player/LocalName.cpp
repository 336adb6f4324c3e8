/*
 * Turns file name bytes into UTF-16 strings and back without loss. Decoding walks the bytes one
 * sequence at a time and escapes a byte that starts no well-formed sequence; encoding undoes the
 * escapes and leaves the rest to Qt.
 */
#include "player/LocalName.h"

namespace player {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at `i` (1 to 4) and its code point, or 0.
int Utf8Sequence(const QByteArray& b, qsizetype i, char32_t& cp) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c = at(i);
    int n = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > b.size()) return 0;
    for (int k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Overlong forms, encoded surrogates and code points past Unicode are no UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

// A rejected byte is always 0x80 or higher, since ASCII decodes as itself, so escapes stay within
// U+DC80 to U+DCFF. Only one byte is skipped after a failure: 61 FF 62 becomes U+0061 U+DCFF
// U+0062.
QString NameFromBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int n = Utf8Sequence(bytes, i, cp);
        if (n == 0) {
            out.append(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += n;
    }
    return out;
}

// The pair test must come before the escape test: U+1F480 is D83D DC80, and its low half alone
// would look like the escape for byte 0x80.
QByteArray BytesFromName(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (u < 0x80) {
            out.append(char(u));
        } else if (QChar::isHighSurrogate(u) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            out.append(QString(name.mid(i, 2)).toUtf8());
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(char(u - kEscapeBase));
        } else {
            out.append(QString(QChar(u)).toUtf8());
        }
    }
    return out;
}

// Going back to the bytes first lets Qt's decoder meet the malformed ones and replace them.
QString ReadableName(const QString& name) { return QString::fromUtf8(BytesFromName(name)); }

}  // namespace player
