#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "media/MediaFile.h"
#include "media/WavLayout.h"

typedef struct _GstElement GstElement;

namespace media {

// The picture format of an AVI file's first video stream, as its headers give it.
struct DibFormat {
    std::uint32_t compression = 0;  // 0: plain RGB, 3: RGB with bit masks, else a codec's fourcc
    int bitCount = 0;
    int width = 0;
    int height = 0;  // positive: rows stored bottom up, as Windows stores them
    std::uint32_t redMask = 0;  // with compression 3
    std::uint32_t rate = 0, scale = 0;  // frames a second as rate / scale
};

std::optional<DibFormat> ReadAviVideoFormat(const ReadAt& read, std::uint64_t fileSize);

// GStreamer's AVI reader leaves 16-bit RGB pictures (the 5-5-5 of plain RGB, or 5-5-5 and
// 5-6-5 by bit masks) without a decoder. This registers one, "drovixdibdec", that turns
// them into raw video; it needs the file's picture format (ConfigureDibDecoder) and
// refuses every stream without one.
void RegisterDibDecoder();
inline constexpr const char* kDibDecoderName = "drovixdibdec";

// Reads the picture format of `file` into a decoder made by playbin for it; false when
// the file has no picture format the decoder can turn into raw video.
bool ConfigureDibDecoder(GstElement* decoder, const MediaFile& file);

// GStreamer's AVI reader gives a picture stored top down (negative height) a negative
// pixel aspect ratio when the file also states its aspect, which no converter takes; this
// makes an AVI reader playbin just made give the positive one.
void MendAviReader(GstElement* element);

}  // namespace media
