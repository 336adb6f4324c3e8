#pragma once
// Owning handles for the GStreamer and GLib objects the device keeps.
#include <gst/gst.h>

#include <memory>

namespace media {

struct GstObjectUnref {
    void operator()(gpointer p) const {
        if (p) gst_object_unref(p);
    }
};
template <class T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;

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

// Initialises GStreamer on first use; safe from any thread.
void EnsureGstInit();

}  // namespace media
