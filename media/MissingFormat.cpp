/*
 * Turns a missing-plugin message into a line of text naming the audio or video format that lacks a
 * decoder. An empty result means there is nothing to tell: another kind of message, a missing
 * element that is no decoder, or caps that name no format. Media types ending in "-unknown" are
 * named from the number they carry, others by GStreamer's own description.
 */
#include "media/MissingFormat.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cstring>

#include "media/GstRef.h"

namespace media {

namespace {

// The name of a format GStreamer's AVI and WAV readers did not know: the fourcc as text
// when it is printable, else its number.
std::string UnknownRiffFormat(const GstStructure* s) {
    gint fourcc = 0;
    if (gst_structure_get_int(s, "fourcc", &fourcc)) {
        // Neither value is printable, so without this test they would come out as bare hex.
        if (fourcc == 0 || fourcc == 3) return "uncompressed RGB of an unusual depth";
        // Lowest byte first: 0x34363248 gives "H264".
        char text[5] = {char(fourcc & 0xff), char((fourcc >> 8) & 0xff), char((fourcc >> 16) & 0xff),
                        char((fourcc >> 24) & 0xff), 0};
        bool printable = true;
        for (int i = 0; i < 4; ++i) printable &= g_ascii_isprint(text[i]) != 0;
        if (printable) return std::string("fourcc ") + text;
        return "fourcc 0x" + std::string(GCharPtr(g_strdup_printf("%08x", guint(fourcc))).get());
    }
    gint codec = 0;
    if (gst_structure_get_int(s, "codec_id", &codec))
        return "format tag 0x" + std::string(GCharPtr(g_strdup_printf("%04x", guint(codec))).get());
    return gst_structure_get_name(s);
}

}  // namespace

std::string UnsupportedFormatText(GstMessage* message) {
    if (!gst_is_missing_plugin_message(message)) return {};
    const GstStructure* s = gst_message_get_structure(message);
    const gchar* type = gst_structure_get_string(s, "type");
    if (g_strcmp0(type, "decoder") != 0) return {};
    GstCaps* caps = nullptr;
    // The caps come back as a reference the caller must drop, hence the owner on the next line.
    if (!gst_structure_get(s, "detail", GST_TYPE_CAPS, &caps, nullptr) || !caps) return {};
    GstCapsRef owned(caps);
    std::string text;
    // Empty and ANY caps have no first structure to read.
    if (!gst_caps_is_empty(caps) && !gst_caps_is_any(caps)) {
        const GstStructure* c = gst_caps_get_structure(caps, 0);
        const gchar* media = gst_structure_get_name(c);
        // Still-image types count as video; whatever is left is called audio.
        const bool video = g_str_has_prefix(media, "video/") || g_str_has_prefix(media, "image/");
        std::string what;
        if (g_str_has_suffix(media, "-unknown")) {
            what = UnknownRiffFormat(c);
        } else {
            GCharPtr described(gst_pb_utils_get_codec_description(caps));
            what = described ? described.get() : media;
        }
        text = std::string(video ? "Unsupported video format: " : "Unsupported audio format: ") + what;
    }
    return text;
}

}  // namespace media
