// The source element: filesrc's reading, from the opened file, through its one reader.
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <atomic>
#include <mutex>

#include "media/GstRef.h"
#include "media/MediaDevice.h"
#include "media/MediaFile.h"

namespace media {

namespace {

// GObject allocates this as zeroed memory and runs no C++ constructors, so the C++ members are
// pointers, made in file_src_init and deleted in FileSrcFinalize.
struct FileSrc {
    GstBaseSrc parent;
    std::mutex* lock;
    MediaFileRef* file;  // null until set up
    std::atomic<bool>* flushing;  // a read waited for is given up (a flush, a state change)
};
struct FileSrcClass {
    GstBaseSrcClass parent_class;
};

constexpr const char* kElementName = "drovixfilesrc";
constexpr const char* kProtocol = "drovixfile";

// Declared ahead because the type macro below names it.
void UriHandlerInit(gpointer iface, gpointer);

GType file_src_get_type();
G_DEFINE_TYPE_WITH_CODE(FileSrc, file_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, UriHandlerInit))

FileSrc* Self(gpointer p) { return reinterpret_cast<FileSrc*>(p); }

// Hands out a copy of the reference taken under the lock, so a caller's file lives through its
// call even if SetupFileSource replaces it meanwhile.
MediaFileRef FileOf(gpointer p) {
    FileSrc* self = Self(p);
    std::lock_guard lock(*self->lock);
    return self->file ? *self->file : nullptr;
}

gboolean FileSrcStart(GstBaseSrc* src) {
    if (FileOf(src)) return TRUE;
    GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, (nullptr), ("no opened file was handed to the source"));
    return FALSE;
}

// The file is kept, so the element can be started again.
gboolean FileSrcStop(GstBaseSrc*) { return TRUE; }

// The streaming thread waits for the file's reader, never in a read of its own, so a
// pipeline whose file hangs still stops at once.
gboolean FileSrcUnlock(GstBaseSrc* src) {
    // Set before the wake, so that a read looking at the flag again finds it true.
    Self(src)->flushing->store(true);
    if (const MediaFileRef file = FileOf(src)) file->WakeReaders();
    return TRUE;
}

gboolean FileSrcUnlockStop(GstBaseSrc* src) {
    // Until this clears the flag, FileSrcFill answers FLUSHING whatever it has read.
    Self(src)->flushing->store(false);
    return TRUE;
}

// Reports the same StreamEnd that FileSrcFill stops at, so size and data agree.
gboolean FileSrcGetSize(GstBaseSrc* src, guint64* size) {
    const MediaFileRef file = FileOf(src);
    if (!file) return FALSE;
    *size = file->StreamEnd();
    return TRUE;
}

gboolean FileSrcIsSeekable(GstBaseSrc*) { return TRUE; }

GstFlowReturn FileSrcFill(GstBaseSrc* src, guint64 offset, guint length, GstBuffer* buf) {
    const MediaFileRef file = FileOf(src);
    if (!file) return GST_FLOW_ERROR;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    const std::uint64_t end = file->StreamEnd();
    // With an end of 1000, offset 900 and length 4096 give 100. An offset at or past the end is
    // caught first, since the unsigned subtraction would wrap to a huge number; it gives 0 and so
    // the end of the stream.
    const std::size_t want = offset >= end ? 0 : std::size_t(std::min<std::uint64_t>(std::min<gsize>(length, map.size), end - offset));
    FileSrc* self = Self(src);
    const std::size_t got = want ? file->ReadAt(offset, reinterpret_cast<char*>(map.data), want, self->flushing) : 0;
    gst_buffer_unmap(buf, &map);
    // Checked before the byte count: a read given up also brings 0 bytes and would otherwise pass
    // for the end of the file.
    if (self->flushing->load()) return GST_FLOW_FLUSHING;
    if (got == 0) return GST_FLOW_EOS;
    // The buffer was made for the full length; it shrinks to what was read, so no stale bytes go
    // downstream.
    gst_buffer_resize(buf, 0, gssize(got));
    GST_BUFFER_OFFSET(buf) = offset;
    GST_BUFFER_OFFSET_END(buf) = offset + got;
    return GST_FLOW_OK;
}

void FileSrcFinalize(GObject* object) {
    FileSrc* self = Self(object);
    delete self->file;
    delete self->lock;
    delete self->flushing;
    G_OBJECT_CLASS(file_src_parent_class)->finalize(object);
}

void file_src_class_init(FileSrcClass* klass) {
    auto* element = GST_ELEMENT_CLASS(klass);
    auto* base = GST_BASE_SRC_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = FileSrcFinalize;
    // Static, because the element class keeps using the template after this function returns.
    static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(element, &src);
    gst_element_class_set_static_metadata(element, "Opened file source", "Source/File",
                                          "Reads a file the player has already opened", "Drovix Player");
    base->start = FileSrcStart;
    base->stop = FileSrcStop;
    base->get_size = FileSrcGetSize;
    base->is_seekable = FileSrcIsSeekable;
    // The base class allocates the buffer and fill only writes into it, on the streaming thread;
    // unlock comes from another thread to get it out of a wait.
    base->fill = FileSrcFill;
    base->unlock = FileSrcUnlock;
    base->unlock_stop = FileSrcUnlockStop;
}

void file_src_init(FileSrc* self) {
    self->lock = new std::mutex;
    self->file = nullptr;
    self->flushing = new std::atomic<bool>(false);
    // Offsets, lengths and the size are then all counted in bytes, as FileSrcFill and
    // FileSrcGetSize take them.
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

GstURIType UriType(GType) { return GST_URI_SRC; }
const gchar* const* UriProtocols(GType) {
    // Static and ended by a null, as the caller reads the list after the call.
    static const gchar* const protocols[] = {kProtocol, nullptr};
    return protocols;
}
// The URI carries the file's name: typefinding tries the finders of its extension first
// (only first: the name is never trusted), as it does for filesrc, instead of every one.
gchar* UriGet(GstURIHandler* handler) {
    const MediaFileRef file = FileOf(handler);
    if (!file || file->Name().empty()) return g_strdup(kOpenedFileUri);
    // Slashes stay and other reserved characters are escaped: "my song.mp3" becomes
    // "/my%20song.mp3" after kOpenedFileUri, while a name that already starts with a slash gets no
    // second one.
    GCharPtr path(g_uri_escape_string(file->Name().c_str(), "/", FALSE));
    return g_strconcat(kOpenedFileUri, path.get()[0] == '/' ? "" : "/", path.get(), nullptr);
}
// Only the prefix is checked and nothing is taken from the URI: the file itself comes through
// SetupFileSource, without which FileSrcStart fails.
gboolean UriSet(GstURIHandler*, const gchar* uri, GError** error) {
    if (g_str_has_prefix(uri, kOpenedFileUri)) return TRUE;
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not an opened file: %s", uri);
    return FALSE;
}

void UriHandlerInit(gpointer iface, gpointer) {
    auto* i = static_cast<GstURIHandlerInterface*>(iface);
    i->get_type = UriType;
    i->get_protocols = UriProtocols;
    i->get_uri = UriGet;
    i->set_uri = UriSet;
}

}  // namespace

void RegisterFileSource() {
    // Both SetupFileSource and MakeFileSource come through here, from any thread; the element is
    // registered once.
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureGstInit();
        gst_element_register(nullptr, kElementName, GST_RANK_MARGINAL, file_src_get_type());
    });
}

bool SetupFileSource(GstElement* element, MediaFileRef file) {
    RegisterFileSource();
    // Another kind of element has no FileSrc fields behind the cast, so it is refused before Self
    // is used.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(element, file_src_get_type())) return false;
    FileSrc* self = Self(element);
    std::lock_guard lock(*self->lock);
    // Drops only the element's own reference; a call that got its copy from FileOf goes on with
    // the old file.
    delete self->file;
    self->file = new MediaFileRef(std::move(file));
    return true;
}

// Returns null when the element cannot be made; otherwise the reference is floating, for the bin
// that takes the element to sink.
GstElement* MakeFileSource(MediaFileRef file) {
    RegisterFileSource();
    GstElement* e = gst_element_factory_make(kElementName, nullptr);
    if (e) SetupFileSource(e, std::move(file));
    return e;
}

}  // namespace media
