#include "media/DibVideo.h"

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "media/GstRef.h"

namespace media {

namespace {

std::uint16_t Le16(const char* p) { return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8); }
std::uint32_t Le32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
           std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}

struct Walk {
    const ReadAt& read;
    std::uint64_t end;
    int budget = 256;  // chunks looked at, at most
};

// Looks through the chunks in [pos, end) for the first video stream's strh and strf.
bool FindVideo(Walk& w, std::uint64_t pos, std::uint64_t end, DibFormat& out, int depth) {
    while (end > pos && end - pos >= 8 && w.budget-- > 0) {
        char hdr[12];
        if (w.read(pos, hdr, 8) != 8) return false;
        const std::string_view id(hdr, 4);
        const std::uint32_t len = Le32(hdr + 4);
        const std::uint64_t body = pos + 8;
        const std::uint64_t avail = std::min<std::uint64_t>(len, end - body);
        if (id == "LIST" && avail >= 4 && depth < 3) {
            if (w.read(body, hdr + 8, 4) != 4) return false;
            const std::string_view kind(hdr + 8, 4);
            if (kind == "hdrl" && FindVideo(w, body + 4, body + avail, out, depth + 1)) return true;
            if (kind == "strl") {
                DibFormat f;
                if (FindVideo(w, body + 4, body + avail, f, depth + 1)) {
                    out = f;
                    return true;
                }
            }
            if (kind == "movi") return false;  // the headers come before the pictures
        } else if (id == "strh" && avail >= 28) {
            char h[28];
            if (w.read(body, h, 28) != 28) return false;
            if (std::string_view(h, 4) != "vids") return false;  // not this stream list
            out.scale = Le32(h + 20);
            out.rate = Le32(h + 24);
        } else if (id == "strf" && avail >= 40 && out.rate) {
            char b[52] = {};
            const std::size_t n = std::size_t(std::min<std::uint64_t>(avail, 52));
            if (w.read(body, b, n) != n) return false;
            out.width = std::int32_t(Le32(b + 4));
            out.height = std::int32_t(Le32(b + 8));
            out.bitCount = Le16(b + 14);
            out.compression = Le32(b + 16);
            if (out.compression == 3) out.redMask = n >= 52 ? Le32(b + 40) : 0;
            return true;
        }
        pos = body + avail + (avail & 1);
    }
    return false;
}

// -- The decoder element. ----------------------------------------------------------------

struct DibDec {
    GstBaseTransform parent;
    std::mutex* lock;
    DibFormat* format;  // null until configured
};
struct DibDecClass {
    GstBaseTransformClass parent_class;
};

GType dib_dec_get_type();
#define DIB_DEC(obj) (reinterpret_cast<DibDec*>(obj))

G_DEFINE_TYPE(DibDec, dib_dec, GST_TYPE_BASE_TRANSFORM)

// The raw format a configured decoder gives, or nothing.
const char* RawFormat(const DibFormat& f) {
    if (f.bitCount != 16 || f.width <= 0 || f.height == 0 || f.width > 16384 || std::abs(f.height) > 16384)
        return nullptr;
    if (f.compression == 0) return "RGB15";  // plain 16-bit RGB is always 5-5-5
    if (f.compression == 3) return f.redMask == 0xf800 ? "RGB16" : f.redMask == 0x7c00 ? "RGB15" : nullptr;
    return nullptr;
}

std::size_t Stride(const DibFormat& f) { return std::size_t((f.width * 16 + 31) / 32 * 4); }

GstCaps* DibTransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    GstCaps* result;
    if (direction == GST_PAD_SINK) {
        DibDec* self = DIB_DEC(trans);
        std::lock_guard lock(*self->lock);
        const char* raw = self->format ? RawFormat(*self->format) : nullptr;
        if (raw) {
            const DibFormat& f = *self->format;
            result = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, raw, "width", G_TYPE_INT, f.width,
                                         "height", G_TYPE_INT, std::abs(f.height), "framerate", GST_TYPE_FRACTION,
                                         int(std::min<std::uint32_t>(f.rate, G_MAXINT)),
                                         int(std::clamp<std::uint32_t>(f.scale, 1, G_MAXINT)), "pixel-aspect-ratio",
                                         GST_TYPE_FRACTION, 1, 1, nullptr);
        } else {
            result = gst_caps_new_empty();
        }
    } else {
        result = gst_pad_get_pad_template_caps(GST_BASE_TRANSFORM_SINK_PAD(trans));
    }
    (void)caps;
    if (filter) {
        GstCapsRef unfiltered(result);
        result = gst_caps_intersect_full(filter, unfiltered.get(), GST_CAPS_INTERSECT_FIRST);
    }
    return result;
}

gboolean DibTransformSize(GstBaseTransform* trans, GstPadDirection direction, GstCaps*, gsize size, GstCaps*,
                          gsize* othersize) {
    DibDec* self = DIB_DEC(trans);
    std::lock_guard lock(*self->lock);
    if (direction == GST_PAD_SINK && self->format) {
        *othersize = Stride(*self->format) * std::size_t(std::abs(self->format->height));
        return TRUE;
    }
    *othersize = size;
    return TRUE;
}

GstFlowReturn DibTransform(GstBaseTransform* trans, GstBuffer* in, GstBuffer* out) {
    DibDec* self = DIB_DEC(trans);
    DibFormat f;
    {
        std::lock_guard lock(*self->lock);
        if (!self->format) return GST_FLOW_NOT_NEGOTIATED;
        f = *self->format;
    }
    GstMapInfo src, dst;
    if (!gst_buffer_map(in, &src, GST_MAP_READ)) return GST_FLOW_ERROR;
    if (!gst_buffer_map(out, &dst, GST_MAP_WRITE)) {
        gst_buffer_unmap(in, &src);
        return GST_FLOW_ERROR;
    }
    const std::size_t stride = Stride(f);
    const std::size_t rows = std::size_t(std::abs(f.height));
    // Rows stored bottom up become top down (the AVI reader turns plain RGB itself, but
    // not RGB by bit masks); a short picture leaves the rest black.
    const bool flip = f.height > 0 && f.compression == 3;
    for (std::size_t r = 0; r < rows && (r + 1) * stride <= dst.size; ++r) {
        const std::size_t from = (flip ? rows - 1 - r : r) * stride;
        guint8* to = dst.data + r * stride;
        if (from + stride <= src.size)
            std::memcpy(to, src.data + from, stride);
        else
            std::memset(to, 0, stride);
    }
    gst_buffer_unmap(out, &dst);
    gst_buffer_unmap(in, &src);
    return GST_FLOW_OK;
}

void DibFinalize(GObject* object) {
    DibDec* self = DIB_DEC(object);
    delete self->format;
    delete self->lock;
    G_OBJECT_CLASS(dib_dec_parent_class)->finalize(object);
}

void dib_dec_class_init(DibDecClass* klass) {
    auto* element = GST_ELEMENT_CLASS(klass);
    auto* transform = GST_BASE_TRANSFORM_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = DibFinalize;
    // Plain RGB and bit-masked RGB, by the AVI reader's names for them.
    static GstStaticPadTemplate sink = GST_STATIC_PAD_TEMPLATE(
        "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
        GST_STATIC_CAPS("video/x-avi-unknown, fourcc = (int) { 0, 3, 541215044, 541214546, 542589266 }"));
    static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE(
        "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw, format = (string) { RGB15, RGB16 }"));
    gst_element_class_add_static_pad_template(element, &sink);
    gst_element_class_add_static_pad_template(element, &src);
    gst_element_class_set_static_metadata(element, "16-bit RGB picture decoder", "Codec/Decoder/Video",
                                          "Turns 16-bit Windows RGB pictures into raw video", "Drovix Player");
    transform->transform_caps = DibTransformCaps;
    transform->transform_size = DibTransformSize;
    transform->transform = DibTransform;
}

void dib_dec_init(DibDec* self) {
    self->lock = new std::mutex;
    self->format = nullptr;
}

}  // namespace

std::optional<DibFormat> ReadAviVideoFormat(const ReadAt& read, std::uint64_t fileSize) {
    char head[12];
    if (fileSize < 12 || read(0, head, 12) != 12) return std::nullopt;
    if (std::string_view(head, 4) != "RIFF" || std::string_view(head + 8, 4) != "AVI ") return std::nullopt;
    Walk w{read, fileSize};
    DibFormat f;
    if (!FindVideo(w, 12, fileSize, f, 0)) return std::nullopt;
    return f;
}

void RegisterDibDecoder() {
    static std::once_flag once;
    std::call_once(once, [] { gst_element_register(nullptr, kDibDecoderName, GST_RANK_MARGINAL, dib_dec_get_type()); });
}

bool ConfigureDibDecoder(GstElement* decoder, const MediaFile& file) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE(decoder, dib_dec_get_type())) return false;
    const std::optional<DibFormat> format = ReadAviVideoFormat(
        [&file](std::uint64_t at, char* buf, std::size_t n) { return file.ReadAt(at, buf, n); }, file.Size());
    if (!format || !RawFormat(*format)) return false;
    DibDec* self = DIB_DEC(decoder);
    std::lock_guard lock(*self->lock);
    delete self->format;
    self->format = new DibFormat(*format);
    return true;
}

namespace {

GstPadProbeReturn MendAspect(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    gint n = 0, d = 0;
    const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    if (!s || !gst_structure_get_fraction(s, "pixel-aspect-ratio", &n, &d) || (n > 0 && d > 0)) return GST_PAD_PROBE_OK;
    GstCapsRef mended(gst_caps_copy(caps));
    if (n != 0 && d != 0)
        gst_caps_set_simple(mended.get(), "pixel-aspect-ratio", GST_TYPE_FRACTION, std::abs(n), std::abs(d), nullptr);
    else
        gst_caps_set_simple(mended.get(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    // The probe hands over the event it replaces.
    GstEventRef replaced(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(mended.get());
    return GST_PAD_PROBE_OK;
}

void OnReaderPad(GstElement*, GstPad* pad, gpointer) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, MendAspect, nullptr, nullptr);
}

}  // namespace

void MendAviReader(GstElement* element) {
    GstElementFactory* f = gst_element_get_factory(element);
    if (f && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), "avidemux") == 0)
        g_signal_connect(element, "pad-added", G_CALLBACK(OnReaderPad), nullptr);
}

}  // namespace media
