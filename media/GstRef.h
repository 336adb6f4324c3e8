#pragma once
// Owning handles for the GStreamer and GLib objects the device keeps, so that no early
// return or throw can leak one.
#include <gst/gst.h>

#include <memory>
#include <vector>

namespace media {

struct GstObjectUnref {
    void operator()(gpointer p) const {
        if (p) gst_object_unref(p);
    }
};
template <class T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;

// Takes a reference over: a floating one, as factories give, or a full one.
template <class T>
GstRef<T> Owned(T* object) {
    if (object && g_object_is_floating(object)) gst_object_ref_sink(object);
    return GstRef<T>(object);
}

// Caps, buffers, events, queries, messages and samples are counted the mini-object way.
struct GstMiniObjectUnref {
    void operator()(gpointer p) const {
        if (p) gst_mini_object_unref(GST_MINI_OBJECT_CAST(p));
    }
};
using GstCapsRef = std::unique_ptr<GstCaps, GstMiniObjectUnref>;
using GstQueryRef = std::unique_ptr<GstQuery, GstMiniObjectUnref>;
using GstMessageRef = std::unique_ptr<GstMessage, GstMiniObjectUnref>;
using GstSampleRef = std::unique_ptr<GstSample, GstMiniObjectUnref>;
using GstBufferRef = std::unique_ptr<GstBuffer, GstMiniObjectUnref>;
using GstEventRef = std::unique_ptr<GstEvent, GstMiniObjectUnref>;

struct GstStructureFree {
    void operator()(GstStructure* s) const {
        if (s) gst_structure_free(s);
    }
};
using GstStructureRef = std::unique_ptr<GstStructure, GstStructureFree>;

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};
using GErrorRef = std::unique_ptr<GError, GErrorDeleter>;

// The sink elements directly inside a bin, each with a reference of its own.
inline std::vector<GstRef<GstElement>> SinksOf(GstBin* bin) {
    std::vector<GstRef<GstElement>> sinks;
    GstIterator* it = gst_bin_iterate_sinks(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        sinks.emplace_back(GST_ELEMENT(g_value_dup_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return sinks;
}

// Initialises GStreamer on first use; safe from any thread.
void EnsureGstInit();

}  // namespace media
