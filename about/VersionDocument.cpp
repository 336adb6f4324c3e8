#include "about/VersionDocument.h"

#include <QList>
#include <algorithm>

namespace about {
namespace {
// The line starting at pos; pos moves past its line end.
QByteArray NextLine(const QByteArray& body, qsizetype& pos) {
    const qsizetype start = pos;
    while (pos < body.size() && body[pos] != '\r' && body[pos] != '\n') ++pos;
    const QByteArray line = body.mid(start, pos - start);
    if (pos < body.size()) {
        if (body[pos] == '\r' && pos + 1 < body.size() && body[pos + 1] == '\n') ++pos;
        ++pos;
    }
    return line;
}

// Without the blanks and tabs around it, which a hand-edited file easily has.
QByteArray WithoutBlanks(const QByteArray& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}
}  // namespace

VersionDocument ParseVersionDocument(const QByteArray& body) {
    qsizetype pos = 0;
    VersionDocument doc;
    doc.version = WithoutBlanks(NextLine(body, pos));
    doc.installerUrl = NextLine(body, pos);
    return doc;
}

std::optional<std::vector<QByteArray>> DottedNumber(const QByteArray& text) {
    std::vector<QByteArray> parts;
    for (const QByteArray& part : text.split('.')) {
        if (part.isEmpty()) return std::nullopt;
        for (const char c : part)
            if (c < '0' || c > '9') return std::nullopt;
        // Any length compares: the digits without leading zeros, shorter is smaller.
        qsizetype lead = 0;
        while (lead + 1 < part.size() && part[lead] == '0') ++lead;
        parts.push_back(part.mid(lead));
    }
    return parts;
}

bool IsNewerVersion(const QByteArray& offered, const QByteArray& running) {
    const auto a = DottedNumber(offered);
    const auto b = DottedNumber(running);
    if (!a || !b) return false;
    static const QByteArray zero("0");
    for (std::size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
        const QByteArray& x = i < a->size() ? (*a)[i] : zero;
        const QByteArray& y = i < b->size() ? (*b)[i] : zero;
        if (x.size() != y.size()) return x.size() > y.size();
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace about
