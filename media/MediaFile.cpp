#include "media/MediaFile.h"

#include <fcntl.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>

#include "media/GstRef.h"
#include "media/MediaDevice.h"
#include "platform/Failure.h"

namespace media {

namespace {

std::string OpenReadText() {
    GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ));
    return text && *text ? text.get() : kUnknownError;
}

// Where the written part of the file ends: the start of a hole that runs to its end, else
// its size. A few dozen seeks whatever the size; where holes are not reported the whole
// file counts as written.
std::uint64_t WrittenEnd(int fd, std::uint64_t size) {
    if (size == 0) return 0;
    const off_t last = ::lseek(fd, off_t(size - 1), SEEK_DATA);
    if (last == off_t(size - 1) || (last < 0 && errno != ENXIO)) return size;
    if (::lseek(fd, 0, SEEK_DATA) < 0) return 0;  // a hole from start to end
    // The last offset from which data still follows, between lo (some) and hi (none).
    std::uint64_t lo = 0, hi = size - 1;
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (::lseek(fd, off_t(mid), SEEK_DATA) >= 0)
            lo = mid;
        else
            hi = mid;
    }
    const off_t data = ::lseek(fd, off_t(lo), SEEK_DATA);
    const off_t hole = data < 0 ? -1 : ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return size;
    // The written part ends on a whole block; the zeros that fill its last one are the
    // hole's too (a parser would take them for more of the stream when it guesses a length).
    std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(hole), size);
    char block[64 * 1024];
    const std::uint64_t from = end > sizeof block ? end - sizeof block : 0;
    const ssize_t got = ::pread(fd, block, std::size_t(end - from), off_t(from));
    if (got != ssize_t(end - from)) return end;
    while (end > from && block[end - from - 1] == 0) --end;
    return end;
}

}  // namespace

std::shared_ptr<const MediaFile> MediaFile::Open(const std::string& name) {
    EnsureGstInit();
    // Without O_NONBLOCK a FIFO put in the file's place would hold this thread in open()
    // for good; the check on the descriptor is the one that counts, not one on the name.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND));
            throw Failure(text && *text ? text.get() : kUnknownError);
        }
        throw Failure(OpenReadText());
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure(OpenReadText());
    }
    // Regular files never block; reads may as well say so plainly.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::shared_ptr<MediaFile> file(new MediaFile(fd, name));
    file->openSize_ = std::uint64_t(st.st_size);
    // The zeros of a hole are silence in a WAVE file's samples and nothing at all to any
    // other stream: a parser would search them to the end for a frame.
    char head[12] = {};
    const bool wave = file->ReadAt(0, head, sizeof head) == sizeof head && std::string_view(head, 4) == "RIFF" &&
                      std::string_view(head + 8, 4) == "WAVE";
    file->streamEnd_ = wave ? file->openSize_ : WrittenEnd(fd, file->openSize_);
    return file;
}

MediaFile::~MediaFile() { ::close(fd_); }

std::size_t MediaFile::ReadAt(std::uint64_t offset, char* buf, std::size_t n) const {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, buf + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += std::size_t(got);
    }
    return done;
}

std::uint64_t MediaFile::Size() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

std::uint64_t MediaFile::StreamEnd() const {
    const std::uint64_t size = Size();
    return size == openSize_ ? streamEnd_ : size;
}

// -- The source element: filesrc's reading, from the opened file. ------------------------

namespace {

struct FileSrc {
    GstBaseSrc parent;
    std::mutex* lock;
    MediaFileRef* file;  // null until set up
};
struct FileSrcClass {
    GstBaseSrcClass parent_class;
};

constexpr const char* kElementName = "drovixfilesrc";
constexpr const char* kProtocol = "drovixfile";

void UriHandlerInit(gpointer iface, gpointer);

GType file_src_get_type();
G_DEFINE_TYPE_WITH_CODE(FileSrc, file_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, UriHandlerInit))

FileSrc* Self(gpointer p) { return reinterpret_cast<FileSrc*>(p); }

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

gboolean FileSrcStop(GstBaseSrc*) { return TRUE; }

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
    const std::size_t want = offset >= end ? 0 : std::size_t(std::min<std::uint64_t>(std::min<gsize>(length, map.size), end - offset));
    const std::size_t got = want ? file->ReadAt(offset, reinterpret_cast<char*>(map.data), want) : 0;
    gst_buffer_unmap(buf, &map);
    if (got == 0) return GST_FLOW_EOS;
    gst_buffer_resize(buf, 0, gssize(got));
    GST_BUFFER_OFFSET(buf) = offset;
    GST_BUFFER_OFFSET_END(buf) = offset + got;
    return GST_FLOW_OK;
}

void FileSrcFinalize(GObject* object) {
    FileSrc* self = Self(object);
    delete self->file;
    delete self->lock;
    G_OBJECT_CLASS(file_src_parent_class)->finalize(object);
}

void file_src_class_init(FileSrcClass* klass) {
    auto* element = GST_ELEMENT_CLASS(klass);
    auto* base = GST_BASE_SRC_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = FileSrcFinalize;
    static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(element, &src);
    gst_element_class_set_static_metadata(element, "Opened file source", "Source/File",
                                          "Reads a file the player has already opened", "Drovix Player");
    base->start = FileSrcStart;
    base->stop = FileSrcStop;
    base->get_size = FileSrcGetSize;
    base->is_seekable = FileSrcIsSeekable;
    base->fill = FileSrcFill;
}

void file_src_init(FileSrc* self) {
    self->lock = new std::mutex;
    self->file = nullptr;
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

GstURIType UriType(GType) { return GST_URI_SRC; }
const gchar* const* UriProtocols(GType) {
    static const gchar* const protocols[] = {kProtocol, nullptr};
    return protocols;
}
gchar* UriGet(GstURIHandler*) { return g_strdup(kOpenedFileUri); }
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
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureGstInit();
        gst_element_register(nullptr, kElementName, GST_RANK_MARGINAL, file_src_get_type());
    });
}

bool SetupFileSource(GstElement* element, MediaFileRef file) {
    RegisterFileSource();
    if (!G_TYPE_CHECK_INSTANCE_TYPE(element, file_src_get_type())) return false;
    FileSrc* self = Self(element);
    std::lock_guard lock(*self->lock);
    delete self->file;
    self->file = new MediaFileRef(std::move(file));
    return true;
}

GstElement* MakeFileSource(MediaFileRef file) {
    RegisterFileSource();
    GstElement* e = gst_element_factory_make(kElementName, nullptr);
    if (e) SetupFileSource(e, std::move(file));
    return e;
}

}  // namespace media
