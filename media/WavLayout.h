#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace media {

// Where the parts of a RIFF WAVE file are, read the way Windows reads it: chunks in any
// order, odd chunks followed by their pad byte, a data chunk that claims more than the
// file holds ends with the file.
struct WavLayout {
    std::string fmt;  // the first fmt chunk's bytes
    std::uint16_t formatTag = 0;  // a WAVE_FORMAT_EXTENSIBLE file gives its sub-format's
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samplesPerBlock = 0;  // compressed formats that state it, else 0
    std::optional<std::uint32_t> factSamples;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    bool fmtFirst = false;  // the fmt chunk is the first chunk of the file
};

// Reads up to n bytes at offset into buf; returns how many it read.
using ReadAt = std::function<std::size_t(std::uint64_t offset, char* buf, std::size_t n)>;

// Empty unless the file is RIFF WAVE with a usable fmt chunk and a data chunk. `cutShort`
// tells whether the walk gave up on a file of more chunks than any real one has.
std::optional<WavLayout> ReadWavLayout(const ReadAt& read, std::uint64_t fileSize, bool* cutShort = nullptr);

// WAVE format tags the device treats specially.
inline constexpr std::uint16_t kWavPcm = 0x0001;
inline constexpr std::uint16_t kWavMsAdpcm = 0x0002;
inline constexpr std::uint16_t kWavFloat = 0x0003;
inline constexpr std::uint16_t kWavAlaw = 0x0006;
inline constexpr std::uint16_t kWavMulaw = 0x0007;
inline constexpr std::uint16_t kWavImaAdpcm = 0x0011;
inline constexpr std::uint16_t kWavMpeg = 0x0050;
inline constexpr std::uint16_t kWavMpegLayer3 = 0x0055;

}  // namespace media
