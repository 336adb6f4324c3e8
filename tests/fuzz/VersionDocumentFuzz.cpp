// Fuzz entry for the version document: its line splitting and the version comparison.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "about/VersionDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto doc = about::ParseVersionDocument(body);
    // Lines are taken as they stand, never with a line end inside; the version loses only
    // the blanks and tabs around it.
    qsizetype lead = 0;
    while (lead < body.size() && (body[lead] == ' ' || body[lead] == '\t')) ++lead;
    if (!body.mid(lead).startsWith(doc.version)) std::abort();
    if (!doc.version.isEmpty())
        for (const char edge : {doc.version.front(), doc.version.back()})
            if (edge == ' ' || edge == '\t') std::abort();
    for (const QByteArray* line : {&doc.version, &doc.installerUrl})
        if (line->contains('\r') || line->contains('\n')) std::abort();
    if (!doc.installerUrl.isEmpty() && !body.contains(doc.installerUrl)) std::abort();
    // The comparison is a strict order.
    const bool newer = about::IsNewerVersion(doc.version, "1.2");
    if (newer && about::IsNewerVersion("1.2", doc.version)) std::abort();
    if (about::IsNewerVersion(doc.version, doc.version)) std::abort();
    if (newer && doc.version == "1.2") std::abort();
    // Only a dotted number is ever newer; a dotted number and its padding with .0 are equal.
    if (newer && !about::DottedNumber(doc.version)) std::abort();
    if (about::DottedNumber(doc.version) &&
        (about::IsNewerVersion(doc.version + ".0", doc.version) || about::IsNewerVersion(doc.version, doc.version + ".0")))
        std::abort();
    return 0;
}
