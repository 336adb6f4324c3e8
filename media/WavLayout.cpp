#include "media/WavLayout.h"

#include <algorithm>
#include <cctype>

namespace media {

namespace {

// Enough for every format's extra bytes; a larger fmt chunk is read this far.
constexpr std::size_t kMaxFmtBytes = 1024;
// A file of more chunks than this is damaged or hostile; what was found so far counts.
// Read through a buffer, this many headers cost a few milliseconds.
constexpr int kMaxChunks = 1 << 20;

std::uint16_t Le16(const char* p) { return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8); }
std::uint32_t Le32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
           std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}

bool LooksLikeId(const char* id) {
    return std::all_of(id, id + 4, [](char c) { return std::isalnum(std::uint8_t(c)) || c == ' ' || c == '_'; });
}

bool ReadExactly(const ReadAt& read, std::uint64_t offset, char* buf, std::size_t n) {
    return read(offset, buf, n) == n;
}

}  // namespace

std::optional<WavLayout> ReadWavLayout(const ReadAt& read, std::uint64_t fileSize, bool* cutShort) {
    if (cutShort) *cutShort = false;
    char head[12];
    if (fileSize < 12 || !ReadExactly(read, 0, head, 12)) return std::nullopt;
    if (std::string_view(head, 4) != "RIFF" || std::string_view(head + 8, 4) != "WAVE") return std::nullopt;

    WavLayout w;
    bool haveFmt = false, haveData = false;
    std::uint64_t pos = 12;
    for (int count = 0; fileSize - pos >= 8; ++count) {
        if (count == kMaxChunks) {
            if (cutShort) *cutShort = true;
            break;
        }
        char hdr[8];
        if (!ReadExactly(read, pos, hdr, 8)) break;
        // Some writers leave out the pad byte after an odd chunk; then the next chunk
        // starts one byte sooner.
        if (!LooksLikeId(hdr) && pos > 12) {
            char alt[8];
            if (ReadExactly(read, pos - 1, alt, 8) && LooksLikeId(alt)) {
                --pos;
                std::copy(alt, alt + 8, hdr);
            }
        }
        const std::string_view id(hdr, 4);
        const std::uint32_t len = Le32(hdr + 4);
        const std::uint64_t body = pos + 8;
        std::uint64_t avail = std::min<std::uint64_t>(len, fileSize - body);
        if (id == "fmt " && !haveFmt && avail >= 14) {
            w.fmt.resize(std::min<std::uint64_t>(avail, kMaxFmtBytes));
            if (!ReadExactly(read, body, w.fmt.data(), w.fmt.size())) return std::nullopt;
            haveFmt = true;
            w.fmtFirst = count == 0;
        } else if (id == "fact" && !w.factSamples && avail >= 4) {
            char v[4];
            if (ReadExactly(read, body, v, 4)) w.factSamples = Le32(v);
        } else if (id == "data" && !haveData) {
            // A streaming writer's zero or all-ones length means "to the end of the file".
            if (len == 0 || len == 0xffffffffu) avail = fileSize - body;
            w.dataOffset = body;
            w.dataSize = avail;
            haveData = true;
        }
        if (haveFmt && haveData && avail < len) break;
        pos = body + avail + (avail & 1);
        if (pos > fileSize) break;
    }
    if (!haveFmt || !haveData) return std::nullopt;

    const char* f = w.fmt.data();
    w.formatTag = Le16(f);
    w.channels = Le16(f + 2);
    w.rate = Le32(f + 4);
    w.blockAlign = Le16(f + 12);
    w.bitsPerSample = w.fmt.size() >= 16 ? Le16(f + 14) : 0;
    const std::uint16_t extra = w.fmt.size() >= 18 ? Le16(f + 16) : 0;
    if (w.formatTag == 0xfffe && extra >= 22 && w.fmt.size() >= 26) w.formatTag = Le16(f + 24);
    if ((w.formatTag == kWavImaAdpcm || w.formatTag == kWavMsAdpcm) && extra >= 2 && w.fmt.size() >= 20)
        w.samplesPerBlock = Le16(f + 18);
    if (w.channels == 0 || w.rate == 0) return std::nullopt;
    return w;
}

}  // namespace media
