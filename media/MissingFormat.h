#pragma once
#include <string>

typedef struct _GstMessage GstMessage;

namespace media {

// For a missing-plugin message about a decoder, the error text the device gives instead of
// GStreamer's "missing a plug-in": "Unsupported video format: ..." (or audio), naming the
// format in plain words. Empty for any other message.
std::string UnsupportedFormatText(GstMessage* message);

}  // namespace media
